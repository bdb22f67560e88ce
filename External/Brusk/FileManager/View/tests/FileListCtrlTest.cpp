/*
 * Drives the file list control in a real frame, with a fake owner that supplies texts and records
 * what the list asks of it. A test adds files, changes config and props, and calls Rebuild, which
 * hands them to the list in that order. It then reads cell texts, attributes, widths, menus or
 * pixels, or sends events to the list. Events that the list sends out travel up to the frame,
 * where they are collected in sent.
 */
#include "External/Brusk/FileManager/Rules/tests/FakeInstrument.h"
#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/FileManager/View/FileListCtrl.h"
#include "External/Brusk/FileManager/View/tests/ViewTestSupport.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/support/WindowShot.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <map>
#include <memory>
#include <string>

namespace Brusk::FileManager::View
{
namespace
{
using Protocol::FileTransfer::CFile;
using Protocol::FileTransfer::CFilePtrList;
using Protocol::FileTransfer::EFlag;
using ViewTest::MakeFile;
namespace PFT = Pellix::Protocol::FileTransfer;

// Column texts that show which formatter call made them.
class CTestFormatter final : public IFormatter
{
public:
    // The letter in front shows which formatter method filled a column, so a mixed-up column shows
    // at once.
    wxString FormatEntry(unsigned v) const override { return wxString::Format("L%u", v); }
    wxString FormatCategory(unsigned v) const override { return wxString::Format("C%u", v); }
    // Leaves the name as it is, so the blanks in front of the names expected by the tests come
    // from the list.
    wxString FormatName(const wxString& n) const override { return n; }
    wxString FormatExtra(const wxString& n) const override { return "X" + n; }
    wxString FormatVersion(unsigned v) const override { return wxString::Format("V%u", v); }
    wxString FormatSize(unsigned v) const override { return wxString::Format("S%u", v); }
};
// The configuration keeps a pointer to the formatter, so this one lives for the whole program.
const CTestFormatter s_formatter;

using SKey = std::pair<unsigned, unsigned>;  // bank, location

// The pane side: dependency, user and related texts by address, and what the list told it.
class CFakeOwner final : public IFileListCtrl
{
public:
    // Returns the proposed result, so a wxDragNone seen by a test for any other proposal comes
    // from the list, which then did not ask the owner.
    wxDragResult OnFilesDropped(const SFileSpec& target, wxFileDataObject*, wxDragResult def) override
    {
        drops.push_back(target);
        return def;
    }
    wxDragResult OnListDataDropped(const SFileSpec& target, IDListDataObject*, wxDragResult def) override
    {
        drops.push_back(target);
        return def;
    }
    unsigned GetCurrentPartition() const override { return 1; }
    wxString GetCurrentPartitionName() const override { return partitionName; }
    // Shows up as the target bank when rows are dropped below the list while only the current bank
    // is shown.
    int GetCurrentBank() const override { return 3; }
    wxString GetBankName(unsigned bank) const override { return wxString::Format("Bank %u", bank); }
    bool IsAllBanks() const override { return allBanks; }
    bool IsOneBank() const override { return false; }
    void SetStatusLabel(const wxString& text) override { status = text; }
    // Adds 1, so that a test can tell a size that went through the owner from the stored one: 100
    // is shown as S101.
    uint64_t GetActualFileSize(uint64_t size) const override { return size + 1; }
    wxString GetItemDepString(CItem* row, unsigned& count) override { return Lookup(missing, row, count); }
    wxString GetItemRefString(CItem* row, unsigned& count) override { return Lookup(users, row, count); }
    ICommandEx& GetCmd() override { return command; }
    wxString GetItemSelectedString(CItem* row) override
    {
        auto it = related.find({row->GetBank(), row->GetEntry()});
        return it == related.end() ? wxString() : it->second;
    }

    // The count is only 0 or 1, whatever number the text itself mentions.
    static wxString Lookup(std::map<SKey, wxString> const& texts, CItem* row, unsigned& count)
    {
        auto it = texts.find({row->GetBank(), row->GetEntry()});
        count = it == texts.end() ? 0 : 1;
        return it == texts.end() ? wxString() : it->second;
    }

    std::map<SKey, wxString> missing, users, related;
    bool allBanks = true;
    wxString partitionName = "Program";
    wxString status;
    std::vector<SFileSpec> drops;
    RulesTests::CFakeCommand command;
};

class CSibling final : public IParentDragDrop
{
public:
    bool IsSiblingDragging() const override { return dragging; }
    unsigned GetSiblingDragCnt() override { return count; }
    bool dragging = false;
    unsigned count = 0;
};

// One event received by the frame, with the integer it carried. The comparison lets whole
// sequences be checked at once.
struct SSent
{
    wxEventType type;
    int value;
    bool operator==(const SSent& o) const { return type == o.type && value == o.value; }
};

class FileList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "File list", wxPoint(20, 20), wxSize(1200, 460));
        list = new CFileListCtrl(&owner, frame, kFileListCtrlId, wxDefaultPosition, wxDefaultSize,
                                 wxLC_REPORT | wxLC_VIRTUAL);
        list->SetWebAddress("https://maker.example");
        config.formatter = &s_formatter;
        config.showColCategory = true;
        config.showColExtra = true;
        config.showColDate = true;
        config.setFocusSupported = true;
        list->SetConfig(config);
        props.deleteSupported = true;
        props.dateSupported = true;
        list->RefreshProps(props);
        // Command events travel up to the parent window, so binding on the frame catches what the
        // list sends without touching the list's own handlers.
        for (wxEventType type :
             {EVT_FILELISTCTRL_ITEM_ACTIVATED, EVT_FILELISTCTRL_ITEM_SELECTED, EVT_FILELISTCTRL_ITEM_DESELECTED,
              EVT_FILELISTCTRL_REFRESH, EVT_FILELISTCTRL_DELETE_SELECTION, EVT_FILELISTCTRL_DOWNLOAD_CANCEL,
              EVT_FILELISTCTRL_RELINK_SELECTION_DEP, EVT_FILELISTCTRL_UPLOAD_SELECTION})
            frame->Bind(wxEventTypeTag<wxCommandEvent>(type),
                        [this](wxCommandEvent& e) { sent.push_back({e.GetEventType(), e.GetInt()}); });
        list->Enable(true);
        ShowFrame();
    }
    void TearDown() override
    {
        files.Free();
        list->Destroy();  // at once, before the owner it calls
        // A top-level window is only marked for deletion here and goes when the event loop next
        // gets to it, which is why the loop runs once more below.
        frame->Destroy();
        UsbTestSupport::RunFor(10);
    }

    // Every file gets version 7, category 9 and the same date, which the expected texts V7 and C9
    // rely on. The returned reference lets a test change the file before Rebuild.
    CFile& AddFile(unsigned bank, unsigned entry, const char* name, unsigned attr = 0)
    {
        auto* file = new CFile(MakeFile(bank, entry, wxString::FromUTF8(name), attr));
        file->SetVersion(7);
        file->SetCategory(9);
        file->SetDate(wxDateTime(1, wxDateTime::Mar, 2024, 10, 30));
        files.Add(file);
        return *file;
    }
    // Changes to config, props or files are handed to the list here. The list is refreshed last,
    // because the rows depend on the other two.
    void Rebuild(bool organize = false, bool searching = false)
    {
        list->SetConfig(config);
        list->RefreshProps(props);
        list->RefreshList(Titles(), files, organize, searching);
    }
    static wxArrayString Titles()
    {
        wxArrayString titles;
        for (const char* t : {"Bank", "Location", "Name", "Info", "Version", "Category", "Size", "Date", ""})
            titles.Add(t);
        return titles;
    }
    // Asks the list's text callback directly, so no painting is needed and positions outside the
    // list can be tried too.
    wxString Text(long row, long col) const { return list->OnGetItemText(row, col); }
    // Returns -1 if no row shows the address. Tests use it where the row order is not fixed.
    long RowOf(unsigned bank, unsigned entry) const
    {
        for (long i = 0; i < long(list->GetRowCount()); ++i)
            if (list->GetItemData(i)->GetBank() == bank && list->GetItemData(i)->GetEntry() == entry)
                return i;
        return -1;
    }
    // Lets the selection events arrive and then drops them, so that sent holds only what the test
    // causes afterwards.
    void Select(std::initializer_list<long> rows)
    {
        list->SelectNone();
        for (long r : rows)
            list->Select(r);
        Pump();
        sent.clear();
    }
    // The event goes straight to the list's handlers and is dealt with before the call returns, so
    // the list does not need the keyboard focus.
    void Key(int code, bool shift = false)
    {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        key.m_shiftDown = shift;
        list->GetEventHandler()->ProcessEvent(key);
    }
    void Pump() { UsbTestSupport::RunFor(5); }
    void ShowFrame()
    {
        frame->Show();
        UsbTestSupport::RunFor(200);
    }
    // Repaints the list, gives the window time to appear, and takes the colour 12 pixels in from
    // the right edge at half the row's height. The row has to be in view, since the colour comes
    // from a copy of the window.
    wxColour Pixel(long row)
    {
        list->Refresh();
        list->Update();
        UsbTestSupport::RunFor(200);
        wxRect rect;
        list->GetItemRect(row, rect);
        const wxImage image = TestSupport::CopyWindow(list).ConvertToImage();
        const int x = image.GetWidth() - 12, y = rect.y + rect.height / 2;
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    // Members are initialised in the order of declaration, so the light appearance is in force
    // before SetUp creates the list.
    ViewTest::CTestAppearance appearance{false};
    CFakeOwner owner;
    wxFrame* frame = nullptr;
    CFileListCtrl* list = nullptr;
    SConfig config;
    CFileListCtrl::SProps props;
    CFilePtrList files;
    std::vector<SSent> sent;
};

TEST_F(FileList, CellTextsByRowKind)
{
    config.clavinetHack = true;
    config.showColVersion = true;
    props.banks = {{0, 3}};
    AddFile(0, 0, "Clav_A", 4).SetSize(100);
    Rebuild(true);
    // The bank has three locations, but the file takes four rows with clavinetHack on, so the list
    // grows past the end of the bank.
    ASSERT_EQ(list->GetRowCount(), 4u);
    // Made by the list's own function, since the text depends on the locale.
    const wxString date = CFileListCtrl::FormatDate(wxDateTime(1, wxDateTime::Mar, 2024, 10, 30));
    struct SCase
    {
        const char* name;
        long row;
        const wxString expected[kColCount];
    } cases[] = {
        {"file", 0, {"  Bank 0", "L0", "  Clav_A", " XClav_A", "V7", "C9", "S101", date, "", ""}},
        {"spacer", 1, {"  Bank 0", "L1", "  Clav_A", " XClav_A", "", "", "", "", "", ""}},
    };
    for (const SCase& c : cases)
        for (unsigned col = 0; col < kColCount; ++col)
            EXPECT_EQ(Text(c.row, col), c.expected[col]) << c.name << " column " << col;

    // A free location and a file without the optional columns.
    files.Free();
    // This size is shown as an empty cell, unlike the 100 above, which became S101.
    AddFile(0, 1, "Solo").SetSize(0xFFFFFFFF);
    config.clavinetHack = false;
    config.showColVersion = false;
    config.showColCategory = false;
    props.dateSupported = false;
    owner.allBanks = false;
    Rebuild(true);
    ASSERT_EQ(list->GetRowCount(), 3u);
    const wxString freeRow[kColCount] = {"", "L0", "", "", "", "", "", "", "", ""};
    // With one bank shown the Bank cell is empty, and the columns switched off give empty texts
    // although the file has a version, a category and a date.
    const wxString plain[kColCount] = {"", "L1", "  Solo", " XSolo", "", "", "", "", "", ""};
    for (unsigned col = 0; col < kColCount; ++col)
    {
        EXPECT_EQ(Text(0, col), freeRow[col]) << "free column " << col;
        EXPECT_EQ(Text(1, col), plain[col]) << "plain column " << col;
    }
    // Three rows end at index 2, and columns end at 9. Anything beyond gives a fixed text instead
    // of reading past the end.
    EXPECT_EQ(Text(3, 0), "err item");
    EXPECT_EQ(Text(0, 10), "err col");
}

// The cases also fix which text wins. A file under transfer shows its progress while the list is
// enabled and "Completed" once it is disabled, even with dependencies missing. A queued file falls
// back to its dependency text when disabled. The advice on non-ASCII names stands alone, or
// follows a status text after a comma.
TEST_F(FileList, InfoTexts)
{
    struct SCase
    {
        const char* name;
        unsigned status;
        unsigned flag;
        const char* fileName;
        bool dependencies;
        bool references;
        bool missing;
        bool related;
        bool enabled;
        const char* expected;
    } cases[] = {
        {"good, nothing to say", 0, 0, "A", false, false, false, false, true, ""},
        {"missing dependencies", 0, 0, "A", true, false, true, false, true, "Not found: P"},
        {"users", 0, 0, "A", false, true, false, false, true, "Used by 2"},
        {"related and missing", 0, 0, "A", true, false, true, true, true, "Used by selection Not found: P"},
        {"related alone", 0, 0, "A", false, false, false, true, true, "Used by selection "},
        {"status 1", 1, 0, "A", false, false, false, false, true, "Unknown file status"},
        {"status 2", 2, 0, "A", false, false, false, false, true, "Broken - Invalid checksum"},
        {"status 3", 3, 0, "A", false, false, false, false, true, "Unsupported version"},
        {"status 4", 4, 0, "A", false, false, false, false, true, "Unsupported type"},
        {"status 5", 5, 0, "A", false, false, false, false, true, "Unsupported format"},
        {"status 6", 6, 0, "A", false, false, false, false, true, "Name error"},
        {"status 7", 7, 0, "A", false, false, false, false, true, "Memory pool is exhausted"},
        {"status 9", 9, 0, "A", false, false, false, false, true, "Unknown state"},
        {"queued", 0, 1, "A", true, false, true, false, true, "Queued"},
        {"downloading", 0, 3, "A", false, false, false, false, true, "Downloading... (42%)"},
        {"downloading while disabled", 0, 3, "A", true, false, true, false, false, "Completed"},
        {"queued while disabled", 0, 1, "A", true, false, true, false, false, "Not found: P"},
        {"non-ASCII alone", 0, 0, "Fl\xC3\xBCgel", false, false, false, false, true,
         "Please Substitute this file with a new one from https://maker.example."},
        {"non-ASCII after a status", 2, 0, "Fl\xC3\xBCgel", false, false, false, false, true,
         "Broken - Invalid checksum, Please Substitute this file with a new one from https://maker.example."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        files.Free();
        CFile& f = AddFile(0, 0, c.fileName);
        f.SetStatus(PFT::EFileStatus(c.status));
        f.SetFlag(EFlag(c.flag));
        // The progress of the transfer, shown as 42% in the downloading case.
        f.SetUserData(42);
        list->SetDownloading(false);  // the next rebuild forgets the files seen completed
        owner.missing.clear();
        // The users are there in every case, so whether they are mentioned depends on
        // hasReferences and not on missing data.
        owner.users = {{{0, 0}, "Used by 2"}};
        owner.related.clear();
        if (c.missing)
            owner.missing[{0, 0}] = "Not found: P";
        if (c.related)
            owner.related[{0, 0}] = "Used by selection";
        config.hasDependencies = c.dependencies;
        config.hasReferences = c.references;
        Rebuild();
        list->Enable(c.enabled);
        EXPECT_EQ(list->FormatInfo(list->GetItemData(0)), wxString::FromUTF8(c.expected));
        // A text worked out while the list is disabled is not marked as valid on the row, so it is
        // not kept as the final one.
        EXPECT_EQ(list->GetItemData(0)->IsInfoValid(), c.enabled);
        list->Enable(true);
    }
}

TEST_F(FileList, WebAddressComesFromTheSettings)
{
    const wxString path = wxFileName::CreateTempFileName(wxS("korvalo-settings"));
    auto* settings = new wxFileConfig(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    settings->Write(wxS("/Window/SubstituteWebAddress"), wxS("https://other.example"));
    // Set returns the configuration that was active before, which has to be put back for the tests
    // that follow.
    wxConfigBase* previous = wxConfigBase::Set(settings);
    AddFile(0, 0, "Fl\xC3\xBCgel");
    {
        // Built after the settings are in place and never given an address by call, so the one in
        // its text can only come from the settings. The inner block destroys the list before the
        // settings go.
        CFileListCtrl second(&owner, frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL);
        second.SetConfig(config);
        second.RefreshList(Titles(), files, false, false);
        EXPECT_EQ(second.FormatInfo(second.GetItemData(0)),
                  "Please Substitute this file with a new one from https://other.example.");
    }
    wxConfigBase::Set(previous);
    delete settings;
    // Deleting the settings writes pending changes to the file, so the file can only be removed
    // after that.
    wxRemoveFile(path);
}

// The cases set several states at once to fix their order. An error keeps its background during a
// transfer, and a related row is highlighted even if it also misses dependencies. A disabled list
// shows plain stripes with grey text whatever the state, and the drop highlight covers even an
// error.
TEST_F(FileList, RowAttributesByState)
{
    const CColors& colors = CColors::S_Get();
    auto colour = [&](CColors::EColor role) { return colors.GetColor(role); };
    // An invalid colour, which stands for a row without a text colour of its own.
    const wxColour none;
    struct SCase
    {
        const char* name;
        unsigned status = 0;
        unsigned flag = 0;
        bool missing = false;
        bool related = false;
        bool downloading = false;
        bool enabled = true;
        bool highlight = false;
        long row = 0;
        wxColour background;
        wxColour text;
        bool bold = false;
    };
    const SCase cases[] = {
        {"even stripe", 0, 0, false, false, false, true, false, 0, colour(CColors::kColorRowEven), none},
        {"odd stripe", 0, 0, false, false, false, true, false, 1, colour(CColors::kColorRowOdd), none},
        {"error whatever the flag", 2, 3, false, false, true, true, false, 0, colour(CColors::kColorError), none},
        {"related", 0, 0, true, true, false, true, false, 0, colour(CColors::kColorHighlight),
         colour(CColors::kColorTextHighlight)},
        {"marked", 0, 0, true, false, false, true, false, 0, colour(CColors::kColorMarked), none},
        {"transfer", 0, 1, false, false, true, true, false, 1, colour(CColors::kColorRowOdd),
         colour(CColors::kColorTextTransfer), true},
        {"idle while downloading", 0, 0, false, false, true, true, false, 0, colour(CColors::kColorRowEven),
         colour(CColors::kColorTextIdle)},
        {"disabled", 2, 0, true, true, false, false, false, 1, colour(CColors::kColorRowOdd),
         colour(CColors::kColorTextDisabled)},
        {"drop highlight", 2, 0, false, false, false, true, true, 0, colour(CColors::kColorHighlight),
         colour(CColors::kColorTextHighlight)},
    };
    config.hasDependencies = true;
    props.banks = {{0, 2}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        files.Free();
        // Both files get the same status and flag, so the stripe depends on the row alone: row 0
        // is even, row 1 is odd.
        for (unsigned entry = 0; entry < 2; ++entry)
        {
            CFile& f = AddFile(0, entry, "A");
            f.SetStatus(PFT::EFileStatus(c.status));
            f.SetFlag(EFlag(c.flag));
        }
        owner.missing.clear();
        owner.related.clear();
        if (c.missing)
            owner.missing[{0, unsigned(c.row)}] = "m";
        if (c.related)
            owner.related[{0, unsigned(c.row)}] = "r";
        Rebuild(true);
        list->SetDownloading(c.downloading);
        list->Enable(c.enabled);
        if (c.highlight)
        {
            // Two rows are being dragged, which just fit from row 0 of the two.
            CSibling sibling;
            sibling.dragging = true;
            sibling.count = 2;
            list->SetDragDrop(&sibling);
            int y = 0;
            // Moves down a pixel at a time until the point lies in the wanted row, because the
            // height of the header and the rows depends on the platform. The limit of 400 ends the
            // search if the row is not found.
            for (int flags = 0; list->HitTest(wxPoint(1, y), flags) != c.row && y < 400;)
                ++y;
            list->OnDraggingOver(1, y, wxDragMove);
            // The sibling goes out of scope with this block, so the list must let go of it first.
            // The highlight stays until HighlightCancel below.
            list->SetDragDrop(nullptr);
        }
        const wxItemAttr* attr = list->OnGetItemAttr(c.row);
        ASSERT_NE(attr, nullptr);
        EXPECT_EQ(attr->GetBackgroundColour(), c.background);
        EXPECT_EQ(attr->HasTextColour() ? attr->GetTextColour() : wxColour(), c.text);
        // 700 is the numeric weight of a bold font.
        EXPECT_EQ(attr->HasFont() && attr->GetFont().GetNumericWeight() == 700, c.bold);
        list->HighlightCancel();
        list->SetDownloading(false);
        list->Enable(true);
    }
}

TEST_F(FileList, ColumnVisibilityAndWidths)
{
    AddFile(0, 0, "A");
    struct SCase
    {
        const char* name;
        bool allBanks;
        bool ffsid;
        bool date;
        // A width of 0 stands for a hidden column. The one for the date is a lower limit, since a
        // locale with long dates needs more room.
        int bank, date7;
    } cases[] = {
        {"all banks", true, false, true, 115, 175},
        {"one bank", false, false, true, 0, 175},
        {"flat ids", true, true, true, 0, 175},
        {"no date", true, false, false, 115, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.allBanks = c.allBanks;
        // Flat ids hide the Bank column even when all banks are shown.
        props.isFfsid = c.ffsid;
        props.dateSupported = c.date;
        Rebuild();
        EXPECT_EQ(list->GetColumnWidth(kColBank), c.bank);
        EXPECT_EQ(list->GetColumnWidth(kColDate), c.date7 ? std::max(c.date7, list->DateWidth()) : 0);
        EXPECT_EQ(list->GetColumnWidth(kColName), 240);
        wxListEvent drag(wxEVT_LIST_COL_BEGIN_DRAG, kFileListCtrlId);
        drag.m_col = kColBank;
        list->GetEventHandler()->ProcessEvent(drag);
        // Dragging the edge of a hidden column is refused, since that would bring the column back
        // into view.
        EXPECT_EQ(drag.IsAllowed(), c.bank != 0);
    }
    list->SetColumnWidth(kColName, 300);
    Rebuild();
    EXPECT_EQ(list->GetColumnWidth(kColName), 300) << "a widened column keeps its width";
    props.dateSupported = false;
    // Hiding the column and showing it again forgets its earlier width, unlike a rebuild that
    // leaves it visible.
    Rebuild();
    props.dateSupported = true;
    Rebuild();
    EXPECT_EQ(list->GetColumnWidth(kColDate), std::max(175, list->DateWidth()))
        << "a column shown again gets its default width";
    // The default width holds the whole date of the locale.
    const wxString date = CFileListCtrl::FormatDate(wxDateTime(1, wxDateTime::Mar, 2024, 10, 30));
    EXPECT_GT(list->GetColumnWidth(kColDate), list->GetTextExtent(date).x) << date;
    // Much narrower than the columns together, so no space is left over for the stretch column.
    list->SetSize(wxSize(300, 200));
    list->FitStretchColumn();
    EXPECT_EQ(list->GetColumnWidth(kColInfo), 32) << "the stretch column never falls below 32";
}

TEST_F(FileList, CategoryColumnGrowsToTheLongestListedName)
{
    // A model whose category names run longer than the column's default width.
    class CLongCategories final : public IFormatter
    {
    public:
        wxString FormatEntry(unsigned v) const override { return s_formatter.FormatEntry(v); }
        wxString FormatCategory(unsigned v) const override
        {
            // Only category 7 gets the long name, so the column must grow because of a file in the
            // list and not in advance.
            return v == 7 ? wxString("Accordion/Harmonium Ensemble") : s_formatter.FormatCategory(v);
        }
        wxString FormatName(const wxString& n) const override { return n; }
        wxString FormatExtra(const wxString& n) const override { return n; }
        wxString FormatVersion(unsigned v) const override { return s_formatter.FormatVersion(v); }
        wxString FormatSize(unsigned v) const override { return s_formatter.FormatSize(v); }
    } longCategories;
    config.formatter = &longCategories;
    const int standard = 110;
    AddFile(0, 0, "short").SetCategory(3);
    Rebuild();
    EXPECT_EQ(list->GetColumnWidth(kColCategory), standard) << "short names keep the default";

    AddFile(0, 1, "long").SetCategory(7);
    Rebuild();
    const int shown = list->GetColumnWidth(kColCategory);
    EXPECT_GT(shown, list->GetTextExtent("Accordion/Harmonium Ensemble").x);
    // Wider than the text needs, so a rebuild that fitted the column again would be noticed.
    list->SetColumnWidth(kColCategory, shown + 40);
    Rebuild();
    EXPECT_EQ(list->GetColumnWidth(kColCategory), shown + 40) << "a width the user chose stays";
    // The formatter above is local to this test, so the list has to be given another one before it
    // goes.
    config.formatter = &s_formatter;
    Rebuild();
}

// The owner's headings before a partition is known ("No valid datatype"), then the file headings: the
// list has the columns of the latest set only, the stretching one last.
TEST_F(FileList, HeadingsOfAnotherSetReplaceTheColumns)
{
    wxArrayString none;
    none.Add("No valid datatype");
    // Changes from one column to nine and back, and ends with the same set twice, so that
    // replacing, shrinking and repeating are all covered.
    for (const wxArrayString& titles : {none, Titles(), none, Titles(), Titles()})
    {
        list->BuildHeaderRow(titles);
        ASSERT_EQ(list->GetColumnCount(), int(titles.size()));
        for (int i = 0; i < list->GetColumnCount(); ++i)
        {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(i, column);
            // Compares only the start, because the heading of the sorted column carries an arrow
            // after its title.
            EXPECT_TRUE(column.GetText().StartsWith(titles[size_t(i)])) << i << ": " << column.GetText();
        }
    }
    list->FitStretchColumn();
    EXPECT_GT(list->GetColumnWidth(kColInfo), 32);
}

// A second click on the same column turns the direction round, while a click on another column
// keeps it. After Name descending, a click on Bank therefore sorts descending too, and "a" at
// location 1 comes before "b" at location 0.
TEST_F(FileList, SortSymbolsFollowClicks)
{
    AddFile(0, 0, "b");
    AddFile(0, 1, "a");
    Rebuild();
    auto title = [&](int col) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(col, item);
        return item.GetText();
    };
    // Before any click the list is sorted by bank, ascending.
    EXPECT_EQ(title(kColBank), wxString::FromUTF8("Bank ▲"));
    struct SClick
    {
        const char* name;
        int col;
        const char* bank;
        const char* name2;
        const char* first;
    } clicks[] = {
        {"name once", kColName, "Bank", "Name ▲", "  a"},
        {"name twice", kColName, "Bank", "Name ▼", "  b"},
        {"bank keeps the direction", kColBank, "Bank ▼", "Name", "  a"},
    };
    for (const SClick& c : clicks)
    {
        SCOPED_TRACE(c.name);
        wxListEvent click(wxEVT_LIST_COL_CLICK, kFileListCtrlId);
        click.m_col = c.col;
        list->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(title(kColBank), wxString::FromUTF8(c.bank));
        EXPECT_EQ(title(kColName), wxString::FromUTF8(c.name2));
        EXPECT_EQ(Text(0, kColName), wxString::FromUTF8(c.first));
    }
}

TEST_F(FileList, DownloadQueueSortsByTransferThenGivesBackTheUsersOrder)
{
    AddFile(0, 0, "b");
    AddFile(0, 1, "a");
    AddFile(1, 0, "c");
    Rebuild();
    wxListEvent click(wxEVT_LIST_COL_CLICK, kFileListCtrlId);
    click.m_col = kColName;
    list->GetEventHandler()->ProcessEvent(click);
    // Joins the names in row order. The blanks that the list puts in front are trimmed, so three
    // rows read as "abc".
    const auto names = [&] {
        std::string shown;
        for (long row = 0; row < long(list->GetRowCount()); ++row)
            shown += Text(row, kColName).Trim(false).utf8_string();
        return shown;
    };
    ASSERT_EQ(names(), "abc");

    // The queue shows the file under transfer first, the others by address.
    list->SetDownloading(true);
    // The address is partition 1, bank 1, location 0, which is the file "c". It moves to the
    // front, followed by "b" at location 0 and "a" at location 1 of bank 0, which gives "cba".
    files.Find(SFileSpec(1, 1, 0))->SetFlag(Protocol::FileTransfer::eFlagDownloading);
    Rebuild();
    EXPECT_EQ(names(), "cba");
    list->SetDownloading(false);
    // The flag is taken back as well, so the final order can only come from the restored sort by
    // name.
    files.Find(SFileSpec(1, 1, 0))->SetFlag(Protocol::FileTransfer::eFlagNone);
    Rebuild();
    EXPECT_EQ(names(), "abc") << "the header still reads Name";
    wxListItem title;
    title.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(kColName, title);
    EXPECT_EQ(title.GetText(), wxString::FromUTF8("Name ▲"));
}

TEST_F(FileList, RowsOfClavinetAndOrganizeMode)
{
    config.clavinetHack = true;
    AddFile(2, 10, "Clav", 4);
    Rebuild();
    ASSERT_EQ(list->GetRowCount(), 4u);
    // The one file at location 10 is shown as four rows, for locations 10 to 13. The first is the
    // base entry and the others are spacers.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(list->GetItemData(i)->GetEntry(), 10u + i);
    EXPECT_TRUE(list->IsBaseEntry(SFileSpec(1, 2, 10)));
    EXPECT_TRUE(list->IsSpacerEntry(SFileSpec(1, 2, 12)));

    // Selecting a spacer selects its whole group.
    list->Select(2);
    // The rest of the group is selected in answer to events, so the loop has to run before the
    // count is right.
    UsbTestSupport::RunUntil([&] { return list->GetSelectedItemCount() == 4; });
    EXPECT_EQ(list->GetSelectedItemCount(), 4);

    files.Free();
    config.clavinetHack = false;
    AddFile(0, 1, "one");
    AddFile(0, 3, "three");
    props.banks = {{0, 5}};
    Rebuild(true);
    ASSERT_EQ(list->GetRowCount(), 5u);
    // Files lie at locations 1 and 3 of five, so rows 0, 2 and 4 are free.
    for (long i = 0; i < 5; ++i)
        EXPECT_EQ(list->GetItemData(i)->IsEmpty(), i % 2 == 0) << i;
    EXPECT_TRUE(list->HasFlag(wxLC_HRULES));
    // A search in organize mode lists only files, without free locations and without the lines
    // between rows.
    Rebuild(true, true);
    EXPECT_EQ(list->GetRowCount(), 2u);
    EXPECT_FALSE(list->HasFlag(wxLC_HRULES));
}

TEST_F(FileList, RebuildKeepsSelectionAndDefersInfoSort)
{
    config.hasDependencies = true;
    AddFile(0, 0, "zeta");
    AddFile(0, 1, "alpha");
    AddFile(0, 2, "mid");
    Rebuild();
    // Row 1 is "alpha", which the test follows through the rebuild and the later sort.
    Select({1});
    Rebuild();
    EXPECT_TRUE(list->IsItemSelected(1));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);

    owner.missing[{0, 0}] = "a missing";
    owner.missing[{0, 2}] = "b missing";
    // Sorting by Info needs the Info text of each row, so while the list is enabled the rebuild
    // leaves the rows in their old order.
    list->GetSortHelper().SetSort(kColInfo, CFileListSort::kSortAscending);
    Rebuild();
    // Nothing is sorted yet; the texts shown so far sit in the cache by position.
    EXPECT_EQ(Text(0, kColName), "  zeta");
    EXPECT_EQ(Text(2, kColName), "  mid");
    // Disabling the list carries out the pending sort. "alpha" has no Info text and comes first,
    // followed by "a missing" of zeta and "b missing" of mid.
    list->Enable(false);
    EXPECT_EQ(Text(0, kColName), "  alpha") << "a sort throws away the texts cached by position";
    EXPECT_EQ(Text(1, kColName), "  zeta");
    EXPECT_EQ(Text(2, kColName), "  mid");
    EXPECT_TRUE(list->IsItemSelected(0)) << "the selection follows its file";
}

// After each sort, row numbers and files must still match in both directions: from selected rows
// to addresses, and from an address to the row that now shows it.
TEST_F(FileList, SelectionAndFocusFindTheRowsEachSortShows)
{
    config.hasDependencies = true;
    AddFile(0, 0, "zeta");
    AddFile(0, 1, "alpha");
    AddFile(1, 0, "mid");
    AddFile(1, 3, "beta");
    AddFile(2, 1, "omega");
    owner.missing[{0, 0}] = "a missing";
    owner.missing[{1, 3}] = "b missing";
    Rebuild();
    // By Info, three rows have no text, and alpha has the lowest address among them. Descending
    // puts "b missing" of beta first.
    struct SCase
    {
        const char* name;
        EColumn column;
        CFileListSort::ESortDir dir;
        const char* first;  // the name the first row shows
    } cases[] = {
        {"name", kColName, CFileListSort::kSortAscending, "  alpha"},
        {"name descending", kColName, CFileListSort::kSortDescending, "  zeta"},
        {"Info", kColInfo, CFileListSort::kSortAscending, "  alpha"},
        {"Info descending", kColInfo, CFileListSort::kSortDescending, "  beta"},
        {"bank descending", kColBank, CFileListSort::kSortDescending, "  omega"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        list->GetSortHelper().SetSort(c.column, c.dir);
        list->SortList();
        ASSERT_EQ(Text(0, kColName), c.first);
        // Rows 0 and 3 are not neighbours, so an order mixed up between rows and files would give
        // wrong addresses.
        Select({0, 3});
        std::vector<SFileSpec> selected;
        list->GetSelectedEntriesInclEmpty(selected);
        ASSERT_EQ(selected.size(), 2u);
        for (size_t k = 0; k < 2; ++k)
        {
            const CItem* row = list->GetItemData(k == 0 ? 0 : 3);
            EXPECT_EQ(selected[k], SFileSpec(1, row->GetBank(), row->GetEntry())) << k;
        }
        const CItem* last = list->GetItemData(4);
        list->SelectNone();
        // Starts from an address and an empty selection, so row 4 is selected only if the list
        // finds the file under its present position.
        list->SelectEntries({SFileSpec(1, last->GetBank(), last->GetEntry())});
        Pump();
        EXPECT_TRUE(list->IsItemSelected(4)) << "focus selects the row that shows the file";
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
    }
}

TEST_F(FileList, KeysSendTheirEvents)
{
    // With this on, the Down key loads the file it moves to, but not at once: the row is noted
    // first and the event follows later.
    list->SetLoadOnArrowKeys(true);
    AddFile(0, 0, "a");
    AddFile(0, 1, "b");
    AddFile(0, 2, "c");
    Rebuild();

    Select({2});
    Key(WXK_DOWN);
    EXPECT_EQ(list->GetPendingActivateIndex(), CFileListCtrl::kNoPendingActivate) << "Down on the last row";
    Select({0});
    Key(WXK_DOWN, true);
    EXPECT_EQ(list->GetPendingActivateIndex(), CFileListCtrl::kNoPendingActivate) << "Shift held";
    // Three quick presses leave one pending row and must end in a single event.
    for (int i = 0; i < 3; ++i)
        Key(WXK_DOWN);
    EXPECT_EQ(list->GetPendingActivateIndex(), 1u);
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return !sent.empty(); }));
    // Keeps the loop running after the first event, so that a second activation from the other
    // presses would be caught.
    UsbTestSupport::RunFor(400);
    EXPECT_EQ(sent, (std::vector<SSent>{{EVT_FILELISTCTRL_ITEM_ACTIVATED, -1}}));

    sent.clear();
    Key(WXK_ESCAPE);
    Pump();
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    // Clearing the selection reports one event, not one for each row.
    EXPECT_EQ(sent, (std::vector<SSent>{{EVT_FILELISTCTRL_ITEM_DESELECTED, 0}}));

    Select({1});
    Key(WXK_F5);
    Key(WXK_DELETE);
    Pump();
    EXPECT_EQ(sent, (std::vector<SSent>{{EVT_FILELISTCTRL_REFRESH, 0}, {EVT_FILELISTCTRL_DELETE_SELECTION, 0}}));
}

// In the queue, deleting a waiting file cancels its download, and a file under transfer cannot be
// deleted. Outside the queue the same flag does not matter.
TEST_F(FileList, DeleteSendsOnlyForDeletableSelections)
{
    AddFile(0, 1, "queued").SetFlag(Protocol::FileTransfer::eFlagQueued);
    AddFile(0, 2, "loading").SetFlag(Protocol::FileTransfer::eFlagDownloading);
    props.banks = {{0, 3}};
    struct SCase
    {
        const char* name;
        bool deleteSupported;
        bool downloading;
        unsigned entry;
        std::vector<SSent> expected;
    } cases[] = {
        {"free location", true, false, 0, {}},
        {"without delete support", false, false, 1, {}},
        {"queued file in the queue", true, true, 1, {{EVT_FILELISTCTRL_DOWNLOAD_CANCEL, 0}}},
        {"file under transfer", true, true, 2, {}},
        {"file outside the queue", true, false, 2, {{EVT_FILELISTCTRL_DELETE_SELECTION, 0}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        props.deleteSupported = c.deleteSupported;
        Rebuild(true);
        list->SetDownloading(c.downloading);
        // Looks the row up by address, since location 0 is free and the position should not depend
        // on the order of the list.
        Select({RowOf(0, c.entry)});
        Key(WXK_DELETE);
        // Delete and Backspace do the same, so each expected event arrives twice.
        Key(WXK_BACK);
        Pump();
        if (!c.expected.empty())
            EXPECT_EQ(sent, (std::vector<SSent>{c.expected[0], c.expected[0]}));
        else
            EXPECT_TRUE(sent.empty());
        list->SetDownloading(false);
    }
}

TEST_F(FileList, DraggingRowsAndDrops)
{
    AddFile(0, 0, "a").SetFlag(Protocol::FileTransfer::eFlagQueued);
    AddFile(0, 1, "b");
    Rebuild();
    Select({1});
    wxListEvent begin(wxEVT_LIST_BEGIN_DRAG, kFileListCtrlId);
    // Outside organize mode rows cannot be moved. The list says so in the status line and holds
    // the mouse capture while it shows the no-entry state.
    list->GetEventHandler()->ProcessEvent(begin);
    EXPECT_EQ(owner.status, "Enable organize mode to move or swap files.");
    EXPECT_TRUE(list->IsNoEntryShown());
    EXPECT_TRUE(list->HasCapture());
    wxMouseCaptureLostEvent lost;
    list->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(list->IsNoEntryShown()) << "a lost capture ends the no-entry state";
    EXPECT_FALSE(list->HasCapture());

    props.banks = {{0, 12}};
    Rebuild(true);
    Select({0, 1});
    list->SetDownloading(true);
    IDListDataObject payload(1);
    wxString refusal;
    // The queued file makes the list refuse the whole drag, so not even the other selected file
    // enters the payload.
    EXPECT_EQ(list->BuildDragPayload(payload, refusal), 0u);
    EXPECT_EQ(refusal, "Only downloaded sounds are allowed to be moved.");
    list->SetDownloading(false);
    // Row 1 holds a file and row 2 is a free location, so one row is left to drag.
    Select({1, 2});
    refusal.clear();
    EXPECT_EQ(list->BuildDragPayload(payload, refusal), 1u) << "free locations are not dragged";
    EXPECT_TRUE(refusal.empty());

    // A sibling drag of three rows over rows 9 and 10 of 12.
    CSibling sibling;
    sibling.dragging = true;
    sibling.count = 3;
    list->SetDragDrop(&sibling);
    auto yOf = [&](long row) {
        int y = 0;
        for (int flags = 0; list->HitTest(wxPoint(1, y), flags) != row && y < 1000;)
            ++y;
        // Two pixels further down, so that the point is inside the row and not on its upper edge.
        return y + 2;
    };
    // Three rows dropped at row 9 take rows 9, 10 and 11, the last of the twelve. From row 10 a
    // thirteenth would be needed, so there is no highlight.
    EXPECT_EQ(list->OnDraggingOver(1, yOf(9), wxDragMove), wxDragMove);
    EXPECT_EQ(list->GetHighlightFirst(), 9);
    EXPECT_EQ(list->GetHighlightCount(), 3);
    EXPECT_EQ(list->OnDraggingOver(1, yOf(10), wxDragCopy), wxDragMove) << "copy needs copy support";
    EXPECT_EQ(list->GetHighlightFirst(), -1) << "three rows do not fit from row 10";
    sibling.dragging = false;
    // A drag that does not come from the sibling becomes a copy, even though a move was proposed.
    EXPECT_EQ(list->OnDraggingOver(1, yOf(10), wxDragMove), wxDragCopy) << "from outside the panel";
    list->SetDragDrop(nullptr);

    wxFileDataObject dropped;
    EXPECT_EQ(list->OnFilesDropped(1, yOf(4), &dropped, wxDragCopy), wxDragCopy);
    EXPECT_EQ(list->OnFilesDropped(1, 2000, &dropped, wxDragCopy), wxDragNone) << "below the rows in organize mode";
    Rebuild();
    // Outside organize mode a drop below the rows is allowed. With all banks shown neither bank
    // nor location is named, and with a single bank the owner's current bank 3 is the target.
    EXPECT_EQ(list->OnListDataDropped(1, 2000, &payload, wxDragMove), wxDragMove);
    owner.allBanks = false;
    EXPECT_EQ(list->OnListDataDropped(1, 2000, &payload, wxDragMove), wxDragMove);
    list->Enable(false);
    EXPECT_EQ(list->OnListDataDropped(1, 2000, &payload, wxDragMove), wxDragNone);
    // The refused drops, below the rows in organize mode and on the disabled list, did not reach
    // the owner.
    EXPECT_EQ(owner.drops, (std::vector<SFileSpec>{{1, 0, 4}, {1, 0xFFFFFFFF, 0xFFFFFFFF}, {1, 3, 0xFFFFFFFF}}));
}

// The owner adds 1 to each size, so the first sum is 0x130000002, which no longer fits in 32 bits.
// A file of size 0xFFFFFFFF makes the whole sum UINT64_MAX instead of being added up.
TEST_F(FileList, SelectionSizeInSixtyFourBits)
{
    AddFile(0, 0, "a").SetSize(0xF0000000);
    AddFile(0, 1, "b").SetSize(0x40000000);
    AddFile(0, 2, "c").SetSize(0xFFFFFFFF);
    Rebuild();
    Select({0, 1});
    EXPECT_EQ(list->GetSelectionSizeBytes(), 0xF0000001ull + 0x40000001ull);
    Select({0, 2});
    EXPECT_EQ(list->GetSelectionSizeBytes(), UINT64_MAX);
}

// Turns a menu into comparable texts: a dash for a separator, id and label for an entry, with
// "off" between them if it is disabled, and a submenu as its label with its entries in braces.
// Submenus are handled by calling itself.
std::vector<std::string> Entries(const wxMenu& menu)
{
    std::vector<std::string> out;
    for (const wxMenuItem* item : menu.GetMenuItems())
    {
        if (item->IsSeparator())
            out.push_back("-");
        else if (item->IsSubMenu())
        {
            std::string sub = item->GetItemLabelText().ToStdString() + " {";
            for (const std::string& e : Entries(*item->GetSubMenu()))
                sub += " " + e;
            out.push_back(sub + " }");
        }
        else
            out.push_back(std::to_string(item->GetId()) + (item->IsEnabled() ? " " : " off ") +
                          item->GetItemLabelText().ToStdString());
    }
    return out;
}

TEST_F(FileList, PopupMenuEntries)
{
    RulesTests::UseKaldo5();
    PFT::SDepSpec none, gone;
    none.status = 3;
    gone.status = 1;
    gone.refKind = PFT::SDepSpec::eRefByAddress;
    gone.bank = 1;
    // Bank 1 and location 2 count from zero, while the menu counts from one and shows "2:3".
    gone.location = 2;
    AddFile(0, 0, "Prog").SetDeps({none, gone});
    AddFile(0, 1, "Other");
    props.banks = {{0, 3}};
    props.renameSupported = true;
    config.transfersAllowed = true;
    config.duplicateSupported = true;
    config.hasDependencies = true;
    owner.missing[{0, 0}] = "m";
    Rebuild(true);

    struct SCase
    {
        const char* name;
        std::vector<long> rows;
        // While the list shows the download queue, the menu shrinks to Delete alone.
        bool downloading;
        // With two programs selected, the current dependency is replaced by "(For entire
        // selection)", as the files may differ. A free location leaves only Download enabled, the
        // one entry that is disabled for files.
        std::vector<std::string> expected;
    } cases[] = {
        {"one program",
         {0},
         false,
         {"20024 Select In Instrument", "-", "20020 Upload...", "20031 Upload To Bundle...", "20023 off Download...",
          "20033 Restore", "-", "Relink Piano { 25000 (No piano) }", "Relink Samp Lib { 25001 (2:3 is empty) }",
          "20022 Rename...", "20032 Duplicate", "-", "20021 Delete"}},
        {"two programs",
         {0, 1},
         false,
         {"20024 Select In Instrument", "-", "20020 Upload...", "20031 Upload To Bundle...", "20023 off Download...",
          "20033 Restore", "-", "Relink Piano { 25000 (For entire selection) }",
          "Relink Samp Lib { 25001 (For entire selection) }", "20022 Rename...", "20032 Duplicate", "-",
          "20021 Delete"}},
        {"free location",
         {2},
         false,
         {"20024 off Select In Instrument", "-", "20020 off Upload...", "20031 off Upload To Bundle...",
          "20023 Download...", "20033 off Restore", "-", "20022 off Rename...", "20032 off Duplicate", "-",
          "20021 off Delete"}},
        {"queue, unflagged file", {1}, true, {"20021 Delete"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        list->SetDownloading(c.downloading);
        // The selection is made after the switch to or from the queue, so that the menu is built
        // for the present state.
        Select({});
        for (long r : c.rows)
            list->Select(r);
        EXPECT_EQ(Entries(*list->BuildPopupMenu()), c.expected);
        list->SetDownloading(false);
    }

    // A piano partition offers Substitute and Relink of its users.
    owner.partitionName = "Piano";
    config.hasDependencies = false;
    config.hasReferences = true;
    props.renameSupported = false;
    props.deleteSupported = false;
    config.duplicateSupported = false;
    config.setFocusSupported = false;
    owner.users[{0, 1}] = "Used by 1";
    Rebuild(true);
    Select({1});
    EXPECT_EQ(Entries(*list->BuildPopupMenu()),
              (std::vector<std::string>{"-", "20020 Upload...", "20023 off Download...", "20033 off Restore", "-",
                                        "20028 Substitute...", "20029 Relink programs using this piano..."}));

    // Menu commands become events; Delete checks the selection again.
    const int ids[] = {CFileListCtrl::kMenuUpload, CFileListCtrl::kMenuRelinkDep + 5, CFileListCtrl::kMenuDelete};
    for (int id : ids)
    {
        wxCommandEvent menu(wxEVT_MENU, id);
        list->GetEventHandler()->ProcessEvent(menu);
    }
    Pump();
    EXPECT_EQ(sent, (std::vector<SSent>{{EVT_FILELISTCTRL_UPLOAD_SELECTION, 0},
                                        {EVT_FILELISTCTRL_RELINK_SELECTION_DEP, 5},
                                        {EVT_FILELISTCTRL_DELETE_SELECTION, 0}}));

    // Named slots: one entry per slot of the referenced partition.
    owner.partitionName = "Set List";
    // The file still has its two dependencies, which fill slots A and B. C and D have none and say
    // so, but keep their ids.
    config.hasReferences = false;
    config.hasDependencies = true;
    Rebuild(true);
    Select({0});
    EXPECT_EQ(Entries(*list->BuildPopupMenu()),
              (std::vector<std::string>{"-", "20020 Upload...", "20031 Upload To Bundle...", "20023 off Download...",
                                        "20033 Restore", "-",
                                        "Relink Program { 25000 A:  (No program) 25001 B:  (2:3 is empty) "
                                        "25002 C:  No dep 25003 D:  No dep }"}));
}

// Compares painted pixels with the palette, so it covers the way from the row attributes to the
// screen.
TEST_F(FileList, PaintsStripesErrorAndHighlightLightAndDark)
{
    config.clavinetHack = true;
    config.hasDependencies = true;
    props.banks = {{0, 12}};
    AddFile(0, 0, "Grand").SetStatus(PFT::eFileStatusInvalidChecksum);
    AddFile(0, 1, "Upright");
    // Takes rows 2 to 5 with clavinetHack on, which leaves row 6 as a free location with a plain
    // even stripe.
    AddFile(0, 2, "Clavi", 4);
    AddFile(0, 7, "Related");
    AddFile(0, 8, "Missing");
    AddFile(0, 9, "Queued").SetFlag(Protocol::FileTransfer::eFlagQueued);
    AddFile(0, 10, "Fl\xC3\xBCgel");
    owner.related[{0, 7}] = "Used by selection";
    owner.missing[{0, 8}] = "Not found: Samp Lib - Strings";
    Rebuild(true);
    // Passing through the queue state and back must leave nothing behind in the colours checked
    // below.
    list->SetDownloading(true);
    list->SetDownloading(false);
    // The third pass goes back to light, so a colour left over from the dark palette would be
    // found.
    for (bool dark : {false, true, false})
    {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance.dark = dark;
        // Changing the appearance alone tells the list nothing. This event, which the system sends
        // on such a change, makes it take over the new palette.
        wxSysColourChangedEvent change;
        list->GetEventHandler()->ProcessEvent(change);
        const CColors& colors = CColors::S_Get();
        EXPECT_EQ(colors.IsDark(), dark);
        EXPECT_EQ(Pixel(0), colors.GetColor(CColors::kColorError));
        EXPECT_EQ(Pixel(1), colors.GetColor(CColors::kColorRowOdd));
        EXPECT_EQ(Pixel(6), colors.GetColor(CColors::kColorRowEven));
        EXPECT_EQ(Pixel(7), colors.GetColor(CColors::kColorHighlight));
        EXPECT_EQ(Pixel(8), colors.GetColor(CColors::kColorMarked));
        TestSupport::SaveScreenshot(frame, dark ? "file-list-dark.png" : "file-list-light.png");
    }
}
}  // namespace
}  // namespace Brusk::FileManager::View
