/*
 * Sorts dropped samples into those the product takes as they are and those that need converting,
 * and runs the conversions one after another. OnFilesDropped splits and asks, Enqueue appends a
 * run to m_runs, and StartFront gives the front run a transcoder of its own and starts it. On
 * completion OnTranscodeCompleted takes the run off the queue, tells the listener and has the next
 * one started. Two functions at the end judge a url by its extension alone, so they work before
 * the file is there.
 */
#include "External/Brusk/FileManager/Repair/TranscodeHelper.h"

#include "External/Brusk/Application/Application.h"
#include "External/Brusk/Delegate/Delayed.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Transcode/TranscodeMulti.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace Brusk::FileManager::Util
{
namespace
{
using Brusk::FileSystem::CFileExtension;

// A result of 0 from GetSupported means accepted. Without a partition of that name the answer is
// false.
bool SampLibAccepts(const wxChar* ext)
{
    const Product::SPartition* sampLib = Product::Get()->GetPartitionByName(wxS("Samp Lib"));
    return sampLib && sampLib->m_fileSpecs.GetSupported(CFileExtension(ext)) == 0;
}

wxString ExtensionOf(const wxString& url)
{
    return url.AfterLast('.');
}
}  // namespace

CTranscodeHelper::CTranscodeHelper(ITranscodeHelper& listener)
    : m_listener(listener), m_reaper(std::make_unique<Brusk::Delegate::CDelayed<void()>>())
{
    m_reaper->Bind<CTranscodeHelper, &CTranscodeHelper::DeleteFinished>(this);
}

CTranscodeHelper::~CTranscodeHelper()
{
    m_reaper->Stop();
}

int32_t CTranscodeHelper::S_GetApplicationCode(const wxString& appName)
{
    if (appName == wxS("Korvalo"))
        return 3;
    if (appName == wxS("Tavlo Clipforge"))
        return 2;
    if (appName == wxS("Tavlo Clipshift"))
        return 1;
    return 4;
}

Brusk::Transcode::STranscodeInfo CTranscodeHelper::S_GetTarget()
{
    using namespace Pellix::TavloSmp;
    Brusk::Transcode::STranscodeInfo job;
    const CApplication* app = CApplication::S_Get();
    job.info.app = S_GetApplicationCode(app ? app->GetName() : wxString());
    job.info.build = app ? int(app->GetBuild()) : 0;
    // Format 3 is chosen only when tsmp3 is accepted and tsmp4 is not; a product that takes both,
    // or neither, gets format 4.
    const bool gen3Only = !SampLibAccepts(wxS("tsmp4")) && SampLibAccepts(wxS("tsmp3"));
    job.target = gen3Only ? Brusk::Codec::SCodec{kFormat_3, kSubFormat_Normal, kMetric_Sharc, 12}
                          : Brusk::Codec::SCodec{kFormat_4, kSubFormat_Normal, kMetric_Sharc, 5};
    return job;
}

// The wording follows the counts: one sample to convert is named, 5 out of 5 dropped give "these 5
// samples", and 3 out of 5 give "3 of the samples".
wxString CTranscodeHelper::S_GetQuestion(const wxString& modelName, const CLocalFileCollection& toConvert,
                                         unsigned droppedCount, const wxString& extension)
{
    wxString text = modelName + wxS(" does not support samples in .") + extension + wxS(" format.\n\n");
    if (toConvert.GetCnt() == 1)
        text += wxS("Do you want to convert \"") + toConvert.Get(0)->GetName() + wxS("\"");
    else if (toConvert.GetCnt() == droppedCount)
        text += wxString::Format(wxS("Do you want to convert these %d samples"), int(toConvert.GetCnt()));
    else
        text += wxString::Format(wxS("Do you want to convert %d of the samples"), int(toConvert.GetCnt()));
    return text + wxS(" to the supported format before download?");
}

// In a mixed drop the files that need no conversion travel with the run and reach the listener
// together with the converted ones. With none to convert, no run is made and the caller goes on
// with its own list.
int CTranscodeHelper::OnFilesDropped(const CLocalFileCollection& files, EMode mode)
{
    CLocalFileCollection toConvert;
    CLocalFileCollection passing;
    wxString extension;
    const Product::CProductBase* model = Product::Get();
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        const CLocalFilePtr& file = *it;
        if (model->IsTranscode(*file))
        {
            toConvert.Add(file);
            extension = file->GetExtension().GetString();
        }
        else if (!passing.Contains(file))
            passing.Add(file);
    }
    if (toConvert.GetCnt() == 0)
        return kDrop_NothingToConvert;

    if (mode == kMode_Ask)
    {
        wxMessageDialog question(nullptr, S_GetQuestion(model->GetName(), toConvert, files.GetCnt(), extension),
                                 wxS("Sample Conversion Required"), wxYES_NO);
        if (question.ShowModal() == wxID_NO)
            return kDrop_Declined;
    }
    return Enqueue(toConvert, passing) ? kDrop_Started : kDrop_NotStarted;
}

bool CTranscodeHelper::TranscodeAsync(CLocalFileCollection files)
{
    return Enqueue(std::move(files), CLocalFileCollection());
}

// False means that this run failed to start and is gone from the queue, without a
// TranscodeHelper_OnDone. True holds for a waiting run too, whose success or failure comes through
// that call later.
bool CTranscodeHelper::Enqueue(CLocalFileCollection sources, CLocalFileCollection passing)
{
    m_runs.push_back(SRun{nullptr, std::move(sources), std::move(passing)});
    if (m_runs.size() > 1)
        return true;
    return StartFront();
}

bool CTranscodeHelper::StartFront()
{
    SRun& run = m_runs.front();
    wxArrayString paths;
    run.sources.GetFileNames(paths);
    m_listener.TranscodeHelper_OnText(paths.size() < 2 ? wxS("Converting sample...") : wxS("Converting samples..."));
    run.transcoder = std::make_unique<Brusk::Transcode::CTranscodeMulti>(
        *this, S_GetTarget(), paths, Brusk::Transcode::CTranscodeMulti::kOutput_TempFolder);
    const EResult result = run.transcoder->TranscodeAsync();
    if (result == kResult_Success)
        return true;
    // Never started, so none of its planned outputs exists.
    m_errorText = run.transcoder->GetErrorText(result);
    m_listener.TranscodeHelper_OnText(m_errorText);
    // Destroys the transcoder and leaves run dangling, so the error text had to be fetched before.
    m_runs.pop_front();
    return false;
}

void CTranscodeHelper::StartNextQueued()
{
    while (!m_runs.empty() && !StartFront())
    {
        // A waiting run was promised a completion when it was asked for.
        m_results = CLocalFileCollection();
        m_listener.TranscodeHelper_OnDone(ITranscodeHelper::kTranscode_Failed, m_results);
    }
}

void CTranscodeHelper::OnTranscodeCompleted(EResult result, const Brusk::Transcode::SDetails&)
{
    // A completion counts only for a front run that was started and whose transcoder is no longer
    // busy.
    if (m_runs.empty() || !m_runs.front().transcoder || m_runs.front().transcoder->IsBusy())
        return;
    // Off the queue before the listener hears of it, so that a run requested from inside the
    // callback can start at once when nothing else waits.
    SRun run = std::move(m_runs.front());
    m_runs.pop_front();
    m_results = run.results;
    if (result != kResult_Success)
        m_errorText = run.transcoder->GetErrorText(result);
    else
        for (const wxString& output : run.transcoder->GetOutputFiles())
            m_results.Add(output);
    // The transcoder may still be inside the call that led here, so it is kept alive for now;
    // m_reaper has DeleteFinished destroy it after a short delay.
    m_finished.push_back(std::move(run.transcoder));
    m_reaper->StartOnce(1);

    if (result != kResult_Success)
    {
        m_listener.TranscodeHelper_OnText(wxS("Conversion failed"));
        m_listener.TranscodeHelper_OnDone(ITranscodeHelper::kTranscode_Failed, m_results);
    }
    else
    {
        m_errorText = wxS("Success");
        m_listener.TranscodeHelper_OnText(wxS("Conversion finished"));
        m_listener.TranscodeHelper_OnDone(ITranscodeHelper::kTranscode_Success, m_results);
    }
    // The listener may have asked for another run meanwhile; it waits behind any queued before it.
    if (!m_runs.empty() && !m_runs.front().transcoder)
        StartNextQueued();
}

void CTranscodeHelper::OnTranscodeProgress(unsigned int percent)
{
    m_listener.TranscodeHelper_OnProgress(percent);
}

void CTranscodeHelper::OnTranscodeError(EResult, const wxString& text)
{
    m_listener.TranscodeHelper_OnText(text);
}

void CTranscodeHelper::DeleteFinished()
{
    m_finished.clear();
}

// A tsmp3 url needs conversion when the product takes tsmp4 but not tsmp3. If tsmp3 is accepted
// the answer is false, as it is for other extensions, tsmp4 among them.
bool NeedsTranscodeByURL(const wxString& url)
{
    const wxString ext = ExtensionOf(url);
    const bool gen3 = ext.Contains(wxS("tsmp3"));
    if (gen3 && SampLibAccepts(wxS("tsmp3")))
        return false;
    if (ext.Contains(wxS("tsmp4")) && SampLibAccepts(wxS("tsmp4")))
        return false;
    return gen3 && SampLibAccepts(wxS("tsmp4"));
}

// Adds one percent for a url that needs conversion: 100000 bytes become 101000. Other sizes come
// back unchanged.
int64_t ApproximateTranscodedSize(const wxString& url, int64_t size)
{
    if (NeedsTranscodeByURL(url))
        return int64_t(double(size) * 1.01);
    return size;
}
}  // namespace Brusk::FileManager::Util
