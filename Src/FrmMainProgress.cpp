// The main window's status bar, shared progress bar, time-left text, Cancel
// button and error boxes, as the connection, the converter and the Sound
// Library (from its worker thread) report to it.
#include "Src/FrmMain.h"

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "Src/ProgressBar.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>

#include <cmath>
#include <iterator>
#include <utility>

// Merges transfer progress and sound library progress into one bar, and writes the status fields
// without needless repainting. OnProgress updates the bar directly. OnSoundLibraryProgress and
// SetStatusText may be called from a worker thread, so they queue an event whose handler does the
// drawing on the GUI thread. The library's percentage and weight and the Cancel button's state are
// guarded by m_progressMutex. When the combined value reaches 100, UpdateProgressBar resets the
// percentages and tells the library; a cancel takes the same path by setting both sides to 100.
wxDEFINE_EVENT(EVT_STATUSBAR_UPDATE, wxCommandEvent);
wxDEFINE_EVENT(EVT_PROGRESSBAR_UPDATE, wxCommandEvent);

namespace
{
CFrmMain::FClock s_clock;
// The time-left text's last renewal on that clock; one pace for all transfers.
long long s_lastUpdate = 0;

long long Now()
{
    if (s_clock)
        return s_clock();
    static wxStopWatch s_watch;
    return s_watch.TimeInMicro().GetValue() / 1000;
}

// The count goes up from 31 leftover seconds: 90 seconds give "About 1 minute", 91 give "About 2
// minutes".
wxString TimeLeftText(double secondsLeft)
{
    if (secondsLeft <= 60.0)
        return "Less than one minute";
    const long long whole = (long long)secondsLeft;
    const long long minutes = whole / 60 + (whole % 60 >= 31 ? 1 : 0);
    return wxString::Format("About %lld minute%s", minutes, minutes >= 2 ? "s" : "");
}
}  // namespace

// The last renewal is reset too, because a new clock may start far below the old one and would
// hold the text back. An empty clock brings the stopwatch back.
void CFrmMain::S_SetClockForTests(FClock clock)
{
    s_clock = std::move(clock);
    s_lastUpdate = 0;
}

wxString prettySizeRoundUpString(long long bytes)
{
    // The division drops the remainder and the final + 1 rounds up: 1500 bytes give "2 kB", and
    // 5000000 bytes give 4882, then 4, then "5 MB". Zero bytes read "1 kB".
    long long n = bytes / 1024;
    const char* unit = "kB";
    if (bytes >= 1024000)
    {
        unit = "MB";
        n /= 1000;
        if (n >= 1001)
        {
            unit = "GB";
            n /= 1000;
        }
    }
    return wxString::Format("%lld %s", n + 1, unit);
}

void CFrmMain::SetStatusLabel(const wxString& text, int field)
{
    // The bar paints a changed field at once: an unchanged text costs nothing.
    if (wxStatusBar* bar = GetStatusBar();
        bar && field >= 0 && field < bar->GetFieldsCount() && bar->GetStatusText(field) != text)
    {
        bar->SetStatusText(text, field);
        FitStatusFields(field);
    }
}

void CFrmMain::FitStatusFields(int changed)
{
    // The fields share the width as 6:4:3:3:5; a text longer than its share
    // takes what it needs and the others share the rest in the same ratios.
    static constexpr int kShares[] = {6, 4, 3, 3, 5};
    static constexpr int kFieldCnt = int(std::size(kShares));
    wxStatusBar* bar = GetStatusBar();
    if (!bar || bar->GetFieldsCount() != kFieldCnt)
        return;
    // Measured widths are kept between calls, so a change in one field measures that field alone;
    // a negative argument measures all of them.
    int* needed = m_statusNeeded;
    for (int i = 0; i < kFieldCnt; ++i)
        if (changed < 0 || i == changed)
        {
            const wxString text = bar->GetStatusText(i);
            needed[i] = text.empty() ? 0 : bar->GetTextExtent(text + "MM").x;
        }
    int widths[kFieldCnt];
    for (int i = 0; i < kFieldCnt; ++i)
        widths[i] = -kShares[i];
    // Fixing one field shrinks the others' shares, so the test starts over. At 420 pixels the
    // first two fields get 120 and 80; if the second needs 120, the first drops to 300 * 6 / 17 =
    // 105. A fixed field is never reopened, so the loop ends.
    for (bool changed = true; changed;)
    {
        changed = false;
        int free = bar->GetClientSize().x, shares = 0;
        // A positive width is a fixed number of pixels, a negative one a share of what is left.
        for (int i = 0; i < kFieldCnt; ++i)
            widths[i] > 0 ? free -= widths[i] : shares -= widths[i];
        for (int i = 0; i < kFieldCnt && shares > 0; ++i)
            if (widths[i] < 0 && needed[i] > free * -widths[i] / shares)
            {
                widths[i] = needed[i];
                changed = true;
                break;
            }
    }
    bool same = true;
    for (int i = 0; i < kFieldCnt; ++i)
        same = same && bar->GetStatusWidth(i) == widths[i];
    if (!same)
        bar->SetStatusWidths(kFieldCnt, widths);
}

void CFrmMain::OnErrorDialog(const wxString& message, const wxString& title)
{
    if (message.empty() || title.empty())
        return;
    wxMessageDialog(this, message, title, wxOK | wxICON_ERROR | wxCENTRE).ShowModal();
}

// Also forgets an earlier cancel, so that the next OnProgress does not stop a new transfer.
void CFrmMain::OnCancelEnable(bool enable)
{
    std::lock_guard lock(m_progressMutex);
    m_transferCancelled = false;
    m_cancel->Enable(enable);
}

bool CFrmMain::IsCancelEnabled() const
{
    std::lock_guard lock(m_progressMutex);
    return m_cancel->IsEnabled();
}

int CFrmMain::OnProgress(const SProgress& progress)
{
    if (progress.percent == 100.0)
        SetStatusLabel(wxString(), kTimeLeftField);
    // An estimate that is not a number of seconds writes nothing.
    else if (progress.hasTimeLeft && std::isfinite(progress.secondsLeft) && progress.secondsLeft >= 0)
    {
        const long long now = Now();
        // With the last renewal at 5000 ms, 6000 is still too early and 6001 renews the text.
        if (now > s_lastUpdate + 1000)
        {
            s_lastUpdate = now;
            wxString text = TimeLeftText(progress.secondsLeft);
            if (m_config.rate)
                text = wxString::Format("%s (%.1fKB/s)", text, progress.rateKBps);
            SetStatusLabel(text, kTimeLeftField);
        }
    }
    m_transferPercent = progress.percent;
    // Returning 1 reports the cancel to the caller, and the bar is left alone.
    if (m_transferCancelled)
        return 1;
    UpdateProgressBar();
    return 0;
}

void CFrmMain::UpdateProgressBar()
{
    double weight, library;
    {
        std::lock_guard lock(m_progressMutex);
        weight = m_libraryWeight;
        library = m_libraryPercent;
    }
    // A weight of 0.25 with the library at 40 and the transfer at 80 gives 10 + 60 = 70.
    const double value = weight * library + (1 - weight) * m_transferPercent;
    if (!(value > 0))
        return;
    m_progressBar->Set(value / 100);
    const bool complete = value >= 100;
    // Cache trimming stays off while work is under way and comes back on at completion.
    if (IsConnected())
        m_connection->GetFileCache().SetTrimEnabled(complete);
    {
        std::lock_guard lock(m_progressMutex);
        m_cancel->Enable(!complete);
        if (!complete)
            return;
        m_libraryWeight = 0;
        m_libraryPercent = 0;
        m_transferPercent = 0;
    }
    // Outside the lock: the library takes its own.
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->ProgressComplete();
}

void CFrmMain::OnSoundLibraryProgress(double percent, double weight)
{
    {
        std::lock_guard lock(m_progressMutex);
        m_libraryWeight = weight;
        // A report of 0 starts a new job and lifts an earlier cancel; until then, late reports of
        // the cancelled job are dropped.
        if (percent == 0)
            m_libraryCancelled = false;
        else if (m_libraryCancelled)
            return;
        m_libraryPercent = percent;
        // Reports of 10, 20 and 30 that arrive before the GUI thread gets to them share one event,
        // which then draws 30.
        if (std::exchange(m_barUpdateQueued, true))
            return;
    }
    wxCommandEvent* event = new wxCommandEvent(EVT_PROGRESSBAR_UPDATE, GetId());
    event->SetEventObject(this);
    GetEventHandler()->QueueEvent(event);
}

void CFrmMain::SetProgressBarOnUiThread(wxCommandEvent&)
{
    {
        std::lock_guard lock(m_progressMutex);
        // Cleared before the values are read, so that a report arriving meanwhile queues a fresh
        // event and is not lost.
        m_barUpdateQueued = false;
    }
    UpdateProgressBar();
}

void CFrmMain::SetStatusText(const wxString& text, int field)
{
    wxCommandEvent* event = new wxCommandEvent(EVT_STATUSBAR_UPDATE, GetId());
    event->SetEventObject(this);
    // Clone makes a separate copy, so the two threads share no string data.
    event->SetString(text.Clone());
    event->SetInt(field);
    GetEventHandler()->QueueEvent(event);
}

void CFrmMain::SetStatusTextOnUiThread(wxCommandEvent& event)
{
    SetStatusLabel(event.GetString(), event.GetInt());
}

void CFrmMain::OnButtonCancel(wxCommandEvent&)
{
    // The flags are set before the jobs are cancelled, so that reports arriving meanwhile are
    // already refused.
    m_transferCancelled = true;
    m_libraryCancelled = true;
    {
        std::lock_guard lock(m_progressMutex);
        m_cancel->Enable(false);
    }
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->CancelPendingJobs();
    {
        std::lock_guard lock(m_progressMutex);
        m_libraryPercent = 100;
    }
    m_transferPercent = 100;
    UpdateProgressBar();
}
