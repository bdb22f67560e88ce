#pragma once

// Program bundles: programs with the piano and sample sounds they depend on,
// uploaded from the instrument into one archive on the computer, and
// downloaded from such an archive into the instrument with their links.

#include "External/Brusk/FileManager/Feature/BundleRestore.h"
#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/Zip/Archive.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Brusk::FileSystem
{
class CFolder;
class CTempFolder;
}  // namespace Brusk::FileSystem

namespace Brusk::FileManager
{
class CLocalFileCollection;
}

namespace Brusk::Product
{
struct SPartition;
}

namespace Brusk::FileManager::Feature
{
class CFile;
class CFileTree;
class CMetaOut;

enum ESampleSupport : uint32_t
{
    kSampleSupport_No = 0,
    kSampleSupport_Yes = 1,
};

// Writes the element of one file and then those of its dependencies that
// have dependencies of their own.
void MetaData_WriteFile(CMetaOut& out, const CFile& file);

class CBundle : public CFeatureBase, public Zip::IZip, public IBundleRestoreOwner
{
public:
    enum EResult : uint32_t
    {
        kResult_Success = 0,
        kResult_Cancel = 1,
        kResult_NoMoreFiles = 2,
        kResult_UpToDate = 3,
        kResult_Skip = 4,
        kResult_Unknown = 5,
        kResult_Error = 6,
        kResult_Busy = 7,
        kResult_Argument = 8,
        kResult_Archive = 9,
        kResult_Meta = 10,
        kResult_Folder = 11,
    };

    enum EDirection : uint32_t
    {
        kDirection_Upload = 0,
        kDirection_Download = 1,
    };

    struct SDepMissing
    {
        SFileSpec spec;
        uint32_t count = 0;
    };

    // One planned transfer of a download.
    struct SDownload
    {
        SFileSpec existing;
        bool deleteFirst = false;
        bool download = false;
        CLocalFilePtr file;
        SFileSpec destination;
        bool operator<(const SDownload& other) const { return destination < other.destination; }
    };

    CBundle(ICommandEx& command, IFeature& owner, ESampleSupport support);
    ~CBundle() override;

    // sourceBank: the bank of a whole-bank upload, 0xFFFFFFFF for a selection.
    EResult Upload(const std::vector<SFileSpec>& files, CLocalFilePtr bundle, unsigned sourceBank);
    // Every file queued for download is added to downloaded.
    EResult Download(CLocalFilePtr bundle, const SFileSpec& target, CLocalFileCollection& downloaded);
    static wxString S_GetResultString(EResult result);
    // The summary shown before the transfers of a converted bundle start: the
    // entity word, the conversion report file, the converted items and those
    // with issues. The program converter registers it; without it none is shown.
    using ConversionSummary = std::function<int(const wxString& entityWord, const wxString& report,
                                                unsigned long total, unsigned long issues)>;
    static void S_SetConversionSummary(ConversionSummary summary);
    bool IsSamplesSupported() const { return m_support == kSampleSupport_Yes; }

    // The archive and its description.
    EResult Zip(CLocalFilePtr bundle, const FileSystem::CFolder& folder);
    EResult UnZip(CLocalFilePtr bundle, const FileSystem::CFolder& folder);
    EResult ExtractBundle(CLocalFilePtr bundle, FileSystem::CTempFolder& folder, unsigned* source, CFileTree** tree);
    wxString MetaData_GetName() const;
    bool MetaData_Write(const wxString& path, const CFileTree& tree, unsigned source);
    bool MetaData_Read(const wxString& path, CFileTree** tree, unsigned* source, unsigned* contentVersion);
    bool FileTree_Verify(const CFileTree& tree);
    int OnProgress(double percent) override;

    unsigned GetState() const { return m_state; }
    unsigned GetContentVersion() const { return m_contentVersion; }
    bool IsConverted() const { return m_isConverted; }
    const wxString& GetTempDir() const;
    IBundleRestore& GetRepairer() { return *m_repairer; }
    // The base partition, and the base files of the working tree or of the given one.
    unsigned GetBasePartition() const { return m_base.partition; }
    static unsigned S_GetBaseFileCnt(const CFileTree& tree);

    // The file manager's reports.
    void OnState(unsigned partition, EState state, const wxString& text) override;
    void OnCommandStarted(unsigned partition, ECommand command, const wxString& text) override;
    bool OnCommandProgress(unsigned partition, ECommand command, const SInfo& info) override;
    void OnCommandCompleted(const SCmdInfo& info) override;
    void OnPartitionState(unsigned, ICallback::EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}
    void OnReady() override;
    void OnBusy() override {}
    void OnClose() override {}
    void OnError(const wxString& text) override;

    void Restore_OnText(const wxString& text) override;
    void Restore_OnProgress(unsigned percent) override;

private:
    void Reset();
    void OnError(const wxString& title, const wxString& message);
    void OnError();
    void OnCommandError(const wxString& title);
    void OnDone(const wxString& text);
    void EndQuietly(const wxString& status);
    void Started();
    // Reports the end once per start.
    void Completed();
    void Status(const wxString& text) { m_owner.Feature_SetStatusLabel(this, text); }
    void CancelEnable(bool enable) { m_owner.Feature_CancelEnable(this, enable); }
    int Progress(double percent);
    int Ask(const wxString& text, const wxString& title, long style);
    // Whether the feature must stop after a modal call: it closes, or it ended meanwhile.
    bool Stopped() const { return IsClosing() || m_state == 0; }
    const Product::SPartition& ModelPartition(unsigned partition) const;

    // Upload.
    void OnGetDependencyCompleted(const SFileSpec& address);
    void OnPostDependency();
    void EnqueueUploads();
    void PreUpload();
    EResult EnqueueUpload(const std::vector<CFile*>& nodes);
    wxString GetRelPath(const SFileSpec& spec) const;
    bool IsUploadSizeOk(const CFileTree& tree, wxString& message);
    void OnUploadCompleted(const SFileSpec& address, const wxString& path);
    void FinishUpload();

    // Download.
    bool BuildDeleteList(unsigned bank, std::vector<SFileSpec>& list);
    bool UserConfirmDelete(unsigned bank, size_t deleteCnt, size_t suggestedCnt);
    EResult EnqueueDownloads(unsigned bank, CLocalFileCollection& downloaded, bool onlyPrograms);
    bool Sort(std::vector<CFile*>& baseFiles);
    EResult GetDownloadInfoRecursive_(CFile& node, unsigned bank, std::vector<SDownload>& plan, bool onlyPrograms);
    EResult GetDownloadInfo(const wxString& path, unsigned bank, SDownload& out);
    void OnDownloadCompleted(const wxString& path, const SFileSpec& address);
    void EnqueueSetDependencies();
    void EnqueueSetDependencies_Location();
    void ShowConversionResult(const wxString& entityWord);

    ESampleSupport m_support;
    std::unique_ptr<CFileTree> m_tree;
    std::unique_ptr<CFileTree> m_existing;
    bool m_update = false;
    unsigned m_sourceBank = 0xFFFFFFFF;
    SFileSpec m_base;
    bool m_replaceBank = false;
    std::vector<SFileSpec> m_focus;
    unsigned m_contentVersion = 0xFFFFFFFF;
    bool m_nested = false;
    std::vector<SDepMissing> m_missing;
    EDirection m_direction = kDirection_Upload;
    CLocalFilePtr m_bundleFile;
    wxString m_desc;
    unsigned m_pendingQueries = 0;
    unsigned m_pendingTransfers = 0;
    unsigned m_state = 0;
    std::atomic<bool> m_active{false};
    // Completions that arrive while a question is open are counted; packing waits for the answer.
    bool m_asking = false;
    // The connection reported the end of the uploads' request.
    bool m_queueDone = false;
    bool m_started = false;
    std::unique_ptr<FileSystem::CTempFolder> m_temp;
    std::unique_ptr<IBundleRestore> m_repairer;
    std::map<unsigned, std::set<wxString>> m_missingSounds;
    bool m_isConverted = false;
    unsigned m_conversionCount = 0;
    unsigned m_issueCount = 0;
};
}  // namespace Brusk::FileManager::Feature
