/*
 * Builds the Quenta and Quenta 2 models and adapts unpacked backups to them. Each constructor
 * picks its sample partitions from the OS version and build in caps. After an archive is unpacked,
 * CQuenta renames old folders and sample files to the current names, while CQuenta2 compares the
 * archive's sample bank layout with the instrument's and refuses a mismatch. Both leave bundles
 * alone. The layout CQuenta2 fixes at construction also steers where its samples are placed.
 */
#include "External/Brusk/Product/OlderModels/Quenta.h"

#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/BackupMeta.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/OlderModels/SampleBanks.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using FileSystem::CFileType;
using ModelSetup::TypeSpec;

namespace QuentaDetail
{
const wxString kCorrupt = wxS("The backup archive you have selected is corrupt.");

// The Quenta 2 "Transient" partition of the few-banks layout.
struct SPartitionSWave : public SPartitionROMFlash
{
    SPartitionSWave()
        : SPartitionROMFlash(kPartitionTypeNative, wxS("Transient"), wxS("file"),
                             CFileSpec(FileSystem::FileExtension_kTSMP3, CFileType::s_kTSMP))
    {
    }
};

// Programs 1:1 to 1:5, 2:1 ...
struct CPartitionProgramTQ2 : public SPartitionUserE2P
{
    CPartitionProgramTQ2()
        : SPartitionUserE2P(kPartitionTypePerformance, wxS("Program"), wxS("program"), TypeSpec(wxS("tq2p")))
    {
    }
    wxString FormatEntry(unsigned location) const override
    {
        // Five places per bank, so the bank number goes up after every fifth program.
        return FormatBankPlace(location, 5, wxS("%d:%d"));
    }
};
}  // namespace QuentaDetail

// ---------------------------------------------------------------- Quenta

CQuenta::CQuenta(SCaps const& caps) : CProductBase(wxS("Tavlo Quenta"), caps)
{
    m_versionMin = 200;
    m_versionRecommended = 214;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tqb"));
    m_backupDesc = wxS("Tavlo Quenta Backup");
    m_keyboardLoKey = 36;
    m_keyboardHiKey = 84;

    SPartition* sampLib = nullptr;
    // Both limits must be reached for the second kind: OS 203 with build 626 gets V2, but OS 210
    // with build 600 still gets V1.
    if (caps.osVersion < 203 || caps.build < 626)
        sampLib = new SPartitionSampLibV1;
    else
        sampLib = new SPartitionSampLibV2;
    // Added to whichever kind was chosen, so tqi files are accepted next to the kinds the
    // partition brings itself.
    sampLib->m_fileSpecs.Add(TypeSpec(wxS("tqi")));
    sampLib->m_splitPane = false;
    sampLib->m_colDate = true;
    Add(sampLib);

    auto* program = new SPartitionFlash(kPartitionTypeProgram, wxS("Program"), wxS("program"), TypeSpec(wxS("tqp")));
    program->m_backup = true;
    program->m_hidden = false;
    program->m_clavinetHack = false;
    program->m_bankTranslation = false;
    program->m_splitPane = true;
    program->m_dedicatedBanks = false;
    program->m_colDate = false;
    program->m_colCategory = true;
    program->m_colVersion = true;
    ModelSetup::AddCategories(*program, {{0}, {1}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, {2},
                                         {14}, {15}, {16}, {17}});
    Add(program);

    Add(new SPartitionROMFlash(kPartitionTypeNative, wxS("SWave"), wxS("wave"), TypeSpec(wxS("tqs"))));

    auto* ramfs = new SPartitionHiddenE2P(kPartitionTypeNative, wxS("RAMFS"), TypeSpec(wxS("tqr")));
    ramfs->m_backup = false;
    ramfs->m_colCategory = false;
    Add(ramfs);

    auto* system = new SPartitionSettings(wxS("System"), TypeSpec(wxS("tqsy")));
    system->m_colVersion = false;
    Add(system);
}

// Appends the same single id whatever the bank, and keeps what the list already holds.
void CQuenta::AddExtraCategories(unsigned, std::vector<SoundLibrary::CategoryID>& out) const
{
    out.push_back(0xFFFFFFFF);
}

int CQuenta::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned)
{
    if (kind == eArchive_Bundle)
        return 0;
    return Backup_RenamePartitions(folder.GetFullPath()) ? 0 : 2;
}

// A missing source folder counts as success, so a backup that lacks it, or was renamed before,
// passes through unchanged.
bool CQuenta::Backup_RenameFolder(wxString const& root, wxString const& from, wxString const& to)
{
    const wxString source = FileManager::Util::JoinPath(root, from);
    if (!FileSystem::Fix_DoesDirExist(source))
        return true;
    return FileSystem::Fix_RenameFile(source, FileManager::Util::JoinPath(root, to));
}

bool CQuenta::Backup_RenamePartitions(wxString const& root)
{
    // Both renames run before their results are combined at the end, so a failure with the samples
    // does not keep the programs from being renamed.
    const bool samples = Backup_RenameFolder(root, wxS("Samples"), kPartitionNameSampLib);
    const bool programs = Backup_RenameFolder(root, wxS("Programs"), wxS("Program"));

    const wxString sampLib = FileManager::Util::JoinPath(root, kPartitionNameSampLib);
    // Looked up under the new name, so this must follow the folder rename. It also covers backups
    // whose folder had that name from the start.
    if (FileSystem::Fix_DoesDirExist(sampLib))
    {
        FileSystem::CFileCollection files;
        files.AddFolder(FileSystem::CFolder(sampLib), FileSystem::kSubFolderSearch_All);
        const CFileExtension tqi(wxS("tqi"));
        for (FileSystem::CFile const* file : files)
        {
            if (file->GetExtension() != tqi)
                continue;
            wxString folder;
            wxString name;
            FileSystem::CFile::SplitPath(file->GetFullPath(), &folder, &name, nullptr);
            // A file that keeps its old name is still restored, only under it;
            // a sample already carrying the new name is never replaced.
            const wxString target = FileManager::Util::JoinPath(folder, name + wxS(".tsmp"));
            // Pad.tqi becomes Pad.tsmp in the same folder. The result is ignored here, so only the
            // folder renames decide what the method returns.
            if (!FileSystem::Fix_DoesFileExist(target))
                FileSystem::Fix_RenameFile(file->GetFullPath(), target);
        }
    }
    return samples && programs;
}

// ---------------------------------------------------------------- Quenta 2

CQuenta2::CQuenta2(SCaps const& caps)
    : CProductBase(wxS("Tavlo Quenta 2"), caps), m_layout(S_GetLayout(caps.osVersion, caps.build))
{
    m_versionMin = 80;
    m_versionRecommended = 100;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tq2b"));
    m_backupDesc = wxS("Tavlo Quenta 2 Backup");
    m_keyboardLoKey = 36;
    m_keyboardHiKey = 96;

    Add(new SPartitionNative(wxS("Samp Lib (Native)")));
    m_sampLib = new SPartitionSampLibV3;
    m_sampLib->EnableTranscode_TSMP2();
    // m_layout is already set by the initializer list, which lets the body branch on it. Both
    // many-bank layouts get dedicated banks and no category column.
    if (m_layout != eSampLibLayout_FewBanks)
    {
        m_sampLib->m_dedicatedBanks = true;
        m_sampLib->m_colCategory = false;
    }
    Add(m_sampLib);

    if (m_layout == eSampLibLayout_FewBanks)
    {
        // Exists only in the few-banks layout, hidden and left out of backups.
        auto* transient = new QuentaDetail::SPartitionSWave;
        transient->m_bankTranslation = false;
        transient->m_acceptAnyFile = false;
        transient->m_backup = false;
        transient->m_hidden = true;
        transient->m_clavinetHack = false;
        transient->m_splitPane = false;
        transient->m_dedicatedBanks = false;
        transient->m_colDate = false;
        transient->m_colCategory = false;
        transient->m_colVersion = true;
        transient->m_dateComparable = false;
        // Drops the checks the partition kind put in itself; it has to run after construction to
        // catch them.
        ModelSetup::RemoveAllChecks(*transient);
        Add(transient);
    }

    auto* program = new QuentaDetail::CPartitionProgramTQ2;
    // Four slots of one sound each, all from the sample library, so the second partition of the
    // rule is left unset. AddProgramBundle cannot serve here because it fixes two sounds per slot.
    SPartition::SDepInfo rule;
    rule.partition1 = m_sampLib;
    rule.slotCount = 4;
    rule.soundsPerSlot = 1;
    program->Add(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("tq2pbundle"))}, rule);
    ModelSetup::AddCategories(*program, {{30}, {36}, {1}, {34}, {4}, {5}, {10}, {6}, {7}, {8}, {3}, {9}, {35}, {11},
                                         {12}, {13}, {37}, {14}, {17}});
    Add(program);
    Add(new SPartitionLive(TypeSpec(wxS("tq2l"))));
    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("tq2s"))));
    Add(new SPartitionNative(wxS("E2P FFS")));
}

// Above OS 84 the build is not looked at. Up to OS 84 it decides: 374 gives few banks, 375 to 443
// the first many-bank layout, 444 and up the second. Unknown is never returned, which leaves that
// value free to signal an unreadable archive.
CQuenta2::ESampLibLayout CQuenta2::S_GetLayout(unsigned osVersion, unsigned build)
{
    if (osVersion > 84)
        return eSampLibLayout_ManyBanksV2;
    if (build < 375)
        return eSampLibLayout_FewBanks;
    if (build < 444)
        return eSampLibLayout_ManyBanksV1;
    return eSampLibLayout_ManyBanksV2;
}

CQuenta2::ESampLibLayout CQuenta2::S_GetArchiveSampLibLayout(FileSystem::CFolder const& folder, wxString& error)
{
    SBackupMeta meta;
    const wxString path = FileManager::Util::JoinPath(folder.GetFullPath(), wxS("meta.xml"));
    if (!FileSystem::Fix_DoesFileExist(path) || !ReadBackupMeta(path, &meta))
    {
        error = QuentaDetail::kCorrupt;
        return eSampLibLayout_Unknown;
    }
    // The archive's version goes through the same thresholds as the connected instrument's, so the
    // two layouts can be compared directly.
    return S_GetLayout(meta.Get(SBackupMeta::eProductVersion), meta.Get(SBackupMeta::eProductBuild));
}

// Also false when the sample library folder itself is missing.
bool CQuenta2::S_DoesSampLibFolderExist(FileSystem::CFolder const& folder, wxString const& name)
{
    const wxString sampLib = FileManager::Util::JoinPath(folder.GetFullPath(), kPartitionNameSampLib);
    return FileSystem::Fix_DoesDirExist(FileManager::Util::JoinPath(sampLib, name));
}

namespace QuentaDetail
{
// Every layout other than ManyBanksV1 gets the V2 table, few banks included, so callers for whom
// that matters must rule it out first.
std::span<SampleBanks::SBank const> BanksOf(CQuenta2::ESampLibLayout layout)
{
    return layout == CQuenta2::eSampLibLayout_ManyBanksV1 ? SampleBanks::ManyBanksV1() : SampleBanks::ManyBanksV2();
}
}  // namespace QuentaDetail

unsigned CQuenta2::S_GetBank(Pellix::TavloSmp::EMainCat main, int sub, ESampLibLayout layout)
{
    return SampleBanks::FindBank(QuentaDetail::BanksOf(layout), main, sub);
}

int CQuenta2::BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                               std::vector<SoundLibrary::CategoryID>& out) const
{
    // Only sample banks have categories here; piano banks answer 1 as well.
    if (kind != eCategoryIntrumentType_Sample)
        return 1;
    return Product::BankToCategories(kind, bank, {}, out);
}

// m_sampLib is set in every layout, so it needs no null test. The extension alone decides; the
// file is not opened.
bool CQuenta2::IsTranscode(FileSystem::CFile const& file) const
{
    return m_sampLib->IsTranscodeSupported(file.GetExtension());
}

// Result 1 always comes with a text in m_archiveResult that tells an unreadable archive from a
// layout mismatch.
int CQuenta2::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned)
{
    if (kind == eArchive_Bundle)
        return 0;
    wxString error;
    const ESampLibLayout layout = S_GetArchiveSampLibLayout(folder, error);
    if (layout == eSampLibLayout_Unknown)
    {
        m_archiveResult = QuentaDetail::kCorrupt;
        return 1;
    }
    // Layouts are compared, not versions. For an instrument on OS 90, a backup from OS 84 build
    // 450 is accepted because both give the V2 layout, while one from build 400 gives V1 and is
    // refused.
    if (layout == m_layout)
        return 0;
    m_archiveResult = ModelSetup::kSampLibLayoutRefusal;
    return 1;
}

int CQuenta2::ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                              unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const
{
    // Only samples read from a container are placed. The few-banks test is needed because BanksOf
    // would otherwise supply the V2 table; on result 1 the outputs stay unwritten.
    if (type != CFileType::s_kTSMP || stream != FileStream::kStreamType_VBIN || m_layout == eSampLibLayout_FewBanks)
        return 1;
    SampleBanks::PlaceByCategory(QuentaDetail::BanksOf(m_layout), category, bank, entry, newBank, newEntry);
    return 0;
}
}  // namespace Brusk::Product
