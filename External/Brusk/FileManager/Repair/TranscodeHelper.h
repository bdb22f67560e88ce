#pragma once

// The conversion step before sample files go to the instrument: files of a
// generation the connected model does not take are re-encoded into one it
// takes, and the converted files are handed back beside the ones that pass.

#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Repair/Listeners.h"
#include "External/Brusk/Transcode/Transcode.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Brusk::Delegate
{
template <class Signature>
class CDelayed;
}
namespace Brusk::Transcode
{
class CTranscodeMulti;
}

namespace Brusk::FileManager::Util
{
// GUI thread only. Runs never overlap: the codec handles one file at a time
// process-wide, so a run asked for while another is under way waits for it.
class CTranscodeHelper : public Brusk::Transcode::ITranscode
{
public:
    enum EMode : int32_t
    {
        kMode_Ask = 0,
        kMode_NoAsk = 1,
    };
    enum EDropResult : int
    {
        kDrop_NothingToConvert = 1,
        kDrop_Started = 2,
        kDrop_Declined = 3,
        kDrop_NotStarted = 4,
    };

    explicit CTranscodeHelper(ITranscodeHelper& listener);
    virtual ~CTranscodeHelper();
    CTranscodeHelper(const CTranscodeHelper&) = delete;
    CTranscodeHelper& operator=(const CTranscodeHelper&) = delete;

    // One of EDropResult. With 2, exactly one TranscodeHelper_OnDone follows.
    int OnFilesDropped(const CLocalFileCollection& files, EMode mode);
    // True when the run is under way or waits for the one before it.
    bool TranscodeAsync(CLocalFileCollection files);
    wxString GetErrorText() const { return m_errorText; }
    bool IsBusy() const { return !m_runs.empty(); }

    void OnTranscodeCompleted(EResult result, const Brusk::Transcode::SDetails& details) override;
    void OnTranscodeProgress(unsigned int percent) override;
    void OnTranscodeError(EResult result, const wxString& text) override;

    // The code that marks files made by this application, by its name.
    static int32_t S_GetApplicationCode(const wxString& appName);
    // The generation the connected model's sample partition takes.
    static Brusk::Transcode::STranscodeInfo S_GetTarget();
    // The question asked before converting; sorted: the files of the drop that need converting.
    static wxString S_GetQuestion(const wxString& modelName, const CLocalFileCollection& toConvert,
                                  unsigned droppedCount, const wxString& extension);

private:
    struct SRun
    {
        std::unique_ptr<Brusk::Transcode::CTranscodeMulti> transcoder;  // null until started
        CLocalFileCollection sources;
        CLocalFileCollection results;
    };

    bool Enqueue(CLocalFileCollection sources, CLocalFileCollection passing);
    // Starts the front run; false (and the run dropped) when it could not start.
    bool StartFront();
    void StartNextQueued();
    void DeleteFinished();

    ITranscodeHelper& m_listener;
    std::deque<SRun> m_runs;  // the front one runs, the others wait
    // A finished transcoder is deleted on a later turn: its completion is
    // reported from inside its own timer.
    std::vector<std::unique_ptr<Brusk::Transcode::CTranscodeMulti>> m_finished;
    std::unique_ptr<Brusk::Delegate::CDelayed<void()>> m_reaper;
    CLocalFileCollection m_results;  // of the last run that ended
    wxString m_errorText;
};

// Whether a sample file of that name or address must be converted for the
// connected model: only a "tsmp3" file for a partition that takes "tsmp4" only.
bool NeedsTranscodeByURL(const wxString& url);
// The expected byte size after conversion.
int64_t ApproximateTranscodedSize(const wxString& url, int64_t size);
}  // namespace Brusk::FileManager::Util
