// The download status panel over a Sound Library whose log the test fills.
#include "External/Brusk/DownloadStatusPanel/DownloadStatusPanel.h"
#include "External/Brusk/SoundLibrary/tests/FramedFixture.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

namespace
{
using namespace Brusk::SoundLibrary;
using Brusk::FileManager::View::CDownloadStatusPanel;
using Brusk::FileManager::View::DownloadRowTexts;
using Brusk::FileManager::View::SDownloadRowTexts;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

// Builds the panel in a real frame and reads results back from the list control itself. Log may be
// called before Open, so that the entries are there when the list is first filled, or after it, in
// which case they appear with a later refresh that Shows waits for.
class CDownloadPanel : public SoundLibraryTests::CFramedFixture
{
protected:
    // The panel inside an area of a shown frame, as the main window holds it.
    CDownloadStatusPanel& Open()
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "downloads", wxDefaultPosition, wxSize(700, 400));
        // The area between frame and panel lets a test hide the panel through its parent, without
        // calling Hide on the panel itself.
        m_area = new wxPanel(m_frame);
        m_panel = new CDownloadStatusPanel(m_area, &Library(), 25002, wxDefaultPosition, wxDefaultSize,
                                           wxTAB_TRAVERSAL);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxGROW);
        m_area->SetSizer(sizer);
        m_frame->Show();
        // The panel refreshes only while it is on screen, so the tests start from that state.
        RunUntil([&] { return m_panel->IsShownOnScreen(); });
        return *m_panel;
    }
    void Log(const wxString& name, SoundTaskStatus status, int64_t size = 100, int64_t transferred = 0,
             const wxString& type = "piano", const wxString& category = "Grand")
    {
        // The entry's address ends in its name, so a test can update the same entry later. Type
        // and category are handed on in the entry's own order, ahead of the status.
        Library().AddToDownloadLog(SoundTaskData{"https://h/" + name, name, type, category, status, size, transferred});
    }
    std::string Cell(long row, int column)
    {
        return m_panel->GetList()->GetItemText(row, column).ToStdString();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (long row = 0; row < m_panel->GetList()->GetItemCount(); ++row)
            names.push_back(Cell(row, 0));
        return names;
    }
    bool Bold(long row) { return m_panel->GetList()->GetItemFont(row).GetWeight() == wxFONTWEIGHT_BOLD; }
    // Waits for the log's newest entry to reach row 0.
    bool Shows(const std::string& name)
    {
        // The count is checked first, as an empty list has no cell to read. The condition is
        // tested between events, so once the name is in row 0 the whole refresh has finished and
        // the other rows are current too.
        return RunUntil([&] { return m_panel->GetList()->GetItemCount() > 0 && Cell(0, 0) == name; });
    }

    wxPanel* m_area = nullptr;
    CDownloadStatusPanel* m_panel = nullptr;
};

TEST_F(CDownloadPanel, ColumnsOfOneEntry)
{
    struct SCase
    {
        const char* name;
        SoundTaskStatus status;
        int64_t size, transferred;
        const char* type;
        const char* statusText;
        const char* sizeText;
        const char* typeText;
        bool bold;
    };
    // The sizes sit on both sides of the unit limits: 1024 stays in bytes, 1025 is 1 kB, and
    // 1049599 >> 10 is still 1024 kB. An unknown size of -1 with 3000 transferred gives 3000 >> 10
    // = 2 kB, whereas a size of 0 counts as known and shows "0 B" without a percentage.
    const SCase cases[] = {
        {"bytes", kDownloadDone, 1024, 0, "piano", "Download Done", "1024 B", "Piano", false},
        {"one kB", kDownloadFailed, 1025, 0, "sample", "Download Failed", "1 kB", "Sample", false},
        {"kB below MB", kWaitingForDownload, 1049599, 0, "sample", "Waiting For Download", "1024 kB", "Sample", true},
        {"queued", kQueued, 10, 0, "sample", "Queued", "10 B", "Sample", true},
        {"one MB", kTransferComplete, 1049600, 0, "piano", "Transfer Complete", "1 MB", "Piano", false},
        {"size from transferred", kWaitingForDownload, -1, 3000, "piano", "Waiting For Download", "2 kB", "Piano", true},
        {"no size", kDownloading, -1, -1, "piano", "Downloading", "???", "Piano", true},
        {"half sent", kTransferToInstrument, 1000, 500, "PIANO", "Transfer To Instrument (50%)", "1000 B", "Piano", true},
        {"almost sent", kTransferToInstrument, 1000, 999, "Samp Lib", "Transfer To Instrument (99%)", "1000 B",
         "Samp lib", true},
        {"fetching", kDownloading, 2000, 1000, "sample", "Downloading (50%)", "1 kB", "Sample", true},
        {"fetching, size unknown", kDownloading, 0, 700, "sample", "Downloading", "0 B", "Sample", true},
        {"done shows no share", kDownloadDone, 1000, 500, "sample", "Download Done", "1000 B", "Sample", false},
        {"erasing", kErasing, 10, 0, "piano", "Erasing...", "10 B", "Piano", true},
        {"transfer error", kTransferError, 10, 0, "piano", "Transfer Error", "10 B", "Piano", false},
        {"aborted", kAborted, 10, 0, "piano", "Aborted", "10 B", "Piano", false},
        {"unknown", SoundTaskStatus(42), 10, 0, "piano", "Unknown Status", "10 B", "Piano", false},
    };
    // First the texts are checked on their own, with no window or library involved.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SoundTaskData entry{"https://h/x", c.name, c.type, "Grand", c.status, c.size, c.transferred};
        const SDownloadRowTexts row = DownloadRowTexts(entry);
        EXPECT_EQ(row.columns[0], c.name);
        EXPECT_EQ(row.columns[1], c.statusText);
        EXPECT_EQ(row.columns[2], c.sizeText);
        EXPECT_EQ(row.columns[3], "Grand");
        EXPECT_EQ(row.columns[4], c.typeText);
        EXPECT_EQ(row.active, c.bold);
    }

    // The list shows the same, newest first. Without an instrument the library
    // turns entries meant for it into "Transfer Error", so those stay out.
    std::vector<const SCase*> logged;
    for (const SCase& c : cases)
        if (c.status != kQueued && c.status != kErasing && c.status != kTransferToInstrument)
        {
            // The category carries the case's name, so a cell that ended up in another row would
            // be noticed.
            Log(c.name, c.status, c.size, c.transferred, c.type, wxString("Bank ") + c.name);
            // Inserting at the front gives the same newest-first order as the list. The pointers
            // stay valid because the table lives as long as the test.
            logged.insert(logged.begin(), &c);
        }
    // Opened only after logging, so the update made while the panel is created already shows every
    // entry and no refresh has to be awaited.
    Open();
    // Four of the sixteen cases are left out, so twelve rows are expected. The test ends here if
    // the count differs, since the loop below reads every row.
    ASSERT_EQ(m_panel->GetList()->GetItemCount(), long(logged.size()));
    for (size_t row = 0; row < logged.size(); ++row)
    {
        const SCase& c = *logged[row];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cell(long(row), 0), c.name);
        EXPECT_EQ(Cell(long(row), 1), c.statusText);
        EXPECT_EQ(Cell(long(row), 2), c.sizeText);
        EXPECT_EQ(Cell(long(row), 3), std::string("Bank ") + c.name);
        EXPECT_EQ(Cell(long(row), 4), c.typeText);
        EXPECT_EQ(Bold(long(row)), c.bold);
    }
}

TEST_F(CDownloadPanel, HeaderAndEmptyLog)
{
    Open();
    wxListCtrl* list = m_panel->GetList();
    EXPECT_EQ(list->GetId(), CDownloadStatusPanel::kListId);
    EXPECT_EQ(m_panel->GetName(), "CDownloadStatusPanel");
    ASSERT_EQ(list->GetColumnCount(), 5);
    const std::pair<const char*, int> columns[] = {{"Name", 200}, {"Status", 150}, {"Size", 75}, {"Category", 100},
                                                   {"Type", 100}};
    for (int i = 0; i < 5; ++i)
    {
        wxListItem column;
        // The mask selects what GetColumn fills in; without it the text and width would not be
        // fetched.
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
        list->GetColumn(i, column);
        EXPECT_EQ(column.GetText(), columns[i].first);
        EXPECT_EQ(column.GetWidth(), columns[i].second);
    }
    EXPECT_EQ(list->GetItemCount(), 0);
    // An empty log has no finished entry, so there is nothing to clear.
    EXPECT_FALSE(m_panel->GetClearButton()->IsEnabled());
}

TEST_F(CDownloadPanel, FollowsTheLogAndClearsFinishedEntries)
{
    Log("first", kWaitingForDownload);
    Log("second", kDownloading);
    Open();
    EXPECT_EQ(Names(), (std::vector<std::string>{"second", "first"}));
    EXPECT_TRUE(Bold(0) && Bold(1));
    EXPECT_FALSE(m_panel->GetClearButton()->IsEnabled()) << "only active entries";

    Log("third", kDownloadDone);
    ASSERT_TRUE(Shows("third")) << "a new entry comes on top at the next refresh";
    EXPECT_EQ(Names(), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_FALSE(Bold(0));
    EXPECT_TRUE(m_panel->GetClearButton()->IsEnabled());

    // This change alone does not alter the top row, so the test could not wait for it. "fourth" is
    // logged after it as a marker: the refresh that shows "fourth" has read the new status of
    // "first" as well.
    Library().UpdateDownloadLog("https://h/first", kTransferComplete, 0);
    Log("fourth", kDownloading, 1000, 250);
    ASSERT_TRUE(Shows("fourth"));
    wxCommandEvent click(wxEVT_BUTTON, m_panel->GetClearButton()->GetId());
    click.SetEventObject(m_panel->GetClearButton());
    // Processing the event directly runs the click handler before this call returns, so the list
    // can be checked at once. "third" and "first" are finished and go; "fourth" and "second" are
    // active and stay.
    m_panel->GetClearButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(Names(), (std::vector<std::string>{"fourth", "second"}));
    // Clearing the list drops its columns too, so this shows that the header was set up again.
    EXPECT_EQ(m_panel->GetList()->GetColumnCount(), 5);
    EXPECT_FALSE(m_panel->GetClearButton()->IsEnabled());
    std::vector<SoundTaskData> log;
    Library().GetDownloadLog(log);
    EXPECT_EQ(log.size(), 2u) << "the finished entries left the log itself";
}

TEST_F(CDownloadPanel, HiddenPanelStopsReadingTheLog)
{
    Log("first", kWaitingForDownload);
    Open();
    EXPECT_TRUE(RunUntil([&] { return m_panel->IsRefreshing(); })) << "the frame coming on screen starts it";
    // Only the parent is hidden. The panel's own shown flag stays set, but it is no longer on
    // screen, and that is what UpdateList asks for.
    m_area->Hide();
    // The tick that was due runs once more and then schedules no other.
    EXPECT_TRUE(RunUntil([&] { return !m_panel->IsRefreshing(); }));
    Log("second", kWaitingForDownload);
    // Three refresh periods, 600 ms, are long enough for a refresh that was still going to have
    // picked up "second".
    RunFor(3 * CDownloadStatusPanel::kRefreshMs);
    EXPECT_FALSE(m_panel->IsRefreshing());
    EXPECT_EQ(Names(), std::vector<std::string>{"first"}) << "a hidden panel read the log";

    // The panel itself gets no show event here. It resumes because its handler is also bound to
    // the area and to the frame.
    m_area->Show();
    ASSERT_TRUE(Shows("second")) << "showing the area starts the refresh again";
    EXPECT_TRUE(m_panel->IsRefreshing());

    // Hiding the frame itself stops it too.
    m_frame->Hide();
    EXPECT_TRUE(RunUntil([&] { return !m_panel->IsRefreshing(); }));
    m_frame->Show();
    // The frame is the last window the panel watches, so showing it again is enough to restart the
    // refresh.
    EXPECT_TRUE(RunUntil([&] { return m_panel->IsRefreshing(); }));
}
}  // namespace
