/*
 * Builds the partitions and limits of one instrument model and adapts files and unpacked archives
 * to it. The constructor makes the partitions in dependency order, because the bundle records
 * point at the piano, sample library and program partitions. It also derives the variant flag that
 * gates both OnConnect and OnPartInfo. The content version kept by the base class steers the
 * archive check, the set list answer and the multi-bank answer, so it has to be set before they
 * are asked. Archive_OnPostUnZip compares it with the archive's version, then accepts, refuses or
 * rewrites the unpacked folder, and leaves the reason for a refusal in m_archiveResult.
 */
#include "External/Brusk/Product/NewerModels/Vorta3.h"

#include "External/Brusk/FileManager/FileUtil/FileNames.h"
#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/NewerModels/ModelCommon.h"
#include "instrument-protocol/TavloSmp/Category.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using FileManager::Util::JoinPath;
using ModelSetup::TypeSpec;

namespace Vorta3Detail
{
// Piano bank 1 to 16 as a file states it, to this model's piano bank.
constexpr unsigned kPianoBanks[] = {0, 2, 2, 3, 0, 1, 3, 4, 4, 4, 4, 4, 4, 4, 5, 5};
// Handed to ConvertPianoLocation beside the table. The table itself also gives 4 for the stated
// banks 8 to 14, and 5 for 15 and 16.
constexpr unsigned kPianoBankOther = 4;

// Marks an archive that states no content version. Archive_OnPostUnZip replaces it with 3 for
// bundles, but not for backups.
constexpr unsigned kContentVersionUnknown = 0xFFFFFFFF;

const wxString kProgramFolder = wxS("Program");
// Holds the original program files during a conversion, which frees the name Program for the new
// layout.
const wxString kProgramFolderMoved = wxS("Program_X");
const wxString kConvertPrefix = wxS("Backup_ConvertProgramBanks: ");

// Starts with a full stop because it follows the bracketed version numbers of the bundle refusal
// directly.
const wxString kLatestVersion =
    wxS(".\n\nMake sure you are using the latest version of both Korvalo and the instrument OS.\n\n");

// Entries per bank before and after a conversion, used to turn a bank and entry into a running
// position and back.
struct SProgramBankLayout
{
    unsigned oldSize;
    unsigned newSize;
    unsigned maxBank;
};

// Content version 4 keeps 50 programs in a bank and version 5 keeps 25. The target is the
// instrument's version, so target 5 reads banks of 50 and writes banks of 25. Any other target
// gets the opposite layout, so callers pass 4 or 5.
SProgramBankLayout LayoutFor(unsigned target)
{
    return target == 5 ? SProgramBankLayout{50, 25, 16} : SProgramBankLayout{25, 50, 8};
}
}  // namespace Vorta3Detail

// A true flag selects the plain two-digit form and false the page and place form. CVorta3 passes
// true for an osVersion below 141.
CPartitionPagedTV3::CPartitionPagedTV3(CFileSpec const& spec, bool paging)
    : SPartitionUserE2P(kPartitionTypePerformance, wxS("Program"), wxS("program"), spec), m_paging(paging)
{
}

wxString CPartitionPagedTV3::FormatEntry(unsigned location) const
{
    // Locations count from 0 and the shown numbers from 1, so location 0 reads "01". The cast
    // matches the signed argument that %d takes.
    if (m_paging)
        return wxString::Format(wxS("%02d"), int(location + 1));
    return FormatBankPlace(location, 5);
}

// The code for the undefined main category becomes m_none, which Category_GetNone returns. The
// list is then filled from the sample category iterator, and its order stays because Category_Sort
// is overridden to do nothing.
CVorta3::CSynthPreset::CSynthPreset(CFileSpec const& spec)
    : SPartitionUserE2P(kPartitionTypeSynth, wxS("Synth"), wxS("synth preset"), spec),
      m_none(Pellix::TavloSmp::EncodeCategory(Pellix::TavloSmp::kMainCat_Undefined, 0))
{
    for (Pellix::TavloSmp::CCatIterator it; it.IsOk(); ++it)
    {
        const Pellix::TavloSmp::SCatPair pair = *it;
        // Encoded by the same function as m_none, so listed ids and the "none" id share one
        // format. FromAscii expects names in plain 7-bit ASCII.
        Category_Add(Pellix::TavloSmp::EncodeCategory(pair.main, pair.sub),
                     wxString::FromAscii(Pellix::TavloSmp::GetCategoryNameLong(pair.main, pair.sub, false)));
    }
}

// The order of creation matters: the program bundle needs the piano and sample library partitions,
// the song bundle needs the program partition and the synth bundle needs the sample library.
// Moving a block above the one it refers to would hand over a pointer that is not set yet.
CVorta3::CVorta3(SCaps const& caps) : CProductBase(wxS("Tavlo Vorta 3"), caps)
{
    m_versionMin = 250;
    m_versionRecommended = 254;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tv3b"));
    m_backupDesc = wxS("Tavlo Vorta 3 Backup");
    // Models 3, 4 and 5 are the variants whose piano banks 3 and 5 get other names in OnPartInfo.
    m_variant = caps.model >= 3 && caps.model <= 5;

    SPartition* piano = ModelSetup::NewPiano(caps.osVersion >= 161);
    ModelSetup::AddPianoAndPedal(*this, piano);
    // Kept as a member because IsTranscode needs the partition long after construction.
    m_sampLib = ModelSetup::AddSampLibV3(*this);

    auto* swave = new SPartitionROMFlash(kPartitionTypeNative, wxS("SWave"), wxS("file"),
                                         CFileSpec(FileSystem::FileExtension_kTSMP3, FileSystem::CFileType::s_kTSMP));
    swave->m_colCategory = false;
    swave->m_checks.Add(CCheckFileCnt(wxS("SWave file"), 8));
    swave->m_checks.Add(CCheckFileStatus(wxS("SWave file")));
    Add(swave);

    auto* program = new CPartitionPagedTV3(TypeSpec(wxS("tv3f")), caps.osVersion < 141);
    Add(program);
    ModelSetup::AddProgramBundle(*program, piano, m_sampLib, 2, wxS("tv3fb"));
    ModelSetup::AddClassicProgramCategories(*program);

    auto* song = new SPartitionUserE2P(kPartitionTypeList, wxS("Song"), wxS("song"), TypeSpec(wxS("tv3s")));
    song->m_colCategory = false;
    Add(song);
    // A song refers to five programs, one in each slot, so its bundle looks to the program
    // partition for what it depends on.
    SPartition::SDepInfo songDeps;
    songDeps.partition1 = program;
    songDeps.slotCount = 5;
    songDeps.soundsPerSlot = 1;
    songDeps.slotWord = wxS("Program");
    songDeps.slotFmt = SPartition::SDepInfo::eSlotFmt_Number;
    song->Add(CBundleInfo{true, wxS("Song Bundle"), CFileExtension(wxS("tv3sbundle"))}, songDeps);

    auto* synth = new CSynthPreset(TypeSpec(wxS("tv3y")));
    synth->m_colCategory = true;
    Add(synth);
    // A synth preset has a single slot, filled from the sample library.
    SPartition::SDepInfo synthDeps;
    synthDeps.partition2 = m_sampLib;
    synthDeps.slotCount = 1;
    synthDeps.soundsPerSlot = 1;
    synthDeps.slotWord = wxS("Slot");
    synth->Add(CBundleInfo{true, wxS("Synth Bundle"), CFileExtension(wxS("tv3synthpb"))}, synthDeps);

    ModelSetup::AddLiveSettingsE2P(*this, wxS("tv3l"), wxS("tv3t"));
}

// Clears the output before the model check, so a refusal with 2 leaves null there and not a stale
// pointer. On 0 the caller receives an object made with new.
int CVorta3::New(SCaps const& caps, CProductBase** out)
{
    *out = nullptr;
    if (!S_IsModelSupported(caps.model))
        return 2;
    *out = new CVorta3(caps);
    return 0;
}

// Static, so the mapping can be used without a CVorta3 object. It reads kPianoBanks_Vorta3, a
// different table from the one in Vorta3Detail that ConvertLocation uses.
int CVorta3::BankToCategoriesImpl(ECategoryIntrumentType kind, unsigned bank,
                                  std::vector<SoundLibrary::CategoryID>& out)
{
    return Product::BankToCategories(kind, bank, kPianoBanks_Vorta3, out);
}

int CVorta3::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                              std::vector<SoundLibrary::CategoryID>& out) const
{
    return BankToCategoriesImpl(kind, bank, out);
}

// Adds the matching category of the other family, so that sounds filed under 12 are also found
// under 18 and the reverse. Code 0x000C0001 is main 12, sub 1, and appends the key for main 18,
// sub 1. Other mains, and subs other than 1 and 2, append nothing; entries already in out are
// kept.
void CVorta3::MergeWoodWindAndBrass(unsigned category, std::vector<SoundLibrary::CategoryID>& out)
{
    constexpr unsigned kBrass = 12;
    constexpr unsigned kWind = 18;
    const unsigned main = category >> 16;
    // The main category sits in the upper 16 bits and the sub category in the lowest 8; bits 8 to
    // 15 are ignored.
    const unsigned sub = category & 0xFF;
    if ((main != kBrass && main != kWind) || (sub != 1 && sub != 2))
        return;
    out.push_back(ModelCommon::Key(int(main == kBrass ? kWind : kBrass), int(sub)));
}

void CVorta3::AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const
{
    MergeWoodWindAndBrass(category, out);
}

// A version 4 bank of 50 programs can need two version 5 banks of 25, so this one pairing may
// spread over several banks. Equal versions and the reverse pairing answer false.
bool CVorta3::Bundle_IsMultiBankDownloadOk(unsigned bundleVersion) const
{
    return bundleVersion == 4 && m_contentVersion == 5;
}

bool CVorta3::IsTranscode(FileSystem::CFile const& file) const
{
    return ModelSetup::IsTranscode(m_sampLib, file, false);
}

// Sets the key range from the model number and accepts every number. Models 0, 1, 3 and 4 span 29
// to 101, which is 73 keys; the others span 21 to 108, the 88 keys of a full piano.
int CVorta3::SetModel(unsigned short model)
{
    const bool narrow = model == 0 || model == 1 || model == 3 || model == 4;
    m_keyboardLoKey = narrow ? 29 : 21;
    m_keyboardHiKey = narrow ? 101 : 108;
    return 0;
}

// The category plays no part here: the new place follows from the file type, stream, bank and
// entry alone. Results come back through newBank and newEntry.
int CVorta3::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                             unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    return ModelSetup::ConvertPianoLocation(type, stream, bank, entry, Vorta3Detail::kPianoBanks, Vorta3Detail::kPianoBankOther, newBank,
                                            newEntry);
}

// Runs the base class step for every model, then installs this object as the info hook of the
// first partition named "Piano", on variants only. The hook is a plain pointer to this model, so
// the model has to outlive its use. Without a partition of that name nothing is installed.
void CVorta3::OnConnect(IPartitionSource const& partitions)
{
    CProductBase::OnConnect(partitions);
    if (!m_variant)
        return;
    for (unsigned i = 0; i < partitions.GetPartitionCnt(); ++i)
        if (partitions.GetPartitionName(i) == wxS("Piano"))
        {
            partitions.SetInfoPostHook(i, this);
            break;
        }
}

// Renames banks in the info passed in and leaves the model unchanged. The indexes count from 0, so
// they are the fourth and sixth banks. The variant check is repeated because the method is public
// and can be called without OnConnect.
void CVorta3::OnPartInfo(Protocol::FileTransfer::CPartInfo& info) const
{
    if (!m_variant)
        return;
    info.m_props.m_banks[3].SetBankName_UI(wxS("Clav"));
    info.m_props.m_banks[5].SetBankName_UI(wxS("Misc"));
}

// Refills a mutable member on each call and returns its address. The pointer is good for as long
// as the model lives, but a later call after a change of content version alters what it shows.
SSetListInfo const* CVorta3::GetSetListInfo() const
{
    m_setListInfo.supported = true;
    m_setListInfo.linkKind = m_contentVersion < 4 ? 1 : 0;
    return &m_setListInfo;
}

// Decides what happens to an unpacked archive before it is sent on: 0 lets it proceed, 1 refuses a
// version mismatch and 2 reports a failed fix-up. Both refusals and failures leave a text in
// m_archiveResult. Backups may be rewritten in place inside the folder; bundles never are.
int CVorta3::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion)
{
    const unsigned instrument = m_contentVersion;
    unsigned version = contentVersion;
    // A bundle without a stated version counts as version 3, so it passes on a version 3
    // instrument and is refused on 4 and 5.
    if (kind == eArchive_Bundle && version == Vorta3Detail::kContentVersionUnknown)
        version = 3;
    if (version == instrument)
        return 0;

    if (kind == eArchive_Bundle)
    {
        // Versions 4 and 5 take each other's bundles as they are; the bank conversion below is for
        // backups.
        if ((version == 4 && instrument == 5) || (version == 5 && instrument == 4))
            return 0;
        m_archiveResult =
            wxS("The bundle you have selected does not match the content version of the connected instrument") +
            wxString::Format(wxS(" (bundle is v%d, instrument is v%d)"), int(version), int(instrument)) +
            Vorta3Detail::kLatestVersion + DownloadSentence();
        return 1;
    }

    // The instrument's version is the target: 4 to 5 splits banks of 50, and 5 to 4 joins banks of
    // 25.
    if (version == 4 && instrument == 5)
        return Backup_ConvertProgramBanks(folder, 5);
    if (version == 5 && instrument == 4)
        return Backup_ConvertProgramBanks(folder, 4);
    // Going from 3 to 4 keeps the banks and needs only distinct file names. A version 3 backup on
    // a version 5 instrument has no such step and falls through to the refusal.
    if (version == 3 && instrument == 4)
    {
        if (Backup_EnsureUniqueNames(folder))
            return 0;
        // Without a text of its own the restore would show the last success.
        m_archiveResult = wxS("Backup_EnsureUniqueNames: Unable to make the names of the backup's files unique.");
        return 2;
    }
    m_archiveResult = wxString::Format(wxS("The backup archive you have selected does not match the content version "
                                           "of the connected instrument (archive is v%d, instrument is v%d)."),
                                       int(version), int(instrument)) +
                      wxS("\n\nMake sure you are using the latest version of both Korvalo and the instrument OS.\n\n") +
                      DownloadSentence();
    return 1;
}

// Moves Program aside, then copies each file into a fresh Program tree under its new bank, with
// its header rewritten to match. Any failure stops at that file with 2 and names it in
// m_archiveResult; files copied before it stay in the new tree.
int CVorta3::Backup_ConvertProgramBanks(FileSystem::CFolder const& folder, unsigned target)
{
    const Vorta3Detail::SProgramBankLayout layout = Vorta3Detail::LayoutFor(target);
    const wxString programs = JoinPath(folder.GetFullPath(), Vorta3Detail::kProgramFolder);
    const wxString moved = JoinPath(folder.GetFullPath(), Vorta3Detail::kProgramFolderMoved);

    // The originals stay under the moved folder until every copy is in place.
    if (!FileSystem::Fix_RenameFile(programs, moved))
    {
        // The system error text belongs to the latest failing call, so it is read here before any
        // other call can replace it.
        m_archiveResult = Vorta3Detail::kConvertPrefix + wxS("Failed to rename directory: ") + wxSysErrorMsgStr();
        return 2;
    }

    FileSystem::CFileCollection files;
    // Collected from the moved folder, so the copies written under Program during the loop are not
    // picked up as sources.
    files.AddFolder(FileSystem::CFolder(moved), FileSystem::kSubFolderSearch_All);
    for (FileSystem::CFile const* file : files)
    {
        const wxString source = file->GetFullPath();
        FileStream::CMetaData meta;
        if (!FileManager::Util::GetMetaData(source, meta))
        {
            m_archiveResult = Vorta3Detail::kConvertPrefix + wxS("Failed to get file meta data for ") + source;
            return 2;
        }
        // The bank and entry come from the file's header, not from its folder name. The product is
        // taken in 64 bits so that a huge stated bank cannot wrap round to a small position that
        // looks valid.
        const unsigned long long position =
            (unsigned long long)meta.GetBank() * layout.oldSize + (unsigned long long)meta.GetEntry();
        // With target 5, bank 1 entry 10 is position 1 * 50 + 10 = 60, which becomes bank 2 entry
        // 10.
        const unsigned long long bank = position / layout.newSize;
        const unsigned entry = unsigned(position % layout.newSize);
        if (bank > layout.maxBank)
        {
            m_archiveResult = Vorta3Detail::kConvertPrefix + wxS("Failed to translate file meta data for ") + source;
            return 2;
        }

        // Bank 0 becomes "Bank A", bank 2 "Bank C".
        const wxString bankFolder =
            JoinPath(programs, wxString::Format(wxS("Bank %c"), wxChar(wxS('A') + wxChar(bank))));
        // Made when the first file of a bank arrives. Program itself was renamed away, so the
        // first call has to create that parent folder too.
        if (!FileSystem::Fix_DoesDirExist(bankFolder) && !FileSystem::Fix_CreateDir(bankFolder))
        {
            m_archiveResult = Vorta3Detail::kConvertPrefix + wxS("Unable to create dir ") + bankFolder;
            return 2;
        }
        const wxString copy = JoinPath(bankFolder, file->GetFullName());
        // Overwriting is off. When two old banks join into one, as C and D do in B for target 4,
        // equal file names stop the conversion and neither file is lost.
        if (!wxCopyFile(source, copy, false))
        {
            m_archiveResult = Vorta3Detail::kConvertPrefix + wxS("Unable to copy file ") + copy;
            return 2;
        }
        // The copy still states its old bank and entry, so its header has to be brought in line
        // with the folder it now lies in.
        if (FileManager::Util::S_UpdateMetaDataLocation(copy, unsigned(bank), entry, FileStream::kVerify_Skip) != 0)
        {
            m_archiveResult = Vorta3Detail::kConvertPrefix + wxS("Unable to update meta data for file ") + copy;
            return 2;
        }
    }
    FileSystem::Fix_RemoveDirRecursive(moved);
    return 0;
}

// Each folder is handled before the results are combined. Calling them inside the && expression
// would skip Synth and Song once Program had failed.
bool CVorta3::Backup_EnsureUniqueNames(FileSystem::CFolder const& folder)
{
    const wxString root = folder.GetFullPath();
    const bool program = FileManager::Util::Backup_EnsureUniqueNames(root, wxS("Program"));
    const bool synth = FileManager::Util::Backup_EnsureUniqueNames(root, wxS("Synth"));
    const bool song = FileManager::Util::Backup_EnsureUniqueNames(root, wxS("Song"));
    return program && synth && song;
}
}  // namespace Brusk::Product
