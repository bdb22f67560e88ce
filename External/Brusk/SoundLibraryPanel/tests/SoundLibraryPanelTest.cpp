// The Sound Library panel under a test host, over a catalogue fixture and a
// Sound Library whose worker is off: texts, the list and its status columns,
// search, sorting, selection, size variants, the context menu and every
// message of the actions.
#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/SoundLibrary/tests/SoundLibraryFixture.h"
#include "External/Brusk/SoundLibraryButton/SoundLibraryButton.h"
#include "External/Brusk/SoundLibraryPanel/tests/PanelFixture.h"
#include "External/Brusk/Widget/TabBarButton.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"

#include <gmock/gmock.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace SoundLibraryPanelTests
{
using testing::ElementsAre;
using testing::IsEmpty;
using Brusk::SoundLibrary::CSoundLibrary;
using Brusk::SoundLibrary::FileData;
using Panel = CSoundLibraryPanel;

// Sort marks as the list shows them in a column title: one blank and then the triangle. The blank
// belongs to the mark, so the title comparisons below match only if the panel appends exactly this
// text.
const wxString kUp = wxString(" ") + wxUniChar(0x25B2);
const wxString kDown = wxString(" ") + wxUniChar(0x25BC);

TEST(SoundLibraryPanelTexts, FileSizes)
{
    // The cases sit on the edge between the units. Whole kilobytes are cut, not rounded, and
    // megabytes start only above 1024 kB: 1049599 bytes is one short of 1025 kB and still reads
    // "1024 kB", while 1049600 is exactly 1025 kB and reads "1 MB". The last case, 6 GiB, does not
    // fit in 32 bits.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 kB"}, {1048576, "1024 kB"}, {1049599, "1024 kB"}, {1049600, "1 MB"}, {5242880, "5 MB"},
        {int64_t(6) << 30, "6144 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(fileSizeString(FileData{"", "u", bytes}), text) << bytes;
}

TEST(SoundLibraryPanelTexts, DownloadingTexts)
{
    struct SCase
    {
        int received;
        int64_t total;
        const char* text;
    };
    // With a known total the percentage is cut, so 1999999 of 2000000 gives 99% and not 100%. A
    // total of 0 or -1 means no percentage, and the amount received is shown instead. Here
    // megabytes start above 1000 kB, not above 1024 as in the size column: 1025023 bytes is still
    // 1000 kB, 1025024 is 1001 kB and becomes "1.0 MB", rounded to one decimal.
    const SCase cases[] = {
        {500000, 2000000, "Downloading... (25%)"}, {1999999, 2000000, "Downloading... (99%)"},
        {1024000, 0, "Downloading... 1000 kB"},    {1025023, -1, "Downloading... 1000 kB"},
        {1025024, -1, "Downloading... 1.0 MB"},    {5000000, 0, "Downloading... 4.8 MB"},
        {524288, 0, "Downloading... 512 kB"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Panel::DownloadingText(c.received, c.total), c.text) << c.received << " of " << c.total;
}

TEST(SoundLibraryPanelTexts, PartitionToSoundType)
{
    // Just the two exact names are translated. Everything else comes back unchanged, including the
    // lower-case "piano" and the empty name, so the match depends on case.
    const std::pair<const char*, const char*> cases[] = {
        {"Samp Lib", "sample"}, {"Piano", "piano"}, {"Program", "Program"}, {"piano", "piano"}, {"", ""},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(Panel::mapPartitionToSoundType(name), type) << name;
}

// Builds the address used both in the catalogue and in the queue checks. The two must be the same
// string, since downloads are looked up by their full address.
std::string Url(const std::string& file)
{
    return "https://catalogue.test/files/" + file;
}

// Fixture for the panel tests. It writes a small catalogue, empties the Sound Library's job queue,
// sets up a cache folder and prepares a host with one chosen category. A test then calls Shown()
// for a filled panel and drives it with events or direct calls. As no worker runs, a requested
// download stays in the queue until the test cancels it, and a test plays the part of the download
// by writing the cached file and reporting the result itself.
class CPanel : public SoundLibraryTests::CSoundLibraryFixture
{
protected:
    void SetUp() override
    {
        // The base comes first, because the folder and the library used below are inherited from
        // it.
        CSoundLibraryFixture::SetUp();
        // A product must be set before the panel's messages can name the model; ModelName() reads
        // the name back from it. If setting it fails, the assertion ends the set-up here.
        ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{39, 120, 400, 9, 1}), 0);
        // Each sound serves some test. "Grand Concert" has three described sizes, the others one
        // without description. "alpha" starts in lower case to show how names are sorted. "Huge"
        // is 153600 kB, which is 150 MB, and "Giant" is 6291456 kB, which is 6 GB and more than 32
        // bits can count in bytes. The category pairs such as "1,2" are what MakeCategoryID(1, 2)
        // selects.
        WriteCatalogue(
            "<veldra><sound_libraries>"
            "<lib name=\"Pianos\" type=\"piano\">"
            "<bank name=\"Grand\" category=\"1,2\">"
            "<instrument name=\"Grand Concert\"><item version=\"2.0\">"
            "<file url=\"" + Url("Concert_S.tpno") + "\" size_kb=\"1000\" size_description=\"S\"/>"
            "<file url=\"" + Url("Concert_M.tpno") + "\" size_kb=\"3000\" size_description=\"M\"/>"
            "<file url=\"" + Url("Concert_L.tpno") + "\" size_kb=\"6000\" size_description=\"L\"/>"
            "</item></instrument>"
            "<instrument name=\"Bright Pno 2\"><item version=\"1.1\">"
            "<file url=\"" + Url("Bright.tpno") + "\" size_kb=\"2048\"/></item></instrument>"
            "<instrument name=\"Upright\"><item version=\"1.0\">"
            "<file url=\"" + Url("Upright.tpno") + "\" size_kb=\"512\"/></item></instrument>"
            "<instrument name=\"alpha\"><item version=\"3.0\">"
            "<file url=\"" + Url("alpha.tpno") + "\" size_kb=\"100\"/></item></instrument>"
            "<instrument name=\"Huge\"><item version=\"1.0\">"
            "<file url=\"" + Url("Huge.tpno") + "\" size_kb=\"153600\"/></item></instrument>"
            "<instrument name=\"Giant\"><item version=\"1.0\">"
            "<file url=\"" + Url("Giant.tpno") + "\" size_kb=\"6291456\"/></item></instrument>"
            "</bank>"
            "<bank name=\"Electric\" category=\"3,4\">"
            "<instrument name=\"Stage EP\"><item version=\"1.0\">"
            "<file url=\"" + Url("Stage.tpno") + "\" size_kb=\"700\"/></item></instrument>"
            "</bank></lib>"
            "<lib name=\"Samples\" type=\"sample\"><bank name=\"Pads\" category=\"5,0\">"
            "<instrument name=\"Warm Pad\"><item version=\"1.0\">"
            "<file url=\"" + Url("Warm.tsmp4") + "\" size_kb=\"300\"/></item></instrument>"
            "</bank></lib></sound_libraries></veldra>");
        CSoundLibrary& library = Library();
        CSoundLibrary::SoundLibraryJob refresh;
        // With the worker off nobody else takes this job, so it is taken out by hand. Afterwards
        // the queue holds just what the test itself requests.
        ASSERT_TRUE(library.DequeueJob(refresh)) << "the start-up refresh";
        m_cache = m_folder + "/Cache";
        std::filesystem::create_directories((m_cache + "/Data").utf8_string());
        // No command interface is given, so there is no instrument behind the library. The cache
        // folder is passed as a function that reads m_cache of this fixture, so the fixture must
        // outlive its use.
        library.SetProtocolManager(static_cast<Brusk::FileManager::ICommandEx*>(nullptr),
                                   [this] { return m_cache; });
        h = std::make_unique<CPanelHarness>();
        // The host has its category before a panel exists; the panel is made and filled later, in
        // Shown().
        h->host.categories = {Category{"Grand", MakeCategoryID(1, 2)}};
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the harness with its panel goes first, while
        // the library that the panel works with is still there.
        h.reset();
        CSoundLibraryFixture::TearDown();
    }
    // Creates the panel and fills its list through the same call the window makes when the
    // partition changes. The helpers below work on that panel, so this has to come first in a
    // test.
    Panel& Shown()
    {
        Panel& panel = h->Make();
        panel.OnPartitionChange();
        return panel;
    }
    // Makes a sound count as cached: the file's presence under Data decides, its one byte of
    // content does not matter. The panel is not told, so its rows show the change only after a
    // refresh.
    void Cache(const std::string& file) { WriteFile(m_cache + "/Data/" + wxString::FromUTF8(file), "x"); }
    // The rows' names in display order.
    std::vector<wxString> Names() const { return h->Column(Panel::kColName); }
    // Reads the titles back from the list control itself, sort marks included. The text mask has
    // to be set beforehand, as it tells GetColumn which parts to fill in.
    std::vector<wxString> Titles() const
    {
        std::vector<wxString> titles;
        for (int c = 0; c < h->panel->GetList()->GetColumnCount(); ++c)
        {
            wxListItem info;
            info.SetMask(wxLIST_MASK_TEXT);
            h->panel->GetList()->GetColumn(c, info);
            titles.push_back(info.GetText());
        }
        return titles;
    }
    // Sends the event of a click on a column header and handles it before returning, so the new
    // order can be checked on the next line. It carries the list's id and the list as its source,
    // like a real click.
    void ClickColumn(int column)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, Panel::kListId);
        event.m_col = column;
        event.SetEventObject(h->panel->GetList());
        h->panel->GetEventHandler()->ProcessEvent(event);
    }
    // Gives the image index of one cell, where -1 means no image. Row, column and mask must be set
    // before the call, because GetItem uses them to find the cell and to know what to return.
    int Image(int row, int column) const
    {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(column);
        item.SetMask(wxLIST_MASK_IMAGE);
        h->panel->GetList()->GetItem(item);
        return item.GetImage();
    }
    wxString ModelName() const { return Brusk::Product::Get()->GetName(); }

    wxString m_cache;
    std::unique_ptr<CPanelHarness> h;
};

TEST_F(CPanel, ListsTheChosenCategoriesAndFiltersByName)
{
    Panel& panel = Shown();
    // Without a sort the rows stand in catalogue order, not in alphabetical order.
    EXPECT_THAT(Names(), ElementsAre("Grand Concert", "Bright Pno 2", "Upright", "alpha", "Huge", "Giant"));
    EXPECT_THAT(Titles(), ElementsAre("Cache", "Inst", "Name", "Version", "", "Size", ""));
    // The column for size descriptions always exists but has a width only for piano sounds;
    // further down it shrinks to 0 for samples, so the column count stays at 7.
    EXPECT_EQ(panel.GetList()->GetColumnWidth(Panel::kColSizeDescription), 24) << "piano sounds show their size";
    EXPECT_TRUE(panel.GetSizePanel()->IsShown());
    EXPECT_EQ(h->Column(Panel::kColSizeDescription)[0], "S") << "nothing on the instrument: the first variant";
    EXPECT_EQ(h->Column(Panel::kColSize)[0], "1000 kB");

    struct SCase
    {
        const char* search;
        std::vector<wxString> names;
    };
    // The search matches any part of the name and ignores case: "u" finds "Upright" by its capital
    // and "Huge" by its middle. The empty search at the end brings all six rows back, which the
    // next step relies on.
    const SCase cases[] = {
        {"pno", {"Bright Pno 2"}},
        {"PNO", {"Bright Pno 2"}},
        {"u", {"Upright", "Huge"}},
        {"", {"Grand Concert", "Bright Pno 2", "Upright", "alpha", "Huge", "Giant"}},
    };
    for (const SCase& c : cases)
    {
        // ChangeValue sends no text event, so the delayed search is not started and DoSearch alone
        // does the filtering.
        panel.GetSearch()->ChangeValue(c.search);
        panel.DoSearch();
        EXPECT_EQ(Names(), c.names) << c.search;
    }

    h->host.categories.push_back(Category{"Electric", MakeCategoryID(3, 4)});
    panel.OnPartitionChange();
    EXPECT_EQ(Names().back(), "Stage EP") << "a second category appends its sounds";

    // "Samp Lib" is mapped to the type "sample", so the sounds now come from the other library in
    // the catalogue. Partition and category have to change together to find "Warm Pad".
    h->host.partitionName = "Samp Lib";
    h->host.categories = {Category{"Pads", MakeCategoryID(5, 0)}};
    panel.OnPartitionChange();
    EXPECT_THAT(Names(), ElementsAre("Warm Pad"));
    EXPECT_EQ(panel.GetList()->GetColumnWidth(Panel::kColSizeDescription), 0);
    EXPECT_FALSE(panel.GetSizePanel()->IsShown());

    h->host.categories.clear();
    panel.OnPartitionChange();
    EXPECT_EQ(panel.GetList()->GetItemCount(), 0);
    EXPECT_EQ(panel.GetList()->GetColumnCount(), 7);
}

TEST_F(CPanel, StatusColumnsFollowCacheQueueAndHelperMarks)
{
    Panel& panel = Shown();
    Cache("Upright.tpno");
    auto& helper = panel.GetTransferHelper();
    helper.RequestDownload(wxString(Url("Bright.tpno")), Brusk::SoundLibrary::kDownloadOnly);  // stays queued
    helper.RequestDownload(wxString(Url("alpha.tpno")), Brusk::SoundLibrary::kDownloadOnly);
    // The failure is reported to the helper only. The library's queue still holds the job, so this
    // sound is queued and failed at once, and the same goes for "Huge" with its successful result.
    helper.OnDownloadResult(wxString(Url("alpha.tpno")), Brusk::SoundLibrary::ISoundLibraryListener::kFailed);
    helper.RequestDownload(wxString(Url("Huge.tpno")), Brusk::SoundLibrary::kDownloadOnly);
    helper.OnDownloadResult(wxString(Url("Huge.tpno")), Brusk::SoundLibrary::ISoundLibraryListener::kFetched);
    panel.UpdateList();

    const CColors& colors = CColors::S_Get();
    // What a row should look like, drawn from three sources: bold follows the library's queue, the
    // status text and the marked background follow the helper's record, and the cache image
    // follows the file on disk.
    struct SCase
    {
        const char* name;
        const char* status;
        bool bold;
        bool marked;  // else the stripe of its row
        int cacheImage;
    };
    // "Huge" shows that the sources are independent: its download is reported as done, yet no file
    // was written, so it has no cache image. "Upright" is the opposite, with a file but no status
    // text.
    const std::vector<SCase> cases = {
        {"Grand Concert", "", false, false, -1},
        {"Bright Pno 2", "Queued", true, false, -1},
        {"Upright", "", false, false, 1},
        {"alpha", "Download Fail", true, true, -1},  // still queued, marked failed
        {"Huge", "Download Done", true, false, -1},
    };
    // Rows are looked up by name, so the same expectations hold in any order of the list. The
    // stripe is worked out from the row's current place. The assertion on the row leaves only this
    // lambda when it fails, not the whole test.
    const auto check = [&](const std::vector<SCase>& expected) {
        for (const SCase& c : expected)
        {
            SCOPED_TRACE(c.name);
            const int row = h->RowOf(c.name);
            ASSERT_GE(row, 0);
            EXPECT_EQ(panel.GetList()->GetItemText(row, Panel::kColStatus), c.status);
            EXPECT_EQ(panel.GetList()->GetItemFont(row).GetWeight() == wxFONTWEIGHT_BOLD, c.bold);
            const CColors::EColor background = c.marked       ? CColors::kColorMarked
                                               : row % 2 == 0 ? CColors::kColorRowEven
                                                              : CColors::kColorRowOdd;
            EXPECT_EQ(panel.GetList()->GetItemBackgroundColour(row), colors.GetColor(background));
            EXPECT_EQ(Image(row, Panel::kColCache), c.cacheImage);
            EXPECT_EQ(Image(row, Panel::kColInst), -1);
        }
    };
    check(cases);

    // The downloads cancelled and the cached file gone, the rows go back to
    // plain: what the refresh before wrote is written over.
    wxCommandEvent cancel(wxEVT_MENU, Panel::kMenuCancelPending);
    panel.GetEventHandler()->ProcessEvent(cancel);
    ASSERT_TRUE(wxRemoveFile(m_cache + "/Data/Upright.tpno"));
    panel.UpdateList();
    // Cancelling empties the queue, so the bold type and "Queued" go. The failed and done texts
    // stay, since they come from results the helper has already recorded.
    const std::vector<SCase> plain = {
        {"Grand Concert", "", false, false, -1},
        {"Bright Pno 2", "", false, false, -1},
        {"Upright", "", false, false, -1},
        {"alpha", "Download Fail", false, true, -1},
        {"Huge", "Download Done", false, false, -1},
    };
    check(plain);
    // Sorted, each row keeps its sound's state and takes the stripe of its new place.
    for (int column : {Panel::kColName, Panel::kColName, Panel::kColSize})
    {
        SCOPED_TRACE(column);
        ClickColumn(column);
        check(plain);
    }
}

TEST_F(CPanel, SearchWaitsForTheLastLetterAndEscapeClears)
{
    Panel& panel = Shown();
    // The panel asks the host for its categories when it rebuilds the list, so this counter shows
    // how many rebuilds took place.
    const int before = h->host.categoryCalls;
    // A machine too slow to type the next letter within the delay cannot tell.
    long longestPause = 0;
    for (const char* text : {"p", "pn", "pno"})
    {
        // SetValue, unlike ChangeValue, sends the text event that starts the delay, as typing
        // would.
        panel.GetSearch()->SetValue(text);
        const wxStopWatch pause;
        // Runs the event loop, so a delay that had wrongly kept running since an earlier letter
        // could fire and be noticed. The time really spent is measured, as a busy machine may take
        // much longer than 100 ms.
        UsbTestSupport::RunFor(100);
        longestPause = std::max(longestPause, pause.Time());
    }
    // If one pause reached the delay, a rebuild between two letters is correct behaviour. The
    // exact counts are then left out, and only the final result is checked.
    const bool quick = longestPause < Panel::kSearchDelayMs;
    if (quick)
        EXPECT_EQ(h->host.categoryCalls, before) << "no rebuild while letters keep coming";
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return h->host.categoryCalls > before; }));
    // Waits on after the first rebuild, so that a second one that should not happen has time to
    // show up in the count.
    UsbTestSupport::RunFor(400);
    if (quick)
        EXPECT_EQ(h->host.categoryCalls, before + 1) << "one rebuild for three letters";
    EXPECT_THAT(Names(), ElementsAre("Bright Pno 2"));
    EXPECT_TRUE(panel.IsSearchActive());

    wxKeyEvent other(wxEVT_KEY_DOWN);
    other.m_keyCode = 'a';
    other.SetEventObject(panel.GetSearch());
    // A handler that skips the event makes ProcessEvent return false, and the key then goes its
    // normal way. The event made here types nothing by itself, so the text must stay "pno".
    EXPECT_FALSE(panel.GetSearch()->GetEventHandler()->ProcessEvent(other)) << "other keys go on to the field";
    EXPECT_EQ(panel.GetSearch()->GetValue(), "pno");
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(panel.GetSearch());
    EXPECT_TRUE(panel.GetSearch()->GetEventHandler()->ProcessEvent(escape)) << "Escape is consumed";
    EXPECT_EQ(panel.GetSearch()->GetValue(), "");
    EXPECT_FALSE(panel.IsSearchActive());
    // Escape clears the field at once, but the rows come back with a later rebuild, so the test
    // has to wait for all six.
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Names().size() == 6; }));
}

TEST_F(CPanel, SortMarksAndDirections)
{
    Panel& panel = Shown();
    struct SCase
    {
        int column;
        bool ascending;
        std::vector<wxString> titles;
        std::vector<wxString> names;  // empty: not checked
    };
    const std::vector<wxString> plain = {"Cache", "Inst", "Name", "Version", "", "Size", ""};
    // Gives the plain titles with one mark added. Comparing the whole row of titles also proves
    // that the mark of the column sorted before has gone.
    auto with = [&](int column, const wxString& mark) {
        std::vector<wxString> titles = plain;
        titles[column] += mark;
        return titles;
    };
    // The cases build on each other and must keep their order. The first click on Cache sorts
    // downwards, because the panel starts with that column remembered as ascending. A click on
    // another column starts ascending, and a second click on the same one turns it round. Names
    // sort by character code, so "alpha" comes after all capitals. Sizes sort by value: "Bright
    // Pno 2" reads "2 MB" but comes after the "1000 kB" of "Grand Concert".
    const SCase cases[] = {
        {Panel::kColCache, false, with(0, kDown), {}},
        {Panel::kColName, true, with(2, kUp),
         {"Bright Pno 2", "Giant", "Grand Concert", "Huge", "Upright", "alpha"}},
        {Panel::kColName, false, with(2, kDown),
         {"alpha", "Upright", "Huge", "Grand Concert", "Giant", "Bright Pno 2"}},
        {Panel::kColSize, true, with(5, kUp), {"alpha", "Upright", "Grand Concert", "Bright Pno 2", "Huge", "Giant"}},
        {Panel::kColVersion, true, with(3, kUp), {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.column);
        ClickColumn(c.column);
        EXPECT_EQ(panel.GetSortColumn(), c.column);
        EXPECT_EQ(panel.IsSortAscending(), c.ascending);
        EXPECT_EQ(Titles(), c.titles);
        if (!c.names.empty())
            EXPECT_EQ(Names(), c.names);
    }
    // Three sounds share version 1.0, so the order of names is left open above and just the two
    // ends of the column are checked.
    EXPECT_EQ(h->Column(Panel::kColVersion).front(), "1.0") << "version text order";
    EXPECT_EQ(h->Column(Panel::kColVersion).back(), "3.0");
    // Row colours follow the new order.
    EXPECT_EQ(panel.GetList()->GetItemBackgroundColour(0), CColors::S_Get().GetColor(CColors::kColorRowEven));
    EXPECT_EQ(panel.GetList()->GetItemBackgroundColour(1), CColors::S_Get().GetColor(CColors::kColorRowOdd));

    panel.GetSearch()->ChangeValue("r");
    panel.DoSearch();
    // The rebuild removes the mark and the order, while the column and its direction are still
    // remembered. Version was ascending, so the next click on it sorts downwards.
    EXPECT_EQ(Titles(), plain) << "a search drops the marks";
    ClickColumn(Panel::kColVersion);
    EXPECT_FALSE(panel.IsSortAscending()) << "the remembered column inverts its direction";
    EXPECT_EQ(Titles(), with(3, kDown));
}

TEST_F(CPanel, SelectionEnablesActionsAndTellsTheWindow)
{
    Panel& panel = Shown();
    std::vector<int> selectedEvents;
    // Bound to the frame and not to the panel, so this also proves that the event travels up to
    // the window.
    h->frame->Bind(EVT_SOUNDLIBRARYPANEL_ITEM_SELECTED, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetId(), 25000);
        EXPECT_EQ(e.GetEventObject(), &panel);
        selectedEvents.push_back(e.GetInt());
    });
    struct SCase
    {
        const char* name;
        bool connected;
        std::vector<int> rows;
        bool transfer;
        bool substitute;
    };
    // Transfer needs a connection and at least one row, Substitute a connection and exactly one
    // row.
    const SCase cases[] = {
        {"one row, not connected", false, {1}, false, false},
        {"two rows, not connected", false, {1, 2}, false, false},
        {"one row, connected", true, {2}, true, true},
        {"two rows, connected", true, {2, 3}, true, false},
        {"none, connected", true, {}, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the selection, since the buttons are brought up to date when the selection
        // changes.
        h->host.connected = c.connected;
        h->Select(c.rows);
        EXPECT_EQ(panel.GetTransferButton()->IsEnabled(), c.transfer);
        EXPECT_EQ(panel.GetSubstituteButton()->IsEnabled(), c.substitute);
        // The host's menu entries must follow the buttons, so that both ways to an action are open
        // or closed together.
        EXPECT_EQ(h->host.transferMenu, int(c.transfer));
        EXPECT_EQ(h->host.substituteMenu, int(c.substitute));
    }
    EXPECT_FALSE(selectedEvents.empty());
    // The last case selects nothing and sends no event, so the last index on record is row 3 from
    // the case before it.
    EXPECT_EQ(selectedEvents.back(), 3) << "the selected row's index";
}

TEST_F(CPanel, SelectingAllTellsTheWindowOnce)
{
    Panel& panel = Shown();
    h->host.connected = true;
    std::vector<int> selectedEvents;
    h->frame->Bind(EVT_SOUNDLIBRARYPANEL_ITEM_SELECTED, [&](wxCommandEvent& e) { selectedEvents.push_back(e.GetInt()); });
    wxListCtrl* list = panel.GetList();
    const int rows = list->GetItemCount();
    // With fewer rows a single event for the whole selection would be hard to tell from one event
    // for each row.
    ASSERT_GE(rows, 3);
    // One selected row switches Substitute on, so the checks below see it being switched off
    // again. The events of this preparation are then thrown away.
    h->Select({1});
    selectedEvents.clear();

    panel.SelectAllFiles(true);
    EXPECT_EQ(list->GetSelectedItemCount(), rows);
    // One event for the whole change, carrying the last row: with six rows that is index 5.
    EXPECT_THAT(selectedEvents, ElementsAre(rows - 1));
    EXPECT_TRUE(panel.GetTransferButton()->IsEnabled());
    EXPECT_FALSE(panel.GetSubstituteButton()->IsEnabled());
    EXPECT_EQ(h->host.substituteMenu, 0);

    panel.SelectAllFiles(false);
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    EXPECT_EQ(selectedEvents.size(), 1u) << "deselecting tells the window nothing";
    EXPECT_FALSE(panel.GetTransferButton()->IsEnabled());
    EXPECT_EQ(h->host.transferMenu, 0);
}

TEST_F(CPanel, SizeVariantsChangeTheRowAndLaterActions)
{
    Panel& panel = Shown();
    h->Select({h->RowOf("Upright")});
    EXPECT_FALSE(panel.GetSizeLabel()->IsShown()) << "one variant without description";

    const int row = h->RowOf("Grand Concert");
    h->Select({row});
    EXPECT_TRUE(panel.GetSizeLabel()->IsShown());
    const auto& buttons = panel.GetSizeButtons();
    // There is a fixed set of five buttons. A sound with fewer sizes hides the rest, so the number
    // of buttons never tells the number of sizes.
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[0]->GetLabel(), "S - 1000 kB");
    // Sizes are cut to whole megabytes here too: 6000 kB is 5.86 MB and reads 5 MB, and 3000 kB
    // below reads 2 MB.
    EXPECT_EQ(buttons[2]->GetLabel(), "L - 5 MB");
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(buttons[k]->IsShown(), k < 3) << k;
        EXPECT_EQ(buttons[k]->IsActive(), k == 0) << k;
    }
    const int upright = h->RowOf("Upright");
    // Both orders are tried, so the size panel cannot depend on which of the two sounds comes
    // first, the one with variants or the one without.
    for (const std::vector<int>& rows : {std::vector<int>{row, upright}, std::vector<int>{upright, row}})
    {
        h->Select(rows);
        EXPECT_FALSE(panel.GetSizeLabel()->IsShown()) << "two sounds have no one size";
    }
    h->Select({row});
    EXPECT_TRUE(panel.GetSizeLabel()->IsShown());

    h->Command(Panel::kSizeButtonFirst + 2);
    EXPECT_EQ(panel.GetList()->GetItemText(row, Panel::kColSizeDescription), "L");
    EXPECT_EQ(panel.GetList()->GetItemText(row, Panel::kColSize), "5 MB");
    EXPECT_TRUE(buttons[2]->IsActive());
    EXPECT_FALSE(buttons[0]->IsActive());
    Cache("Concert M.tpno");  // piano file names have blanks for underscores
    // The same choice by way of the context menu, whose ids have their own first number but count
    // the variants alike. The cached file is written before it, so the refresh that follows the
    // choice finds it.
    h->Command(Panel::kSelectSizeFirst + 1, wxEVT_MENU);
    EXPECT_EQ(panel.GetList()->GetItemText(row, Panel::kColSize), "2 MB");
    EXPECT_EQ(Image(row, Panel::kColCache), 1) << "the cache column follows the variant";

    h->Command(Panel::kSelectSizeFirst + 0, wxEVT_MENU);
    panel.DownloadSelectedToCache();
    CSoundLibrary& library = *CSoundLibrary::S_Get();
    // The queue must hold the address of the variant chosen last. L was chosen earlier and must
    // have left nothing behind.
    EXPECT_TRUE(library.FileIsInDownloadQueue(wxString(Url("Concert_S.tpno"))));
    EXPECT_FALSE(library.FileIsInDownloadQueue(wxString(Url("Concert_L.tpno"))));
    EXPECT_EQ(panel.GetList()->GetItemText(row, Panel::kColStatus), "Queued");

    panel.DoSearch();
    EXPECT_EQ(panel.GetList()->GetItemText(h->RowOf("Grand Concert"), Panel::kColSizeDescription), "S")
        << "a rebuild forgets the choice";
}

TEST_F(CPanel, PartitionChangeKeepsOrRepopulates)
{
    Panel& panel = Shown();
    // Sorting first makes kept rows recognisable: a rebuild would bring back the catalogue order
    // and drop the mark.
    ClickColumn(Panel::kColName);
    const std::vector<wxString> sorted = Names();
    panel.OnPartitionChange();
    EXPECT_EQ(Names(), sorted) << "same model, partition and categories: rows stay";
    EXPECT_EQ(Titles()[2], "Name" + kUp);

    h->host.categories = {Category{"Other name, same id", MakeCategoryID(1, 2)}};
    panel.OnPartitionChange();
    EXPECT_EQ(Names(), sorted) << "names are not compared";

    // The catalogue has no bank with this id, so the list being empty shows that it was really
    // filled anew.
    h->host.categories = {Category{"Grand", MakeCategoryID(1, 3)}};
    panel.OnPartitionChange();
    EXPECT_THAT(Names(), IsEmpty()) << "a changed id repopulates";

    struct SCase
    {
        const char* partition;
        bool connected;
        bool shown;
    };
    // A partition without library sounds, such as "Program", hides the panel only while an
    // instrument is connected. Without a connection the panel is shown for the same partition.
    const SCase cases[] = {
        {"Program", true, false}, {"Program", false, true}, {"Samp Lib", true, true}, {"", true, false},
    };
    for (const SCase& c : cases)
    {
        h->host.partitionName = c.partition;
        h->host.connected = c.connected;
        panel.OnPartitionChange();
        EXPECT_EQ(panel.IsShown(), c.shown) << c.partition << " connected " << c.connected;
    }
}

TEST_F(CPanel, ContextMenuEnables)
{
    Panel& panel = Shown();
    Cache("Upright.tpno");
    const SFileSpec slot(1, 0, 3);
    struct SCase
    {
        const char* name;
        bool connected;
        std::vector<wxString> sounds;
        std::vector<SFileSpec> occupied;
        bool cache, transfer, substitute, sizes;
    };
    // Caching needs a selected sound that is not cached yet, with or without a connection.
    // Transfer needs a connection and a sound, cached or not. Substitute needs in addition exactly
    // one sound and exactly one occupied slot. The last case has three variants and is the only
    // one with size entries in the menu.
    const SCase cases[] = {
        {"nothing selected", true, {}, {slot}, false, false, false, false},
        {"one sound, one slot", true, {"Bright Pno 2"}, {slot}, true, true, true, false},
        {"not connected", false, {"Bright Pno 2"}, {slot}, true, false, false, false},
        {"two sounds", true, {"Bright Pno 2", "alpha"}, {slot}, true, true, false, false},
        {"two instrument sounds", true, {"Bright Pno 2"}, {slot, SFileSpec(1, 0, 4)}, true, true, false, false},
        {"cached only", true, {"Upright"}, {}, false, true, false, false},
        {"variants", true, {"Grand Concert"}, {slot}, true, true, true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        h->host.connected = c.connected;
        h->partition->occupied = c.occupied;
        std::vector<int> rows;
        for (const wxString& name : c.sounds)
            rows.push_back(h->RowOf(name));
        h->Select(rows);
        // The menu is built without being opened; an open menu would wait for the user and stop
        // the test.
        std::unique_ptr<wxMenu> menu = panel.BuildPopupMenu();
        EXPECT_EQ(menu->IsEnabled(Panel::kMenuCacheFile), c.cache);
        EXPECT_EQ(menu->IsEnabled(Panel::kMenuTransfer), c.transfer);
        EXPECT_EQ(menu->IsEnabled(Panel::kMenuSubstitute), c.substitute);
        EXPECT_TRUE(menu->IsEnabled(Panel::kMenuCacheAll));
        EXPECT_TRUE(menu->IsEnabled(Panel::kMenuCancelPending));
        // Size entries are left out of the menu altogether when there is nothing to choose, not
        // merely disabled.
        EXPECT_EQ(menu->FindItem(Panel::kSelectSizeFirst) != nullptr, c.sizes);
        if (c.sizes)
            EXPECT_EQ(menu->GetLabelText(Panel::kSelectSizeFirst + 2), "L 5 MB");
    }
}

// The waiting jobs the actions leave, read back once their files are cached.
TEST_F(CPanel, WaitingJobsCarryTheirTargets)
{
    Panel& panel = Shown();
    h->host.connected = true;
    const SFileSpec empty1(1, 0, 5), empty2(1, 0, 7), used(1, 0, 1);
    // Listed against the order of the rows, where "Bright Pno 2" stands above "Upright" and
    // "alpha". This way the addresses checked below can come out in row order only if the panel
    // arranges them so. The file names in the next list match these sounds one by one.
    const std::vector<wxString> sounds = {"alpha", "Upright", "Bright Pno 2"};
    const std::vector<std::string> files = {"alpha.tpno", "Upright.tpno", "Bright.tpno"};
    struct SCase
    {
        const char* name;
        std::vector<SFileSpec> occupied, all;
        std::vector<SFileSpec> targets;
    };
    // Empty slots are handed out from the first row on: with two slots and three sounds the third
    // sound gets a default SFileSpec, that is, no chosen place. Occupied slots are never used as
    // targets of a plain transfer, so those sounds get no place either.
    const SCase cases[] = {
        {"two empty slots", {}, {empty1, empty2}, {empty1, empty2, SFileSpec()}},
        {"only occupied slots", {used}, {used}, {SFileSpec(), SFileSpec(), SFileSpec()}},
        {"nothing chosen", {}, {}, {SFileSpec(), SFileSpec(), SFileSpec()}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Files cached in the round before would be transferred at once. They are removed so that
        // each sound has to wait for its download again.
        for (const std::string& file : files)
            std::filesystem::remove((m_cache + "/Data/" + wxString::FromUTF8(file)).utf8_string());
        h->partition->occupied = c.occupied;
        h->partition->all = c.all;
        h->Select({h->RowOf(sounds[0]), h->RowOf(sounds[1]), h->RowOf(sounds[2])});
        panel.TransferSelectedFilesToKeyboard();
        // Transfers waiting for a download are already counted for their partition: 100 + 512 +
        // 2048 kB makes 2660 kB, or 2723840 bytes.
        EXPECT_EQ(panel.GetTransferHelper().GetTotalPendingTransferSize("Piano"), (100 + 512 + 2048) * 1024);
        // Each file arrives through the panel's own download.
        for (const std::string& file : files)
        {
            Cache(file);
            panel.GetTransferHelper().OnDownloadResult(wxString(Url(file)),
                                                       Brusk::SoundLibrary::ISoundLibraryListener::kFetched);
        }
        std::vector<SFileSpec> targets;
        std::vector<wxString> urls;
        // The comparison below is exact, so jobs read in an earlier round must not turn up again
        // in this one.
        for (const auto& job : panel.GetTransferHelper().GetFinishedTransfers())
        {
            EXPECT_FALSE(job.isSubstitute);
            EXPECT_EQ(job.partitionName, "Piano");
            targets.push_back(job.fileSpec);
            urls.push_back(job.url);
        }
        EXPECT_EQ(targets, c.targets);
        EXPECT_THAT(urls, ElementsAre(Url("Bright.tpno"), Url("Upright.tpno"), Url("alpha.tpno"))) << "in row order";
        // The results above went to the helper, not to the library, whose queue still holds the
        // three downloads. It is emptied so that the next round can request them afresh.
        CSoundLibrary::S_Get()->CancelPendingJobs();
    }

    // A substitution waits with the address of the instrument sound it replaces.
    std::filesystem::remove((m_cache + "/Data/alpha.tpno").utf8_string());
    // One occupied slot and nothing else chosen on the instrument, which together with one
    // selected sound is what a substitution requires.
    h->partition->occupied = {used};
    h->partition->all = {used};
    h->Select({h->RowOf("alpha")});
    panel.SubstituteSelectedFile();
    EXPECT_TRUE(CSoundLibrary::S_Get()->FileIsInDownloadQueue(wxString(Url("alpha.tpno"))));
    Cache("alpha.tpno");
    panel.GetTransferHelper().OnDownloadResult(wxString(Url("alpha.tpno")),
                                               Brusk::SoundLibrary::ISoundLibraryListener::kFetched);
    const auto jobs = panel.GetTransferHelper().GetFinishedTransfers();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].isSubstitute);
    EXPECT_EQ(jobs[0].fileSpec, used);
    EXPECT_EQ(jobs[0].partitionName, "");
    EXPECT_EQ(jobs[0].size, 0);
    EXPECT_THAT(h->messages, IsEmpty());
}

TEST_F(CPanel, ActionMessages)
{
    Panel& panel = Shown();
    h->host.connected = true;
    Cache("Upright.tpno");
    const wxString model = ModelName();
    const SFileSpec empty1(1, 0, 5), empty2(1, 0, 6), used(1, 0, 1);
    // One action with the state of the instrument partition it meets. By the cases below, state 0
    // is idle, 1 is busy and 2 is downloading. A message is recorded as three parts joined by
    // bars, the last being the kind of icon, and the first part may be empty.
    struct SCase
    {
        const char* name;
        std::vector<wxString> sounds;
        unsigned state;
        uint64_t freeBytes;
        std::vector<SFileSpec> occupied, all;
        char action;  // T transfer, S substitute, C cache (Save To)
        wxString message;  // empty: none
    };
    // Kept in 64 bits, because 5120 times this value is 5368709120 and would overflow 32 bits.
    const uint64_t MiB = 1048576;
    // The space check allows an exact fit: "Bright Pno 2" needs 2048 * 1024 bytes, and one byte
    // less is refused. That message cuts 2097151 free bytes to "1 MB". While downloading, a
    // transfer still goes ahead but a substitution is refused. "Upright" is cached, so its
    // transfer is tried at once and the refusal is reported, whereas uncached sounds are queued
    // first and give no message.
    const SCase cases[] = {
        {"transfer, nothing selected", {}, 0, MiB, {}, {}, 'T',
         "|Select at least 1 file in the Sound Library that you want to transfer to the keyboard|information"},
        {"transfer while busy", {"alpha"}, 1, MiB, {}, {}, 'T',
         "Info|Transfer file not available. " + model + " is busy|information"},
        {"transfer while downloading goes ahead", {"alpha"}, 2, MiB, {}, {}, 'T', ""},
        {"mixed slots", {"alpha"}, 0, MiB, {used}, {empty1, used, empty2}, 'T',
         "|Mixing empty and occupied slots on keyboard is not valid as targets for file transfer|information"},
        {"free equals need", {"Bright Pno 2"}, 0, 2048 * 1024, {}, {}, 'T', ""},
        {"one byte short", {"Bright Pno 2"}, 0, 2048 * 1024 - 1, {}, {}, 'T',
         "|Not enough available space in partition. 1 MB free. 2 MB required|information"},
        {"100 of 150 MiB", {"Huge"}, 0, 100 * MiB, {}, {}, 'T',
         "|Not enough available space in partition. 100 MB free. 150 MB required|information"},
        {"past 4 GiB", {"Giant"}, 0, 5120 * MiB, {}, {}, 'T',
         "|Not enough available space in partition. 5120 MB free. 6144 MB required|information"},
        {"cached file refused", {"Upright"}, 0, MiB, {}, {}, 'T',
         "Unable to transfer files to instrument|Transfer error|error"},
        {"substitute with two sounds", {"alpha", "Upright"}, 0, MiB, {used}, {used}, 'S',
         "Error|Select 1 file in Sound Library and 1 file on " + model + " to substitute sounds|information"},
        {"substitute with two slots", {"alpha"}, 0, MiB, {used, empty1}, {used, empty1}, 'S',
         "Error|Select 1 file in Sound Library and 1 file on " + model + " to substitute sounds|information"},
        {"substitute while busy", {"alpha"}, 1, MiB, {used}, {used}, 'S',
         "Info|Substitute not available. " + model + " is busy|information"},
        {"substitute while downloading", {"alpha"}, 2, MiB, {used}, {used}, 'S',
         "Info|Substitute not available. " + model + " is busy|information"},
        {"cache a cached selection", {"Upright"}, 0, MiB, {}, {}, 'C',
         "All files already cached locally|All files already cached locally|information"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Several cases request the same sound. Without this clearing, a download left by an
        // earlier case would satisfy the queue check of a later one.
        CSoundLibrary::S_Get()->CancelPendingJobs();
        panel.GetTransferHelper().RemoveAllPendingTransferJobs();
        h->messages.clear();
        h->partition->state = c.state;
        h->partition->freeBytes = c.freeBytes;
        h->partition->occupied = c.occupied;
        h->partition->all = c.all;
        std::vector<int> rows;
        for (const wxString& name : c.sounds)
            rows.push_back(h->RowOf(name));
        h->Select(rows);
        // The actions are started through the button ids, so the panel's event handling is tested
        // along with the action itself.
        if (c.action == 'T')
            h->Command(Panel::kTransferButtonId);
        else if (c.action == 'S')
            h->Command(Panel::kSubstituteButtonId);
        else
            h->Command(Panel::kSaveButtonId);
        if (c.message.empty())
        {
            EXPECT_THAT(h->messages, IsEmpty());
            // The item data of the row, not the row number, identifies the sound, because sorting
            // moves rows but not the data behind them. Reading the first row is enough and valid
            // here, as the cases without a message each select one sound.
            EXPECT_TRUE(CSoundLibrary::S_Get()->FileIsInDownloadQueue(panel.ItemUrl(int(
                panel.GetList()->GetItemData(rows[0])))))
                << "the uncached sound is fetched first";
        }
        else
            EXPECT_THAT(h->messages, ElementsAre(c.message));
    }

    // Save To with nothing selected fetches what is not cached and says nothing, also when all is cached.
    h->messages.clear();
    h->Select({});
    // Together with "Upright" from the start of the test, these files make all six listed sounds
    // cached. "Grand Concert" counts by its first size, and its file name has a blank where the
    // address has an underscore.
    for (const char* file : {"Concert S.tpno", "Bright.tpno", "alpha.tpno", "Huge.tpno", "Giant.tpno"})
        Cache(file);
    h->Command(Panel::kSaveButtonId);
    EXPECT_THAT(h->messages, IsEmpty());
    EXPECT_FALSE(CSoundLibrary::S_Get()->FileIsInDownloadQueue(wxString(Url("alpha.tpno"))));

    // A waiting transfer whose cached file the Sound Library refuses names the cache path.
    EXPECT_FALSE(panel.RequestTransfer(wxString(Url("alpha.tpno")), SFileSpec()));
    // Exactly one message, with the full path, so the user can see which cached file could not be
    // sent.
    EXPECT_THAT(h->messages, ElementsAre("Restore error|Unable to restore " + m_cache + "/Data/alpha.tpno|error"));
    h->messages.clear();
    EXPECT_FALSE(panel.RequestTransfer(wxString(Url("Stage.tpno")), SFileSpec())) << "not cached: no message";
    EXPECT_THAT(h->messages, IsEmpty());
}
}  // namespace SoundLibraryPanelTests

namespace SoundLibraryPanelTests
{
// Pictures of the panel in both appearances, written where KORVALO_SCREENSHOTS points, for a person to
// look at; without it the panel is still drawn in both and its rows checked.
TEST_F(CPanel, PicturesInLightAndDarkAppearance)
{
    // In place before the panel is made, so the panel takes its first colours from the light
    // appearance. It must last until the end of the test, as the loop switches it.
    Brusk::Widget::CTestAppearance appearance(false);
    Panel& panel = Shown();
    Cache("Upright.tpno");
    panel.GetTransferHelper().RequestDownload(wxString(Url("Bright.tpno")), Brusk::SoundLibrary::kDownloadOnly);
    h->host.connected = true;
    h->Select({0});
    h->frame->SetSize(wxSize(900, 520));
    for (bool dark : {false, true})
    {
        // The flag is changed before the events go out, because the windows look up their new
        // colours while handling them. The system itself has not changed and sends nothing, so
        // each window that has colours of its own is told by hand.
        appearance.dark = dark;
        for (wxWindow* window : std::initializer_list<wxWindow*>{&panel, panel.GetTransferButton(),
                                                                 panel.GetSubstituteButton(), panel.GetSaveButton()})
        {
            wxSysColourChangedEvent change;
            window->GetEventHandler()->ProcessEvent(change);
        }
        EXPECT_EQ(CColors::S_Get().IsDark(), dark);
        // Row 1 is neither selected nor marked, so it must show the plain stripe. Its colour
        // proves that the rows already in the list were recoloured, not just the shared colour
        // table.
        EXPECT_EQ(panel.GetList()->GetItemBackgroundColour(1), CColors::S_Get().GetColor(CColors::kColorRowOdd));
        h->frame->Refresh();
        // Update paints what Refresh has only marked, and the event loop then gets time to finish
        // the drawing before the picture is copied from the window.
        h->frame->Update();
        UsbTestSupport::RunFor(300);
        const wxSize size = h->frame->GetClientSize();
        wxBitmap picture(size);
        {
            wxClientDC screen(h->frame);
            wxMemoryDC memory(picture);
            memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        }
        // Without the variable nothing is written and the checks above are the whole test. With
        // it, a picture that cannot be saved makes the test fail.
        if (const char* folder = std::getenv("KORVALO_SCREENSHOTS"))
            EXPECT_TRUE(picture.SaveFile(wxString(folder) + (dark ? "/sound-library-dark.png" : "/sound-library-light.png"),
                                         wxBITMAP_TYPE_PNG));
    }
}
}  // namespace SoundLibraryPanelTests
