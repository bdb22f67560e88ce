#pragma once

// Backup of a whole instrument into one archive, bringing an archive up to
// date, and the restore of an archive onto the instrument: one step machine
// driven by the connection's OnReady and the file manager's reports.

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Zip/Archive.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Brusk::FileManager
{
class CLocalFileCollection;
class CPartition;
}  // namespace Brusk::FileManager

namespace Brusk::FileManager::Feature
{
class CBackup : public CFeatureBase, public Zip::IZip
{
public:
    enum EMode : uint32_t
    {
        eMode_UniqueByDate = 0,  // files are matched by name
        eMode_Other = 1,         // the partition is emptied and written whole
    };

    struct SRegPartition
    {
        uint32_t partition = 0;
        EMode mode = eMode_Other;
    };

    struct SConfig
    {
        wxString workingDir;
        FileSystem::CFileExtension ext;
        wxString desc;
        wxString defaultName;
        std::vector<SRegPartition> partitions;
    };

    enum EBackupMode : uint32_t
    {
        eBackupMode_New = 0,
        eBackupMode_Update = 1,
    };

    enum EResult : uint32_t
    {
        eResult_Success = 0,
        eResult_UpToDate = 1,
        eResult_DeleteBeforeDownload = 2,
        eResult_Busy = 3,
        eResult_NotConnected = 4,
        eResult_Cancelled = 5,
        eResult_Unknown = 6,
        eResult_Archive = 7,
        eResult_LocalFile = 8,
        eResult_LocalFileChecksum = 9,
        eResult_LocalFileVersion = 10,
        eResult_NoMorePartitions = 11,
        eResult_TooBig = 12,
        eResult_Meta = 13,
    };

    struct SFileSpecEx
    {
        SFileSpec spec;
        uint32_t size = 0;
    };

    // One file of an archive's partition folder: its name without extension
    // and where its header says it belongs.
    struct SArchiveFile
    {
        wxString name;
        SFileSpecEx at;
    };

    // The commands that bring one partition to the state of the archive.
    struct SRestorePlan
    {
        SFileSpecList del;
        SFileSpecList moveFrom, moveTo;
        SFileSpecList swapFirst, swapSecond;
    };

    CBackup(ICommandEx& command, IFeature& owner, SConfig config);
    ~CBackup() override;

    EResult Backup();
    // A bare name lies in the working folder; a full path is used as it stands.
    EResult Backup(const wxString& name, EBackupMode mode);
    EResult Restore();
    EResult Restore(const wxString& path);

    static wxString GetErrorString(EResult result);
    wxString GetErrorString() const { return m_errorText; }
    bool HasError() const { return m_error; }
    void SetErrorState(const wxString& text);
    void ClearErrorState();

    const SConfig& GetConfig() const { return m_config; }
    unsigned GetStep() const { return m_step; }
    wxString GetWorkingFolder() const { return m_temp.GetDir(); }

    wxString GetPartitionName(unsigned partition) const;
    bool IsPartitionRegistered(const wxString& name) const;
    bool IsBankNameValid(unsigned partition, const wxString& name) const;
    bool IsBankNameValid(unsigned partition, const wxString& name, unsigned bank) const;
    bool IsBankPathValid(const wxString& partitionName, const wxString& bankName) const;

    // The restore's plan for one partition: 12 when the files do not fit in
    // the partition even after every file on it is deleted, else 0.
    static EResult S_PlanPartition(const CPartition& partition, EMode mode, const std::vector<SArchiveFile>& files,
                                   SRestorePlan& plan);
    static bool IsRestoreFileListSizeOk(const CPartition& partition, const std::vector<SFileSpecEx>& files);
    // The first name that occurs twice, or an empty text.
    static wxString S_FindDuplicate(const std::vector<SArchiveFile>& files);

    // CFeatureBase
    void OnReady() override;
    void OnBusy() override {}
    void OnClose() override {}
    void OnError(const wxString& text) override;

    // ICallback
    void OnState(unsigned partition, EState state, const wxString& text) override;
    void OnCommandStarted(unsigned partition, ECommand command, const wxString& text) override;
    bool OnCommandProgress(unsigned partition, ECommand command, const SInfo& info) override;
    void OnCommandCompleted(const SCmdInfo& info) override;
    void OnPartitionState(unsigned, ICallback::EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}

    // IZip
    int OnProgress(double percent) override;

private:
    // The verify stage in percent: the unpacking, the unique-name pass, then
    // the reading of the unpacked files up to the transfers.
    static constexpr double kUnpacked = 50;
    static constexpr double kNamesChecked = 55;
    static constexpr double kOutdatedRemoved = 90;

    EResult Backup_PrepareAndInitiate();
    void Backup_Finish();
    void Backup_RemoveInvalidPartitions();
    // Both report their files' progress from..to of the current stage.
    EResult Backup_RemoveOutdatedLocalFiles(const SRegPartition& reg, double from, double to);
    EResult Backup_BuildFileList(const SRegPartition& reg, SFileSpecList& list, double from, double to);
    EResult Restore_PrepareAndInitiate();
    EResult Restore_BuildFileLists(const SRegPartition& reg, SRestorePlan& plan, CLocalFileCollection& downloads,
                                   double from, double to);
    EResult Restore_Queue(const SRestorePlan& plan, const std::vector<CLocalFileCollection>& downloads);
    EResult Restore_Refused(ICommand::EResult result, const wxString& what);
    // The text of a failure of the restore's commands, and, where it names
    // files the archive holds (deleted and not written again), that the
    // archive still holds them.
    wxString Restore_StillInArchive(const wxString& text) const;
    // Clears the working folder and unpacks the archive into it, cancel enabled meanwhile.
    EResult Verify();
    EResult Extract(const FileSystem::CFile& archive, const wxString& folder);
    EResult MetaData_Write();
    EResult MetaData_Read(const wxString& folder);
    EResult Zip_();
    EResult UnZip_(const FileSystem::CFile& archive, const wxString& folder);
    // Every file below folder, hidden ones too (instrument names may begin
    // with a dot), without the files operating systems leave behind.
    static void S_CollectFiles(const wxString& folder, CLocalFileCollection& out);
    static EResult LocalFileGetPreferredLocation(const wxString& path, unsigned partition, SFileSpecEx& at);
    // The folder of a partition in the working folder, under the name the upload gives it.
    wxString PartitionFolder(const wxString& root, const CPartition& partition) const;
    void Cleanup();
    void Status(const wxString& text);
    int Progress(double stagePercent);
    // Moves the bar within the current stage and lets the window draw it; 1
    // when the run ended meanwhile.
    int StageStep(double stagePercent);
    // Item done of total of a long step that spans from..to of the stage;
    // reports every so many items. True when the run ended meanwhile.
    bool Pulse(double from, double to, size_t done, size_t total);
    int ProgressTotal(double percent);
    void StartProgress(bool update, bool restore);
    // A message box in the modal guard; false when the connection closed meanwhile.
    bool Box(const wxString& text, const wxString& title, long style, int* answer = nullptr);
    // The run ended while the event loop turned (a disconnection, or the port closed).
    bool IsAbandoned() const { return IsClosing() || m_step == 0; }

    unsigned m_step = 0;
    FileSystem::CTempFolder m_temp{FileSystem::CTempFolder::kLifeSpan_Object};
    wxString m_name;
    FileSystem::CFile m_file;
    bool m_update = false;
    SConfig m_config;
    bool m_error = false;
    wxString m_errorText = wxS("Success");
    unsigned m_contentVersion = 0;
    bool m_unpacking = false;  // the archive's progress covers only the unpacking's share
    // The instrument names of the files the running restore writes.
    std::set<wxString> m_restoring;
};
}  // namespace Brusk::FileManager::Feature
