#include "External/Brusk/Product/OlderModels/Arden.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/OlderModels/SampleBanks.h"
#include "External/Brusk/Product/Product.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using FileSystem::CFileType;
using ModelSetup::TypeSpec;

CPartitionProgramTA2::CPartitionProgramTA2() : SPartitionProgramBanked(TypeSpec(wxS("ta2p")), 5, wxS("%02d:%d")) {}

SPartitionProgramTA5::SPartitionProgramTA5() : SPartitionProgramBanked(TypeSpec(wxS("ta5p")), 5) {}

namespace ArdenDetail
{
// Main piano type 1, 2, 3 ... to the piano bank, with the bank of any other type.
constexpr unsigned kPianoBanksA[] = {3, 2, 2, 4, 0, 1, 5};
constexpr unsigned kPianoBanksB[] = {0, 2, 3, 4, 0, 1, 5};
constexpr unsigned kPianoBanksC[] = {0, 2, 2, 3, 0, 1, 3, 5, 5, 5, 5, 5, 5, 4, 4};
constexpr unsigned kPianoOtherAB = 3;
constexpr unsigned kPianoOtherC = 5;

void SetKeys(unsigned& lo, unsigned& hi, unsigned newLo, unsigned newHi)
{
    lo = newLo;
    hi = newHi;
}
}  // namespace ArdenDetail

// ---------------------------------------------------------------- program partitions

// ---------------------------------------------------------------- Arden

CArden::CArden(SCaps const& caps) : CProductBase(wxS("Tavlo Arden"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 148;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tab"));
    m_backupDesc = wxS("Tavlo Arden Backup");
    Add(new SPartitionNative(wxS("Piano (Native)")));
    Add(new SPartitionPianoV5);
    Add(new SPartitionNative(wxS("Pedal (Native)")));
    Add(new SPartitionProgram(TypeSpec(wxS("tapg"))));
    Add(new SPartitionLive(TypeSpec(wxS("tali"))));
    Add(new SPartitionSettings(wxS("System"), TypeSpec(wxS("tasy"))));
}

int CArden::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                             std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden, out);
}

int CArden::ConvertLocation(CFileType const& type, FileStream::EStreamType stream, unsigned, unsigned bank,
                            unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, ArdenDetail::kPianoBanksA,
                                            ArdenDetail::kPianoOtherAB, newBank, newEntry);
}

// ---------------------------------------------------------------- Arden 2

CArden2::CArden2(SCaps const& caps) : CProductBase(wxS("Tavlo Arden 2"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 120;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("ta2b"));
    m_backupDesc = wxS("Tavlo Arden 2 Backup");

    Add(new SPartitionNative(wxS("Piano (Native)")));
    auto* piano = new SPartitionPianoV5;
    Add(piano);
    Add(new SPartitionNative(wxS("Piano Pedal (Native)")));
    Add(new SPartitionPedal);
    Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    SPartition* sampLib = nullptr;
    if (caps.osVersion < 117 || caps.build < 222)
        sampLib = new SPartitionSampLibV1;
    else
        sampLib = new SPartitionSampLibV2;
    Add(sampLib);

    auto* program = new CPartitionProgramTA2;
    program->m_colCategory = false;
    ModelSetup::AddProgramBundle(*program, piano, sampLib, 1, wxS("ta2pb"));
    Add(program);
    Add(new SPartitionLive(TypeSpec(wxS("ta2l"))));
    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("ta2s"))));
}

int CArden2::New(SCaps const& caps, CProductBase** out)
{
    static constexpr ModelNewFn kCandidates[] = {&NewModel<CArden2>};
    return NewNewestFirst(caps, kCandidates, true, out);
}

int CArden2::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden2, out);
}

int CArden2::SetModel(unsigned short model)
{
    switch (model)
    {
    case 0:
    case 1:
        ArdenDetail::SetKeys(m_keyboardLoKey, m_keyboardHiKey, 28, 100);
        return 0;
    case 3:
        ArdenDetail::SetKeys(m_keyboardLoKey, m_keyboardHiKey, 21, 108);
        return 0;
    default:
        return 5;
    }
}

int CArden2::ConvertLocation(CFileType const& type, FileStream::EStreamType stream, unsigned, unsigned bank,
                             unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, ArdenDetail::kPianoBanksB,
                                            ArdenDetail::kPianoOtherAB, newBank, newEntry);
}

// ---------------------------------------------------------------- Arden 5 and 6

CArden56Base::CArden56Base(wxString const& name, SCaps const& caps, SPartition* program, SNames const& names)
    : CProductBase(name, caps)
{
    m_versionMin = 100;
    m_versionRecommended = 100;
    m_versionMax = kVersionUnlimited;

    auto* piano = new SPartitionPianoV6;
    ModelSetup::AddPianoAndPedal(*this, piano);
    m_sampLib = ModelSetup::AddSampLibV4(*this);

    ModelSetup::AddProgramBundle(*program, piano, m_sampLib, 2, names.bundle);
    ModelSetup::AddCategoryBankProgramCategories(*program);
    Add(program);
    ModelSetup::AddLiveSettingsE2P(*this, names.live, names.settings);
}

int CArden56Base::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                                   std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden6, out);
}

bool CArden56Base::IsTranscode(FileSystem::CFile const& file) const
{
    return ModelSetup::IsTranscode(m_sampLib, file, true);
}

int CArden56Base::SetModel(unsigned short model)
{
    if (model == 1)
    {
        ArdenDetail::SetKeys(m_keyboardLoKey, m_keyboardHiKey, 28, 100);
        return 0;
    }
    ArdenDetail::SetKeys(m_keyboardLoKey, m_keyboardHiKey, 21, 108);
    return model == 0 ? 0 : 5;
}

int CArden56Base::ConvertLocation(CFileType const& type, FileStream::EStreamType stream, unsigned category,
                                  unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    if (type == CFileType::s_kTSMP)
    {
        if (stream != FileStream::kStreamType_VBIN)
            return 1;
        SampleBanks::PlaceByCategory(SampleBanks::ManyBanksV2(), category, bank, entry, newBank, newEntry);
        return 0;
    }
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, ArdenDetail::kPianoBanksC,
                                            ArdenDetail::kPianoOtherC, newBank, newEntry);
}

CArden5::CArden5(SCaps const& caps)
    : CArden56Base(wxS("Tavlo Arden 5"), caps, new SPartitionProgramTA5,
                   {wxS("ta5p"), wxS("ta5l"), wxS("ta5t"), wxS("ta5pbundle")})
{
    m_backupExt = CFileExtension(wxS("ta5b"));
    m_backupDesc = wxS("Tavlo Arden 5 Backup");
}

int CArden5::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned)
{
    if (kind == eArchive_Bundle)
        return 0;
    const wxString samples =
        FileManager::Util::JoinPath(FileManager::Util::JoinPath(folder.GetFullPath(), kPartitionNameSampLib), wxS("Samples"));
    if (!FileSystem::Fix_DoesDirExist(samples))
        return 0;
    m_archiveResult = ModelSetup::kSampLibLayoutRefusal;
    return 1;
}

CArden6::CArden6(SCaps const& caps)
    : CArden56Base(wxS("Tavlo Arden 6"), caps, new SPartitionProgramTD2(TypeSpec(wxS("ta6p"))),
                   {wxS("ta6p"), wxS("ta6l"), wxS("ta6t"), wxS("ta6pbundle")})
{
    m_backupExt = CFileExtension(wxS("ta6b"));
    m_backupDesc = wxS("Tavlo Arden 6 Backup");
}
}  // namespace Brusk::Product
