/*
 * Runs a list of source files through CTranscode one at a time and reports to one listener as if
 * they were a single job. TranscodeAsync plans the output paths before StartFile begins the first
 * file; later files are started from HandleTranscodeCompleted, which m_delayed runs after a
 * completion. m_index selects from both m_sources and m_outputs, so the two lists must keep the
 * same order. A file that fails ends the queue.
 */
#include "External/Brusk/Transcode/TranscodeMulti.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileType.h"

#include <wx/filename.h>

#include <cmath>

namespace Brusk::Transcode
{
CTranscodeMulti::CTranscodeMulti(ITranscode& listener, const STranscodeInfo& job, const wxArrayString& sources, EOutput output)
    : m_listener(listener), m_job(job), m_output(output), m_sources(sources),
      m_tempFolder(std::make_unique<Brusk::FileSystem::CTempFolder>(Brusk::FileSystem::CTempFolder::kLifeSpan_App))
{
    m_delayed.Bind<CTranscodeMulti, &CTranscodeMulti::HandleTranscodeCompleted>(this);
}

CTranscodeMulti::~CTranscodeMulti()
{
    // Stopped first, so that a completion still waiting cannot run HandleTranscodeCompleted on a
    // half-destroyed object.
    m_delayed.Stop();
    m_tempFolder.reset();
    m_current.reset();
}

wxString CTranscodeMulti::GetErrorText(EResult result) const
{
    // The transcoder holds the detail of its own failure. It is kept after a failed file and
    // dropped after a successful one, when only the generic text is left.
    if (m_current)
        return m_current->GetErrorText(result);
    return CTranscode::S_GetErrorText(result, wxS("Unknown"));
}

bool CTranscodeMulti::PlanOutput(const wxString& source, const wxString& ext)
{
    const wxFileName name(source);
    const wxString sep = wxFileName::GetPathSeparator();
    wxString folder;
    if (m_output == kOutput_TempFolder)
        folder = m_tempFolder->GetDir();
    else
    {
        folder = name.GetPath(wxPATH_GET_VOLUME) + sep + ext;
        if (!Brusk::FileSystem::Fix_CreateDir(folder))
        {
            OnTranscodeError(kResult_FileError, wxS("Unable to create folder '") + folder + wxS("'"));
            return false;
        }
    }
    const wxString file = name.GetName() + wxS(".") + ext;
    wxString path = folder + sep + file;
    // Two sources of one name (from different folders, or differing only in
    // their extension) would otherwise write the same output, the second
    // overwriting the first: a later one goes into a numbered subfolder, so
    // its file keeps its name.
    for (unsigned n = 2; m_outputs.Index(path, false) != wxNOT_FOUND; ++n)
    {
        // With outputs in one folder, a/kick.wav and b/kick.wav become kick and 2/kick, and a
        // third goes to 3/kick. The lookup ignores case, so Kick and kick also count as the same
        // name.
        const wxString sub = folder + sep + wxString::Format("%u", n);
        if (!Brusk::FileSystem::Fix_CreateDir(sub))
        {
            OnTranscodeError(kResult_FileError, wxS("Unable to create folder '") + sub + wxS("'"));
            return false;
        }
        path = sub + sep + file;
    }
    m_outputs.Add(path);
    return true;
}

CTranscodeMulti::EResult CTranscodeMulti::TranscodeAsync()
{
    if (m_busy)
        return kResult_Busy;

    const auto format = m_job.target.format;
    const Brusk::FileSystem::CFileExtension& extension = format == 1 || format == 2 ? Brusk::FileSystem::FileExtension_kTSMP
                                                         : format == 4             ? Brusk::FileSystem::FileExtension_kTSMP4
                                                                                   : Brusk::FileSystem::FileExtension_kTSMP3;
    const wxString ext = extension.GetString();
    m_outputs.Clear();
    for (const wxString& source : m_sources)
        if (!PlanOutput(source, ext))
            return kResult_FileError;
    return StartFile();
}

CTranscodeMulti::EResult CTranscodeMulti::StartFile()
{
    // An empty source list ends here, with m_busy still unset.
    if (m_index >= m_sources.size())
        return kResult_FileError;
    STranscodeAttributesFile job;
    job.info = m_job.info;
    job.target = m_job.target;
    job.sourcePath = m_sources[m_index];
    job.targetPath = m_outputs[m_index];
    m_current = std::make_unique<CTranscode>(job, *this);
    const EResult r = m_current->TranscodeAsync();
    // The completion may already have arrived inside the call above. Because it is only handled
    // later through m_delayed, it clears the flag after this line has set it.
    if (r == kResult_Success)
        m_busy = true;
    return r;
}

void CTranscodeMulti::OnTranscodeCompleted(EResult result, const SDetails& details)
{
    // Handled once the transcoder's callback has returned: the transcoder is
    // deleted there.
    m_lastResult = result;
    m_lastDetails = details;
    m_delayed.StartOnce(1);
}

void CTranscodeMulti::HandleTranscodeCompleted()
{
    m_busy = false;
    if (m_lastResult != kResult_Success)
    {
        OnDone(m_lastResult, m_lastDetails);
        return;
    }
    // Must come before the increment, since the percentage is placed by m_index.
    OnTranscodeProgress(100);
    ++m_index;
    m_current.reset();
    if (m_index >= m_sources.size())
    {
        OnDone(kResult_Success, m_lastDetails);
        return;
    }
    // A file that cannot start sends no completion, so its result is reported here; otherwise the
    // listener would wait for an end that never comes.
    const EResult r = StartFile();
    if (r != kResult_Success)
        OnDone(r, m_lastDetails);
}

void CTranscodeMulti::OnTranscodeProgress(unsigned percent)
{
    const unsigned n = unsigned(m_sources.size());
    if (n == 0)
        return;
    const float share = 100.0f / float(n);
    // Start of this file's share of the whole. With four files, the second at 50 percent gives 25
    // * 50 / 100 + 25 = 37.5, reported as 37.
    const double before = std::trunc(double(m_index) * 100.0 / double(n));
    m_listener.OnTranscodeProgress(unsigned(std::trunc(double(share) * double(percent) / 100.0 + before)));
}

void CTranscodeMulti::OnTranscodeError(EResult result, const wxString& text)
{
    m_listener.OnTranscodeError(result, text);
}

void CTranscodeMulti::OnDone(EResult result, const SDetails& details)
{
    m_listener.OnTranscodeCompleted(result, details);
}

// Lists the base names with the current one marked: a/kick.wav and b/snare.wav with current 1 give
// "kick, ==snare==". An index past the end marks nothing.
wxString TraceQueue(const wxArrayString& files, unsigned current)
{
    wxString out;
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (i)
            out += wxS(", ");
        const wxString name = wxFileName(files[i]).GetName();
        out += i == current ? wxS("==") + name + wxS("==") : name;
    }
    return out;
}
}  // namespace Brusk::Transcode
