/*
 * Describes one instrument model to the rest of the program and answers its policy questions. The
 * constructor sets the version limits and backup kind, then builds the partitions, keeping the
 * sample library pointer that IsTranscode needs later. Sample files are placed through the
 * ManyBanksV2 table, which S_GetBank and ConvertLocation share, while piano files go through the
 * bank table below.
 */
#include "External/Brusk/Product/NewerModels/Dorsa2.h"

#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/OlderModels/SampleBanks.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"
#include "instrument-protocol/TavloSmp/Category.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace Dorsa2Detail
{
// Read only by ConvertLocation. BankToCategories works from kPianoBanks_Arden6 instead, so a
// change to the bank layout has to be checked against both tables.
constexpr unsigned kPianoBanks[] = {0, 2, 2, 3, 0, 1, 3, 5, 5, 5, 5, 5, 5, 4, 4};
constexpr unsigned kPianoBankOther = 5;
}  // namespace Dorsa2Detail

CDorsa2::CDorsa2(SCaps const& caps) : CProductBase(wxS("Tavlo Dorsa 2"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 100;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("td2b"));
    m_backupDesc = wxS("Tavlo Dorsa 2 Backup");

    auto* piano = new SPartitionPianoV6;
    ModelSetup::AddPianoAndPedal(*this, piano);
    m_sampLib = ModelSetup::AddSampLibV4(*this);

    auto* program = new SPartitionProgramTD2(TypeSpec(wxS("td2p")));
    Add(program);
    // The bundle takes pointers to the piano and sample library partitions, so both must exist
    // before this call.
    ModelSetup::AddProgramBundle(*program, piano, m_sampLib, 2, wxS("td2pbundle"));
    ModelSetup::AddCategoryBankProgramCategories(*program);

    ModelSetup::AddLiveSettingsE2P(*this, wxS("td2l"), wxS("td2t"));
}

unsigned CDorsa2::S_GetBank(unsigned main, unsigned sub)
{
    return SampleBanks::FindBank(SampleBanks::ManyBanksV2(), Pellix::TavloSmp::EMainCat(main), int(sub));
}

int CDorsa2::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden6, out);
}

bool CDorsa2::IsTranscode(FileSystem::CFile const& file) const
{
    return ModelSetup::IsTranscode(m_sampLib, file, true);
}

int CDorsa2::SetModel(unsigned short model)
{
    if (model == 1)
    {
        m_keyboardLoKey = 28;
        m_keyboardHiKey = 100;
        return 0;
    }
    // Any model other than 1 gets this range, even one that is then refused: model 2 sets 21 to
    // 108 and returns 5.
    m_keyboardLoKey = 21;
    m_keyboardHiKey = 108;
    return model == 0 ? 0 : 5;
}

int CDorsa2::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    if (type == FileSystem::CFileType::s_kTSMP)
    {
        // A sample in another stream type is refused before newBank and newEntry are written.
        if (stream != FileStream::kStreamType_VBIN)
            return 1;
        SampleBanks::PlaceByCategory(SampleBanks::ManyBanksV2(), category, bank, entry, newBank, newEntry);
        return 0;
    }
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Dorsa2Detail::kPianoBanks,
                                            Dorsa2Detail::kPianoBankOther, newBank, newEntry);
}
}  // namespace Brusk::Product
