/*
 * Shows the Sound Library's download log in a list and keeps it current by polling. UpdateList
 * reads the whole log, rewrites the rows and, while the panel is on screen, starts a one-shot
 * timer whose expiry calls it again. Hiding the panel therefore ends the chain at the next tick,
 * and a show event starts it anew. DownloadRowTexts turns one log entry into its column texts
 * without needing a window.
 */
#include "External/Brusk/DownloadStatusPanel/DownloadStatusPanel.h"

#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

namespace Brusk::FileManager::View
{
using SoundLibrary::SoundTaskData;
using SoundLibrary::SoundTaskStatus;
using Widget::CCoord;
using Widget::CSize;

namespace
{
// Any status not listed, including an unknown number, counts as finished. The result decides both
// the bold font and whether the clear button is enabled.
bool IsActiveDownloadStatus(SoundTaskStatus status)
{
    switch (status)
    {
    case SoundLibrary::kWaitingForDownload:
    case SoundLibrary::kDownloading:
    case SoundLibrary::kQueued:
    case SoundLibrary::kErasing:
    case SoundLibrary::kTransferToInstrument:
        return true;
    default:
        return false;
    }
}

// 1049600 (1025 x 1024), not 1048576, is where megabytes begin.
wxString DownloadSizeText(int64_t value)
{
    if (value < 0)
        return "???";
    if (value <= 1024)
        return wxString::Format("%ld %s", long(value), "B");
    // The shifts round down: 1025 gives "1 kB" and 1049599 still gives "1024 kB".
    if (value < 1049600)
        return wxString::Format("%ld %s", long(value >> 10), "kB");
    return wxString::Format("%ld %s", long(value >> 20), "MB");
}
}  // namespace

SDownloadRowTexts DownloadRowTexts(const SoundTaskData& entry)
{
    SDownloadRowTexts row;
    row.active = IsActiveDownloadStatus(entry.status);
    row.columns[0] = entry.name;
    row.columns[1] = SoundLibrary::SoundTaskStatusToString(entry.status);
    // The check for a size above 0 keeps the division from dividing by zero. The cast cuts the
    // fraction off, so 999 of 1000 shows 99% and 100% appears only when everything has been
    // transferred.
    if ((entry.status == SoundLibrary::kDownloading || entry.status == SoundLibrary::kTransferToInstrument) &&
        entry.size > 0)
        row.columns[1] += wxString::Format(" (%d%%)", int(double(entry.transferred) * 100.0 / double(entry.size)));
    row.columns[2] = DownloadSizeText(entry.size >= 0 ? entry.size : entry.transferred);
    row.columns[3] = entry.category;
    row.columns[4] = entry.type.Left(1).Upper() + entry.type.Mid(1).Lower();
    return row;
}

// The id 0 here has to match the one given to m_refreshTimer in the constructor, or its ticks
// would not arrive.
wxBEGIN_EVENT_TABLE(CDownloadStatusPanel, wxPanel)
    EVT_TIMER(0, CDownloadStatusPanel::OnRefreshListTimer)
wxEND_EVENT_TABLE()

CDownloadStatusPanel::CDownloadStatusPanel(wxWindow* parent, SoundLibrary::CSoundLibrary* soundLibrary, int id,
                                           const wxPoint& pos, const wxSize& size, long style)
    : m_soundLibrary(soundLibrary), m_refreshTimer(this, 0)
{
    Create(parent, id, pos, size, style, "CDownloadStatusPanel");
}

bool CDownloadStatusPanel::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                                  const wxString& name)
{
    wxPanel::Create(parent, id, pos, size, style, name);

    auto* title = new wxStaticText(this, wxID_ANY, "Downloads");
    title->SetFont(title->GetFont().Scaled(1.2f).Bold());
    title->SetMinSize(CSize(-1, 20));
    m_clearButton = new wxButton(this, wxID_ANY, "Clear Finished");
    m_clearButton->Bind(wxEVT_BUTTON, &CDownloadStatusPanel::OnClearButton, this);
    m_list = new wxListCtrl(this, kListId, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(title);
    header->AddStretchSpacer(1);
    header->Add(m_clearButton);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(header, 0, wxEXPAND);
    column->AddSpacer(CCoord(10));
    column->Add(m_list, 1, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(column, 1, wxEXPAND);
    SetSizer(sizer);

    // A child hears nothing when a parent is shown, so every window up to the
    // frame is watched: the refresh resumes when the panel comes on screen.
    for (wxWindow* window = this; window; window = window->IsTopLevel() ? nullptr : window->GetParent())
        window->Bind(wxEVT_SHOW, &CDownloadStatusPanel::OnShowChanged, this);

    // The columns must exist before UpdateList writes texts into them.
    SetupHeader();
    UpdateList();
    return true;
}

void CDownloadStatusPanel::SetupHeader()
{
    struct SColumn
    {
        const char* title;
        int width;
        wxListColumnFormat format;
    };
    static const SColumn s_downloadColumns[] = {
        {"Name", 200, wxLIST_FORMAT_LEFT},  {"Status", 150, wxLIST_FORMAT_LEFT},
        {"Size", 75, wxLIST_FORMAT_RIGHT},  {"Category", 100, wxLIST_FORMAT_LEFT},
        {"Type", 100, wxLIST_FORMAT_LEFT},
    };
    long index = 0;
    for (const SColumn& column : s_downloadColumns)
        m_list->InsertColumn(index++, column.title, column.format, CCoord(column.width));
}

void CDownloadStatusPanel::UpdateList()
{
    std::vector<SoundTaskData> log;
    m_soundLibrary->GetDownloadLog(log);
    const long rows = m_list->GetItemCount();
    bool anyFinished = false;
    long i = 0;
    // The log is walked from its end, so its last entry lands in row 0. Existing rows are
    // rewritten in place, and a row is inserted only when the log has more entries than the list.
    for (auto entry = log.rbegin(); entry != log.rend(); ++entry, ++i)
    {
        if (i >= rows)
            m_list->InsertItem(i, wxString());
        const SDownloadRowTexts texts = DownloadRowTexts(*entry);
        anyFinished = anyFinished || !texts.active;
        // A row that was never given a font returns an invalid one, and the list's own font is
        // then the base for the weight.
        wxFont font = m_list->GetItemFont(i);
        if (!font.IsOk())
            font = m_list->GetFont();
        font.SetWeight(texts.active ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
        m_list->SetItemFont(i, font);
        for (int column = 0; column < 5; ++column)
            m_list->SetItem(i, column, texts.columns[column]);
    }
    m_clearButton->Enable(anyFinished);
    // While the panel is off screen nothing reads the log; being shown starts it again.
    if (IsShownOnScreen())
        m_refreshTimer.StartOnce(kRefreshMs);
}

void CDownloadStatusPanel::ClearFinishedItems()
{
    m_soundLibrary->ClearDownloadLog(SoundLibrary::kClearFinished);
    // UpdateList removes no rows, so the list is emptied before the shorter log is shown. ClearAll
    // drops the columns as well, which is why SetupHeader runs again.
    m_list->ClearAll();
    SetupHeader();
    UpdateList();
}

void CDownloadStatusPanel::OnShowChanged(wxShowEvent& event)
{
    // Skipping lets the other handlers of the watched window see the event too.
    event.Skip();
    // The windows below the one shown count as shown only once its handlers ran.
    CallAfter([this] {
        // One change of visibility can lead here more than once. A running timer means that an
        // update is already due, so nothing is read twice.
        if (IsShownOnScreen() && !m_refreshTimer.IsRunning())
            UpdateList();
    });
}
}  // namespace Brusk::FileManager::View
