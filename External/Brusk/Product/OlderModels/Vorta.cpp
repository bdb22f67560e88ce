/*
 * Sets up the Vorta models and adapts sounds and backups to their bank layouts. For the first
 * generation, New offers the classes of an instrument id newest first; the base constructor adds
 * the shared partitions, and the derived one then sets version limits and adjusts the piano
 * partition. CVorta2 is a single class that picks partitions and rules from the OS, build and ft
 * version. Its content version decides which bank main piano type 3 lives in and whether an
 * unpacked backup is accepted, corrected or refused.
 */
#include "External/Brusk/Product/OlderModels/Vorta.h"

#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/Product.h"

#include <array>

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using FileSystem::CFileType;
using ModelSetup::TypeSpec;

namespace VortaDetail
{
const wxString kBackupExt = wxS("tvb");
const wxString kBackupDesc = wxS("Tavlo Vorta Backup");

// List position i of the first-generation piano partition shows instrument bank i of this table.
constexpr unsigned kPianoBankOrder[] = {3, 4, 5, 0, 1, 2};
// Main piano type 1 to 8 to the first-generation piano bank.
constexpr unsigned kPianoBanks[] = {5, 0, 1, 2, 3, 4, 2, 5};

// Main type 3 as read from a piano file. The bank in the next line must agree with the one
// ContentVersion_Set gives main type 3 for a content version other than 0, which is 2 as well.
constexpr unsigned kWurlitzerType = 3;
constexpr unsigned kWurlitzerBank = 2;
constexpr unsigned kWurlitzerSlots = 15;

const wxString kConvertError = wxS("An error ocurred while converting backup archive: ");

// The location counts from 0: 0 gives 1, 8 gives 9, 9 gives A and 10 gives B, so a name stays one
// character long.
wxString PianoLocationName(unsigned n)
{
    const wxChar name = n <= 8 ? wxChar(wxS('1') + n) : wxChar(wxS('A') + (n - 9));
    return wxString(name);
}

SPartition* AddSynthPartition(CProductBase& model, wxChar const* type)
{
    auto* synth = new SPartitionUserE2P(kPartitionTypeSynth, wxS("Synth"), wxS("synth program"), TypeSpec(type));
    synth->m_colCategory = false;
    model.Add(synth);
    return synth;
}

// Lowest and highest key, both included: 21 to 108 is 88 keys, 29 to 101 is 73.
struct SKeys
{
    unsigned lo;
    unsigned hi;
};

// Keyboard of Vorta 2 models 1 to 6; 4 to 6 are the EX models.
constexpr SKeys kVorta2Keys[] = {{29, 101}, {27, 103}, {21, 108}, {29, 101}, {29, 101}, {21, 108}};
}  // namespace VortaDetail

// ---------------------------------------------------------------- first generation

CVortaBase::CVortaBase(wxString const& name, SCaps const& caps) : CProductBase(name, caps)
{
    m_backupExt = CFileExtension(VortaDetail::kBackupExt);
    m_backupDesc = VortaDetail::kBackupDesc;

    Add(new SPartitionNative(wxS("Native (FFS)")));

    // The piano partition starts with both file types and the clavinet rule on. Derived
    // constructors take away what their OS range does not have, which works because this
    // constructor has finished by then.
    auto* piano = new SPartitionPiano(CFileSpec(FileSystem::FileExtension_kTPNO, CFileType::s_kTPNO));
    piano->m_fileSpecs.Add(CFileSpec(FileSystem::FileExtension_kTSP, CFileType::s_kTSP));
    piano->m_clavinetHack = true;
    piano->EnableBankTranslation(VortaDetail::kPianoBankOrder, unsigned(std::size(VortaDetail::kPianoBankOrder)));
    Add(piano);

    auto* program = new SPartitionProgram(TypeSpec(wxS("tvpg")));
    program->m_colCategory = false;
    Add(program);

    VortaDetail::AddSynthPartition(*this, wxS("tvs"));
}

// The ranges of one instrument id join without a gap: 312 to 399, 400 to 499 and from 500 for the
// Vorta, 400 to 549 and from 550 for the EX.
void CVortaBase::SetLimits(unsigned min, unsigned recommended, unsigned max)
{
    m_versionMin = min;
    m_versionRecommended = recommended;
    m_versionMax = max;
}

int CVortaBase::New(SCaps const& caps, CProductBase** out)
{
    *out = nullptr;
    switch (caps.id)
    {
    case Pellix::eInstrumentId_Vorta:
    {
        // The order is part of the choice: an instrument at OS 4.50 is below the 500 of CVorta and
        // falls to CVorta_PreTPNOv5, which begins at 400.
        static constexpr ModelNewFn kCandidates[] = {&NewModel<CVorta>, &NewModel<CVorta_PreTPNOv5>,
                                                     &NewModel<CVortaPreV400>};
        return NewNewestFirst(caps, kCandidates, true, out);
    }
    case Pellix::eInstrumentId_VortaEX:
    {
        static constexpr ModelNewFn kCandidates[] = {&NewModel<CVortaEX>, &NewModel<CVortaEX_PreTPNOv5>};
        return NewNewestFirst(caps, kCandidates, true, out);
    }
    default:
        return CProduct::eResult_NotSupported;
    }
}

bool CVortaBase::GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended)
{
    switch (id)
    {
    case Pellix::eInstrumentId_Vorta:
        return FamilyVersionMinAndRecommended(id, &NewModel<CVortaPreV400>, &NewModel<CVorta>, min, recommended);
    case Pellix::eInstrumentId_VortaEX:
        return FamilyVersionMinAndRecommended(id, &NewModel<CVortaEX_PreTPNOv5>, &NewModel<CVortaEX>, min,
                                              recommended);
    default:
        return false;
    }
}

int CVortaBase::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                                 std::vector<SoundLibrary::CategoryID>& out) const
{
    // The namespace is needed: without it the name would find this member, which takes no bank
    // table.
    return Product::BankToCategories(kind, bank, kPianoBanks_Vorta, out);
}

int CVortaBase::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned,
                                unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    // A result of 1 leaves newBank and newEntry untouched. Both the file type and the stream have
    // to fit, so a tpno file read through a stream that is not a piano stream is not moved.
    if ((type != m_convertPrimary && type != m_convertSecondary) || !ModelSetup::IsPianoStream(stream))
        return 1;
    *newBank = ModelSetup::MapBank(VortaDetail::kPianoBanks, bank, 0);
    *newEntry = entry;
    return 0;
}

SPartition* CVortaBase::DisableClavHack()
{
    if (!IsPartitionSupported(kPartitionNamePiano))
        return nullptr;
    SPartition* piano = Get(kPartitionNamePiano);
    piano->m_clavinetHack = false;
    return piano;
}

CVorta::CVorta(SCaps const& caps) : CVortaBase(wxS("Tavlo Vorta"), caps)
{
    SetLimits(500, 508, kVersionUnlimited);
    SetExtensionVersion(kPartitionNamePiano, FileSystem::FileExtension_kTPNO, 400, 599, wxS("4.x or 5.x"));
    DisableClavHack();
}

CVorta_PreTPNOv5::CVorta_PreTPNOv5(SCaps const& caps) : CVortaBase(wxS("Tavlo Vorta"), caps)
{
    SetLimits(400, 420, 499);
    SetExtensionVersion(kPartitionNamePiano, FileSystem::FileExtension_kTPNO, 400, 499, wxS("4.x"));
    // The clavinet rule depends on the OS within this one class: 4.11 keeps it, 4.12 drops it. The
    // upper bound leaves out only 0xFFFFFFFF, which keeps the rule.
    if (caps.osVersion >= 412 && caps.osVersion <= 0xFFFFFFFE)
        DisableClavHack();
}

CVortaPreV400::CVortaPreV400(SCaps const& caps) : CVortaBase(wxS("Tavlo Vorta"), caps)
{
    // Nothing asks this class for a recommended version; its minimum serves.
    SetLimits(312, 312, 399);
    const CFileSpec tpno(FileSystem::FileExtension_kTPNO, CFileType::s_kTPNO);
    for (auto& entry : m_partitionsByName)
        ModelSetup::RemoveFileSpec(*entry.second, tpno);
    // Before OS 4.00 there were no tpno files: only sound packs are moved.
    m_convertPrimary = CFileType::s_kTSP;
    // The primary field now holds tsp, which the secondary has by default; this value replaces
    // that default, so tsp is named only once.
    m_convertSecondary = CFileType(wxString(wxS("XXXX")));
}

CVortaEX::CVortaEX(SCaps const& caps) : CVortaBase(wxS("Tavlo Vorta EX"), caps)
{
    SetLimits(550, 608, kVersionUnlimited);
    SetExtensionVersion(kPartitionNamePiano, FileSystem::FileExtension_kTPNO, 400, 599, wxS("4.x or 5.x"));
    DisableClavHack();
}

CVortaEX_PreTPNOv5::CVortaEX_PreTPNOv5(SCaps const& caps) : CVortaBase(wxS("Tavlo Vorta EX"), caps)
{
    SetLimits(400, 516, 549);
    SetExtensionVersion(kPartitionNamePiano, FileSystem::FileExtension_kTPNO, 400, 499, wxS("4.x"));
    // Here the clavinet rule ends inside the range of the class: OS 5.09 keeps it, and 5.10 to
    // 5.49 run without it.
    if (caps.osVersion >= 510 && caps.osVersion <= 0xFFFFFFFE)
        DisableClavHack();
}

// ---------------------------------------------------------------- Vorta 2 partitions

wxString CPartitionPnoV5::FormatEntry(unsigned location) const
{
    return VortaDetail::PianoLocationName(location);
}

wxString CPartitionPnoV6::FormatEntry(unsigned location) const
{
    return VortaDetail::PianoLocationName(location);
}

// Five programs to a page: location 7 is page 7 / 5 + 1 and program 7 % 5 + 1, shown as 02:3.
CPartitionProgramTV2::CPartitionProgramTV2() : SPartitionProgramBanked(TypeSpec(wxS("tv2p")), 5, wxS("%02d:%d")) {}

// ---------------------------------------------------------------- Vorta 2

CVorta2::CVorta2(SCaps const& caps) : CProductBase(wxS("Tavlo Vorta 2"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 300;
    m_versionMax = kVersionUnlimited;
    const bool ex = IsModelEX(caps.model);
    m_backupExt = CFileExtension(ex ? wxS("tv2exb") : wxS("tv2b"));
    m_backupDesc = ex ? wxS("Tavlo Vorta 2 EX Backup") : wxS("Tavlo Vorta 2 Backup");
    const bool ft7 = caps.ftVersion >= 7;

    Add(new SPartitionNative(wxS("Piano (Native)")));
    // OS 2.28 gets the V5 piano and 2.29 the V6 one. The casts give both branches one type, which
    // the conditional operator needs because neither class derives from the other.
    SPartition* piano = caps.osVersion < 229 ? static_cast<SPartition*>(new CPartitionPnoV5)
                                             : static_cast<SPartition*>(new CPartitionPnoV6);
    Add(piano);
    Add(new SPartitionNative(wxS("Pedal (Native)")));
    if (ft7)
    {
        auto* pedal = new SPartitionPedal;
        ModelSetup::InsertCheckFront(*pedal, CCheckOldPedalSounds());
        Add(pedal);
    }
    Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    SPartition* sampLib = nullptr;
    // One value being too low is enough for V1: OS 1.73 with build 770 still gets it, as does OS
    // 1.72 with build 771.
    if (caps.osVersion < 173 || caps.build < 771)
        sampLib = new SPartitionSampLibV1;
    else
        sampLib = new SPartitionSampLibV2;
    // The category column came with an earlier build than the second sample generation.
    sampLib->m_colCategory = caps.build >= 768 && caps.osVersion >= 172;
    Add(sampLib);

    const wxString tip = wxString::Format(
        wxS("Tip: You have programs older than version %d in this instrument.\nTo enable the new features such as "
            "Bundles, Substitute, Relink and Info, please convert."),
        int(s_kProgramVersion));

    auto* program = new CPartitionProgramTV2;
    Add(program);
    SPartition* synth = VortaDetail::AddSynthPartition(*this, wxS("tv2s"));
    if (ft7)
    {
        // The check and the conversion limit use the same constant, so the programs that bring up
        // the tip are the ones marked for conversion.
        program->m_checks.Add(CCheckFileVersion(s_kProgramVersion, tip));
        program->m_convertBelowVersion = s_kProgramVersion;
        // Programs draw on the piano and the sample library, so the rule points at both
        // partitions; they have to be created before this step.
        SPartition::SDepInfo programRule;
        programRule.partition1 = piano;
        programRule.partition2 = sampLib;
        programRule.slotCount = 2;
        programRule.soundsPerSlot = 2;
        program->Add(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("tv2pb"))}, programRule);

        synth->m_checks.Add(CCheckFileVersion(s_kProgramVersion, tip));
        synth->m_convertBelowVersion = s_kProgramVersion;
        SPartition::SDepInfo synthRule;
        synthRule.partition1 = sampLib;
        synth->Add(CBundleInfo{true, wxS("Synth Program Bundle"), CFileExtension(wxS("tv2synthpb"))}, synthRule);
    }
    ModelSetup::AddClassicProgramCategories(*program);
    ModelSetup::AddClassicProgramCategories(*synth);

    Add(new SPartitionLive(TypeSpec(wxS("tv2l"))));
    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("tv2y"))));
}

bool CVorta2::IsModelEX(EModel model)
{
    return model >= 4 && model <= 6;
}

int CVorta2::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Arden2, out);
}

void CVorta2::AddExtraCategories(unsigned bank, std::vector<SoundLibrary::CategoryID>& out) const
{
    MergeSynthCategories(bank, out);
}

int CVorta2::SetModel(unsigned short model)
{
    // Model 0 wraps to 65535 and so fails the same test as 7 and above; a refused model leaves the
    // keyboard range as it was. Model 3 takes row 2, keys 21 to 108.
    const unsigned short index = (unsigned short)(model - 1);
    if (index > 5)
        return 5;
    m_keyboardLoKey = VortaDetail::kVorta2Keys[index].lo;
    m_keyboardHiKey = VortaDetail::kVorta2Keys[index].hi;
    return 0;
}

bool CVorta2::ContentVersion_IsSupported(unsigned version) const
{
    // Content version 1 also takes 0, because Archive_OnPostUnZip can bring such a backup up to
    // date; the reverse does not hold.
    if (m_contentVersion == 1)
        return version == 0 || version == 1;
    return version == 0 && m_contentVersion == 0;
}

void CVorta2::ContentVersion_Set(unsigned version)
{
    CProductBase::ContentVersion_Set(version);
    m_bankOfMainType3 = version == 0 ? 3 : 2;
}

// Returns 0 when the archive can be restored, 1 when it is refused and 2 when the correction
// failed; for 1 and 2 the text is in m_archiveResult. Bundles pass whatever their content version.
int CVorta2::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion)
{
    if (kind == eArchive_Bundle || contentVersion == m_contentVersion)
        return 0;
    if (contentVersion == 0 && m_contentVersion == 1)
        return Backup_FixWurlitzerLocations(folder) ? 0 : 2;
    m_archiveResult = wxS("The backup archive you have selected was created with a more recent Tavlo Vorta 2 OS "
                          "version than you have installed.\n\nTo use this backup archive, please update your Tavlo "
                          "Vorta 2 OS.\n\n") +
                      DownloadSentence();
    return 1;
}

int CVorta2::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    // Built on each call because the third entry, for main type 3, follows the content version: 3
    // for version 0, otherwise 2.
    const std::array<unsigned, 7> banks = {0, 2, m_bankOfMainType3, 4, 0, 1, 5};
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, banks, 3, newBank, newEntry);
}

// Works in two passes: the entries held in EPiano1 are marked first, then each file of main type 3
// in EPiano2 gets the lowest entry still free. Without the first pass a moved sound could take an
// entry already in use. A missing EPiano1 leaves all 15 entries free; a missing EPiano2 means
// nothing has to move and counts as success.
bool CVorta2::Backup_FixWurlitzerLocations(FileSystem::CFolder const& root)
{
    bool used[VortaDetail::kWurlitzerSlots] = {};
    const wxString pianoFolder = FileManager::Util::JoinPath(root.GetFullPath(), kPartitionNamePiano);

    const wxString epiano1 = FileManager::Util::JoinPath(pianoFolder, wxS("EPiano1"));
    if (FileSystem::Fix_DoesDirExist(epiano1))
    {
        FileSystem::CFileCollection files;
        files.AddFolder(FileSystem::CFolder(epiano1), FileSystem::kSubFolderSearch_None);
        for (FileSystem::CFile const* file : files)
        {
            FileStream::CMetaData meta;
            // A file without readable meta data marks nothing and is no error here. The range test
            // keeps the index inside used.
            if (FileManager::Util::GetMetaData(file->GetFullPath(), meta) && meta.GetEntry() < VortaDetail::kWurlitzerSlots)
                used[meta.GetEntry()] = true;
        }
    }

    const wxString epiano2 = FileManager::Util::JoinPath(pianoFolder, wxS("EPiano2"));
    if (!FileSystem::Fix_DoesDirExist(epiano2))
        return true;
    FileSystem::CFileCollection files;
    files.AddFolder(FileSystem::CFolder(epiano2), FileSystem::kSubFolderSearch_None);
    for (FileSystem::CFile const* file : files)
    {
        int mainType = 0;
        // Unlike in the first pass, an unreadable file stops the conversion, since it might be one
        // that has to move.
        if (!FileManager::Util::GetMainType(file->GetFullPath(), &mainType))
        {
            m_archiveResult = VortaDetail::kConvertError + wxS("Unable to get main type for file.");
            return false;
        }
        if (unsigned(mainType) != VortaDetail::kWurlitzerType)
            continue;
        unsigned slot = 0;
        // With entries 0, 1 and 3 taken, the first sound goes to 2 and the next to 4.
        while (slot < VortaDetail::kWurlitzerSlots && used[slot])
            ++slot;
        if (slot == VortaDetail::kWurlitzerSlots)
        {
            m_archiveResult =
                VortaDetail::kConvertError + wxS("Unable to reassign Wurlitzer location, unable to get free location.");
            return false;
        }
        used[slot] = true;
        const int moved = FileManager::Util::S_UpdateMetaDataLocation(file->GetFullPath(), VortaDetail::kWurlitzerBank, slot,
                                                                FileStream::kVerify_Skip);
        if (moved != 0)
        {
            m_archiveResult =
                VortaDetail::kConvertError + wxS("Unable to reassign Wurlitzer location, unable to update meta data.");
            return false;
        }
    }
    return true;
}
}  // namespace Brusk::Product
