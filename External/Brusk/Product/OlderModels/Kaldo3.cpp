#include "External/Brusk/Product/OlderModels/Kaldo3.h"

#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/Product.h"

namespace Brusk::Product
{
using FileSystem::CFileType;
using ModelSetup::TypeSpec;

namespace Kaldo3Detail
{
// Main piano type 1 to 7 to the piano bank.
constexpr unsigned kPianoBanks[] = {0, 2, 3, 4, 0, 1, 4};
constexpr unsigned kPianoBankOther = 3;

const wxString kBackupExt = wxS("tkb");
const wxString kBackupDesc = wxS("Tavlo Kaldo 3 Backup");

// The sample-library generation by OS version and build.
struct SSampLibLimit
{
    unsigned osVersion;
    unsigned build;
};
constexpr SSampLibLimit kSampLibV2Kaldo3 = {311, 364};
constexpr SSampLibLimit kSampLibV2Kaldo3HP = {313, 132};

// Both models share their partitions but for the piano kind, the sample
// library limits and the program numbering.
void AddPartitions(CProductBase& model, SCaps const& caps, SPartition* piano, SSampLibLimit sampLibV2,
                   SPartition* program)
{
    model.Add(new SPartitionNative(wxS("Native (Piano)")));
    model.Add(new SPartitionNative(wxS("Native (Samp Lib)")));
    piano->m_clavinetHack = true;
    model.Add(piano);
    if (caps.osVersion < sampLibV2.osVersion || caps.build < sampLibV2.build)
        model.Add(new SPartitionSampLibV1);
    else
        model.Add(new SPartitionSampLibV2);

    ModelSetup::AddCategories(*program, {{18}, {19}, {20}, {21}, {22}, {23, wxS("EPiano1")}, {24, wxS("EPiano2")},
                                         {25}, {14}, {17}});
    model.Add(program);

    auto* live = new SPartitionLive(TypeSpec(wxS("tkli")));
    live->m_backup = false;
    model.Add(live);
    auto* system = new SPartitionSettings(wxS("System"), TypeSpec(wxS("tksy")));
    system->m_backup = false;
    model.Add(system);
    auto* organ = new SPartitionUserE2P(kPartitionTypeDrawbars, wxS("Organ Presets"), wxS("preset"),
                                        TypeSpec(wxS("tkop")));
    organ->m_splitPane = false;
    organ->m_dedicatedBanks = true;
    organ->m_colCategory = false;
    model.Add(organ);
}

}  // namespace Kaldo3Detail

CPartitionProgramK3::CPartitionProgramK3()
    : SPartitionUserE2P(kPartitionTypeProgram, wxS("Program"), wxS("program"), TypeSpec(wxS("tkpg")))
{
}

wxString CPartitionProgramK3::FormatEntry(unsigned location) const
{
    return wxString::Format(wxS("%d%c"), int(location / 2 + 1), wxChar(wxS('A') + location % 2));
}

CPartitionProgramK3HP::CPartitionProgramK3HP() : SPartitionProgramBanked(TypeSpec(wxS("tkpg")), 4, wxS("%02d:%d")) {}

CKaldo3Base::CKaldo3Base(SCaps const& caps) : CProductBase(wxS("Tavlo Kaldo 3"), caps)
{
    m_versionMin = m_versionRecommended = m_versionMax = 0xFFFFFFFF;
    m_backupExt = FileSystem::CFileExtension(Kaldo3Detail::kBackupExt);
    m_backupDesc = Kaldo3Detail::kBackupDesc;
    auto* piano = new SPartitionPiano(CFileSpec(FileSystem::FileExtension_kTPNO, CFileType::s_kTPNO));
    Kaldo3Detail::AddPartitions(*this, caps, piano, Kaldo3Detail::kSampLibV2Kaldo3, new CPartitionProgramK3);
}

int CKaldo3Base::New(SCaps const& caps, CProductBase** out)
{
    *out = nullptr;
    if (caps.id != Pellix::eInstrumentId_Kaldo3)
        return CProduct::eResult_NotSupported;
    static constexpr ModelNewFn kCandidates[] = {&NewModel<CKaldo3>, &NewModel<CKaldo3_PreTPNOv5>};
    return NewNewestFirst(caps, kCandidates, true, out);
}

bool CKaldo3Base::GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended)
{
    if (id != Pellix::eInstrumentId_Kaldo3)
        return false;
    return FamilyVersionMinAndRecommended(id, &NewModel<CKaldo3_PreTPNOv5>, &NewModel<CKaldo3>, min, recommended);
}

int CKaldo3Base::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                                  std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Kaldo3, out);
}

int CKaldo3Base::SetModel(unsigned short model)
{
    switch (model)
    {
    case 1:
        m_keyboardLoKey = 36;
        m_keyboardHiKey = 96;
        return 0;
    case 2:
        m_keyboardLoKey = 29;
        m_keyboardHiKey = 101;
        return 0;
    default:
        return 5;
    }
}

int CKaldo3Base::ConvertLocation(CFileType const& type, FileStream::EStreamType stream, unsigned, unsigned bank,
                                 unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Kaldo3Detail::kPianoBanks,
                                            Kaldo3Detail::kPianoBankOther, newBank, newEntry);
}

CKaldo3::CKaldo3(SCaps const& caps) : CKaldo3Base(caps)
{
    m_versionMin = 250;
    m_versionRecommended = 314;
    m_versionMax = kVersionUnlimited;
    SetExtensionVersion(kPartitionNamePiano, FileSystem::FileExtension_kTPNO, 400, 599, wxS("4.x or 5.x"));
}

CKaldo3_PreTPNOv5::CKaldo3_PreTPNOv5(SCaps const& caps) : CKaldo3Base(caps)
{
    m_versionMin = 100;
    m_versionRecommended = 206;
    m_versionMax = 206;
    SetExtensionVersion(kPartitionNamePiano, FileSystem::FileExtension_kTPNO, 400, 499, wxS("4.x"));
}

CKaldo3HP::CKaldo3HP(SCaps const& caps) : CProductBase(wxS("Tavlo Kaldo 3 HP"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 314;
    m_versionMax = kVersionUnlimited;
    m_backupExt = FileSystem::CFileExtension(Kaldo3Detail::kBackupExt);
    m_backupDesc = Kaldo3Detail::kBackupDesc;
    Kaldo3Detail::AddPartitions(*this, caps, new SPartitionPianoV5, Kaldo3Detail::kSampLibV2Kaldo3HP,
                                new CPartitionProgramK3HP);
}

int CKaldo3HP::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                                std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Kaldo3HP, out);
}

int CKaldo3HP::SetModel(unsigned short model)
{
    if (model != 3)
        return 5;
    m_keyboardLoKey = 29;
    m_keyboardHiKey = 101;
    return 0;
}

int CKaldo3HP::ConvertLocation(CFileType const& type, FileStream::EStreamType stream, unsigned, unsigned bank,
                               unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Kaldo3Detail::kPianoBanks,
                                            Kaldo3Detail::kPianoBankOther, newBank, newEntry);
}
}  // namespace Brusk::Product
