#pragma once

// A queue of sample files transcoded one after another into the target
// generation, with the outputs named and placed, progress per finished file
// and one final result.

#include "External/Brusk/Delegate/Delayed.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Transcode/Transcode.h"

#include <wx/arrstr.h>

#include <memory>

namespace Brusk::Transcode
{
class CTranscodeMulti : public ITranscode
{
public:
    enum EOutput : int32_t
    {
        // All outputs in one temporary folder of the queue, kept until the program ends.
        kOutput_TempFolder = 0,
        // Each output in a folder named after the target extension beside its source.
        kOutput_BesideSource = 1,
    };

    CTranscodeMulti(ITranscode& listener, const STranscodeInfo& job, const wxArrayString& sources, EOutput output);
    ~CTranscodeMulti();
    CTranscodeMulti(const CTranscodeMulti&) = delete;
    CTranscodeMulti& operator=(const CTranscodeMulti&) = delete;

    // Plans every output and starts the first file: 0 when it runs, 4 while
    // a file is running, 1 when an output folder could not be made, 2 when
    // the first file could not be decoded.
    EResult TranscodeAsync();
    // One output path per source, in source order, as planned.
    const wxArrayString& GetOutputFiles() const { return m_outputs; }
    // The text of the result the queue has just given.
    wxString GetErrorText(EResult result) const;
    bool IsBusy() const { return m_busy; }

    void OnTranscodeCompleted(EResult result, const SDetails& details) override;
    void OnTranscodeProgress(unsigned percent) override;
    void OnTranscodeError(EResult result, const wxString& text) override;
    void OnDone(EResult result, const SDetails& details);

private:
    void HandleTranscodeCompleted();
    EResult StartFile();
    // Appends the output path of one source; false, and reported to the
    // listener, when its folder could not be made.
    bool PlanOutput(const wxString& source, const wxString& ext);

    Brusk::Delegate::CDelayed<void()> m_delayed;
    EResult m_lastResult = kResult_Success;
    SDetails m_lastDetails;
    ITranscode& m_listener;
    STranscodeInfo m_job;
    EOutput m_output;
    std::unique_ptr<CTranscode> m_current;
    wxArrayString m_sources;
    wxArrayString m_outputs;
    unsigned m_index = 0;
    std::unique_ptr<Brusk::FileSystem::CTempFolder> m_tempFolder;
    bool m_busy = false;
};

// One line picturing a queue: the files' names, the current one framed by "==".
wxString TraceQueue(const wxArrayString& files, unsigned current);
}  // namespace Brusk::Transcode
