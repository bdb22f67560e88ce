/*
 * Describes an instrument that borrows its Sound Library mapping from CVorta3 and otherwise relies
 * on the shared setup steps. The constructor keeps the sample library pointer for IsTranscode and
 * gives the piano and that library to the program bundle. Key ranges and piano banks come from the
 * tables in this file.
 */
#include "External/Brusk/Product/NewerModels/Kaldo6.h"

#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace Kaldo6Detail
{
// Only ConvertLocation uses this; BankToCategories gets its answer from CVorta3, so a new bank
// layout concerns both.
constexpr unsigned kPianoBanks[] = {0, 2, 2, 3, 0, 1, 3, 4, 4, 4, 4, 4, 4, 4, 5};
constexpr unsigned kPianoBankOther = 4;

struct SKeys
{
    unsigned lo;
    unsigned hi;
};
// Indexed by model number, and its length is the limit SetModel checks, so a fourth row would also
// make model 3 acceptable.
constexpr SKeys kKeys[] = {{28, 100}, {28, 100}, {36, 96}};
}  // namespace Kaldo6Detail

CKaldo6::CKaldo6(SCaps const& caps) : CProductBase(wxS("Tavlo Kaldo 6"), caps)
{
    m_versionMin = 250;
    m_versionRecommended = 250;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tk6b"));
    m_backupDesc = wxS("Tavlo Kaldo 6 Backup");

    // The argument is true from OS version 121 on; CKaldo5 makes the same call with 145 as its
    // threshold.
    SPartition* piano = ModelSetup::NewPiano(caps.osVersion >= 121);
    ModelSetup::AddPianoAndPedal(*this, piano);
    m_sampLib = ModelSetup::AddSampLibV3(*this);

    auto* program = new SPartitionProgramTK6(TypeSpec(wxS("tk6p")));
    Add(program);
    ModelSetup::AddProgramBundle(*program, piano, m_sampLib, 1, wxS("tk6pbundle"));
    ModelSetup::AddClassicProgramCategories(*program);

    ModelSetup::AddLiveSettingsE2P(*this, wxS("tk6l"), wxS("tk6t"));
}

int CKaldo6::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return CVorta3::BankToCategoriesImpl(kind, bank, out);
}

void CKaldo6::AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const
{
    CVorta3::MergeWoodWindAndBrass(category, out);
}

bool CKaldo6::IsTranscode(FileSystem::CFile const& file) const
{
    return ModelSetup::IsTranscode(m_sampLib, file, false);
}

int CKaldo6::SetModel(unsigned short model)
{
    // Checked before the table is read, so a refused model leaves the key range as it was.
    if (model >= std::size(Kaldo6Detail::kKeys))
        return 5;
    m_keyboardLoKey = Kaldo6Detail::kKeys[model].lo;
    m_keyboardHiKey = Kaldo6Detail::kKeys[model].hi;
    return 0;
}

SSetListInfo const* CKaldo6::GetSetListInfo() const
{
    static const SSetListInfo s_info{true, 0};
    return &s_info;
}

int CKaldo6::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Kaldo6Detail::kPianoBanks,
                                            Kaldo6Detail::kPianoBankOther, newBank, newEntry);
}
}  // namespace Brusk::Product
