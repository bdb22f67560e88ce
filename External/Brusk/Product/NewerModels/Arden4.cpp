/*
 * Sets up the Tavlo Arden 4 in the constructor and answers category, transcoding, keyboard and
 * location questions from there on. The sample partition made during construction is remembered,
 * because the later transcoding test works on it. Most other answers are passed to Vorta 3 or the
 * shared setup steps.
 */
#include "External/Brusk/Product/NewerModels/Arden4.h"

#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace Arden4Detail
{
// Indexed by the bank read minus 1: bank 4 goes to 3, banks 8 to 14 to 4, and bank 15 alone to 5.
// Bank 0 and banks from 16 up take kPianoBankOther, which is 4.
constexpr unsigned kPianoBanks[] = {0, 2, 2, 3, 0, 1, 3, 4, 4, 4, 4, 4, 4, 4, 5};
constexpr unsigned kPianoBankOther = 4;
}  // namespace Arden4Detail

CArden4::CArden4(SCaps const& caps) : CProductBase(wxS("Tavlo Arden 4"), caps)
{
    m_versionMin = 250;
    m_versionRecommended = 250;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("ta4b"));
    m_backupDesc = wxS("Tavlo Arden 4 Backup");

    SPartition* piano = ModelSetup::NewPiano(caps.osVersion >= 103);
    ModelSetup::AddPianoAndPedal(*this, piano);
    // Stored as a member, not a local, since IsTranscode needs it after construction as well as
    // the bundle below.
    m_sampLib = ModelSetup::AddSampLibV3(*this);

    auto* program = new SPartitionProgramTA4(TypeSpec(wxS("ta4p")));
    Add(program);
    ModelSetup::AddProgramBundle(*program, piano, m_sampLib, 1, wxS("ta4pbundle"));
    ModelSetup::AddClassicProgramCategories(*program);

    ModelSetup::AddLiveSettingsE2P(*this, wxS("ta4l"), wxS("ta4t"));
}

int CArden4::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return CVorta3::BankToCategoriesImpl(kind, bank, out);
}

void CArden4::AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const
{
    // Unlike the Arden 3, this model does not merge synth categories.
    CVorta3::MergeWoodWindAndBrass(category, out);
}

bool CArden4::IsTranscode(FileSystem::CFile const& file) const
{
    return ModelSetup::IsTranscode(m_sampLib, file, false);
}

// The key range, 88 keys counting both ends, is set before the model is tested, so it holds even
// when the result is 5.
int CArden4::SetModel(unsigned short model)
{
    m_keyboardLoKey = 21;
    m_keyboardHiKey = 108;
    return model == 0 ? 0 : 5;
}

int CArden4::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    // As on the Arden 3, category is ignored, and files other than pianos from a piano stream give
    // 1 with the outputs untouched.
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Arden4Detail::kPianoBanks,
                                            Arden4Detail::kPianoBankOther, newBank, newEntry);
}
}  // namespace Brusk::Product
