#pragma once

// Repair of sounds that programs miss: each sound is looked up in the Sound
// Library catalogue or the local file cache, room is made in its partition
// by deletions the user confirms, and the sound is sent to the instrument,
// fetched into the cache and converted first where needed.

#include "External/Brusk/FileManager/Feature/BundleUtil.h"
#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/Repair/TranscodeHelper.h"
#include "External/Brusk/TransferHelper/TransferHelper.h"

#include <wx/panel.h>

#include <memory>
#include <set>
#include <vector>

namespace Brusk::FileManager
{
class CPartition;
class ICommandEx;
}  // namespace Brusk::FileManager

namespace Brusk::FileManager::Util
{
// One program or preset with the suggested files it uses.
struct SReverseReference
{
    wxString name;
    SFileSpec spec;
    std::vector<const Protocol::FileTransfer::CFile*> files;
};

wxDECLARE_EVENT(EVT_RESTORE_DL_FINISHED, wxCommandEvent);

// GUI thread only, but for the download results. The panel base only serves as
// the event handler of finished downloads; it never gets a native window.
class CRestore : public ITranscodeHelper, public ITransferHelper, public wxPanel, public IRequiredSize
{
public:
    using SRepairFile = Util::SRepairFile;
    enum EResult : unsigned
    {
        kResult_Requested = 0,
        kResult_Failed = 2,
        kResult_DeleteDeclined = 3,
    };

    explicit CRestore(IRestore* owner);
    ~CRestore() override;

    void Hack_ConnectCommandEx(ICommandEx* command) { m_command = command; }
    // The helper that the Sound Library reports this repair's downloads to.
    CTransferHelper& Hack_TransferHelper() { return *m_transfer; }

    // Sizes in bytes, whole blocks of the partition; -1 when not known.
    int64_t GetAvailableSize(unsigned partition);
    int64_t GetUsedSize(unsigned partition);
    int64_t GetFileSizeOnProduct(unsigned partition, uint64_t size);
    int64_t GetRequiredSizeFromLocalFile(const wxString& path) override;
    int64_t GetRequiredSizeFromLibrary(const wxString& name, unsigned partition);
    int64_t GetRequiredSizeFromLibrary(const wxString& name) override;
    int64_t GetRequiredSizeFromLibrary(const std::set<wxString>& names, unsigned partition);

    CSuggestedFileList& GetSuggestedDeleteList() { return m_suggested; }
    void ClearSuggestedDeleteList() { m_suggested.Clear(); }
    void BuildSuggestedDeleteList(const CPartition& partition, const std::set<wxString>& keep);
    bool PopulateSuggestedDeleteList(const CPartition& partition, int64_t bytes);
    bool PopulateSuggestedDeleteList(const CPartition& partition,
                                     const std::set<const Protocol::FileTransfer::CFile*>& files, int64_t bytes);
    // The sounds the programs already use are never suggested. 2 when not connected, else 0.
    int CollectAutoDeleteFiles(const std::set<SFileSpec>& programs, const CPartition& partition, int64_t bytes);
    std::vector<SReverseReference> GetAffectedReferences() const;
    // 0 when the file manager took the deletions, else 2.
    int RequestDelete();
    // Checks the suggestions against the current images after a loop; those that no longer
    // match are dropped and named in the owner's text. False when any was dropped.
    bool RevalidateSuggestedDeleteList();
    // False once the instrument went away, also while its going waits for the outermost loop.
    bool StillConnected() const;

    // One of EResult.
    unsigned RestoreFiles(const std::set<SRepairFile>& files, const std::set<SFileSpec>& programs,
                          unsigned programPartition);
    bool RequestRepair(const wxString& url, const wxString& partitionName);
    bool RequestTransferOrTranscode(const wxString& url, SFileSpec target);

    void TranscodeHelper_OnDone(ITranscodeHelper::EResult result, const CLocalFileCollection& converted) override;
    void TranscodeHelper_OnText(const wxString& text) override;
    void TranscodeHelper_OnProgress(unsigned int value) override;
    void TransferHelper_OnDownloadResult(const wxString& url,
                                         SoundLibrary::ISoundLibraryListener::DownloadResult result) override;

private:
    void OnDownloadFinished(wxCommandEvent& event);
    // The box's parent: the top window, since this panel has no native window.
    static int ShowMessage(const wxString& text, const wxString& caption, long style);

    IRestore* m_owner;
    std::unique_ptr<CTranscodeHelper> m_transcode;
    ICommandEx* m_command = nullptr;
    std::unique_ptr<CTransferHelper> m_transfer;
    // The instrument the running conversion's files are meant for.
    Feature::SChosenTarget m_transcodeFor;
    CSuggestedFileList m_suggested;

    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::Util
