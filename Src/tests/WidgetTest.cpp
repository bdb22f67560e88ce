// The shell's own controls: the progress bar painted light and dark, the
// notebook's hidden pages, and the tool bar's buttons, images and logo.
#include "External/Brusk/Widget/tests/TestAppearance.h"
#include "Src/Notebook.h"
#include "Src/ProgressBar.h"
#include "Src/ToolBar.h"
#include "Src/tests/ShellTestSupport.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/statbmp.h>

#include <chrono>
#include <cmath>

using namespace ShellTests;

namespace ShellWidgetTests
{
// Drives the real controls inside a live frame and checks what they paint, report and send. One
// fixture opens the frame before each test and tears it down afterwards; the tool bar fixture
// builds on it and adds a panel and a tool bar. Appearance checks paint a control into an
// off-screen bitmap and read single pixels, so they do not depend on the screen. Time-dependent
// checks run the event loop through RunFor and RunUntil, because timers and deferred work advance
// only while it runs. Controls made with new belong to their parent window and go with it.
class Widgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "widgets", wxPoint(0, 0), wxSize(1400, 300));
        frame->Show();
    }
    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion. The short run of the event loop
        // lets the deletion happen before the next test opens its own frame.
        frame->Destroy();
        RunFor(20);
    }
    template <class Painter>
    static wxImage PaintOver(int width, int height, Painter paint)
    {
        // A bitmap needs at least one pixel each way, so a zero size is raised to 1 here. The
        // painter still gets whatever size the caller passes it.
        wxBitmap bitmap(std::max(width, 1), std::max(height, 1), 24);
        {
            // The inner block ends the DC's life before the conversion: a bitmap must not be read
            // while it is still selected into a memory DC.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            paint(dc);
        }
        return bitmap.ConvertToImage();
    }

    Brusk::Widget::CTestAppearance appearance;
    CShellEnvironment environment;
    wxFrame* frame = nullptr;
};

TEST_F(Widgets, ProgressBarTrackAndFill)
{
    const wxColour red(140, 26, 17), white(255, 255, 255);
    struct SCase
    {
        const char* name;
        bool dark;
        double value;
        int width, height;
        // Expected geometry in pixels. A bar of 15 is centred in the height, so 25 gives top (25 -
        // 15) / 2 = 5, while a height of 10 is filled whole from 0. The fill is the value held to
        // 0..1 times the width: 0.25 of 200 is 50, and 1.7 gives all 100.
        int top, barHeight, fill;
        wxColour track;
    };
    const SCase cases[] = {
        {"half, light", false, 0.5, 300, 25, 5, 15, 150, wxColour(191, 191, 191)},
        {"half, dark", true, 0.5, 300, 25, 5, 15, 150, wxColour(68, 68, 68)},
        {"idle, light", false, 0, 300, 25, 5, 15, 0, wxColour(224, 224, 224)},
        {"idle, dark", true, 0, 300, 25, 5, 15, 0, wxColour(55, 55, 55)},
        {"low bar fills from the top", false, 0.25, 200, 10, 0, 10, 50, wxColour(191, 191, 191)},
        {"above one is full", false, 1.7, 100, 15, 0, 15, 100, wxColour(191, 191, 191)},
        {"below zero is idle", false, -0.2, 100, 15, 0, 15, 0, wxColour(224, 224, 224)},
        {"not a number is idle", false, std::nan(""), 100, 15, 0, 15, 0, wxColour(224, 224, 224)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the bar is made and painted, so that both steps see the appearance of this
        // case.
        appearance.dark = c.dark;
        auto* bar = new CProgressBar(frame);
        bar->Set(c.value);
        const wxImage image = PaintOver(c.width, c.height, [&](wxDC& dc) { bar->Paint(dc, c.width, c.height); });
        // Edges are blended by anti-aliasing: rows and columns are read one pixel inside them.
        for (int y = 0; y < c.height; ++y)
        {
            // With top 5 and height 15, rows 6 to 18 count as inside and rows up to 3 or from 21
            // as outside; 4, 5, 19 and 20 are skipped as possible blends. Outside rows stay white
            // even in dark mode, so Paint must leave them untouched.
            const bool inside = y > c.top && y < c.top + c.barHeight - 1;
            const bool outside = y < c.top - 1 || y > c.top + c.barHeight;
            if (!inside && !outside)
                continue;
            EXPECT_EQ(PixelAt(image, c.width - 3, y), Rgb(outside ? white : c.fill == c.width ? red : c.track))
                << "right end, y " << y;
            // Only a partial fill has an edge to examine. For a fill of 150, column 147 must be
            // red and column 153 the track; an idle or full bar is covered by the right-end check
            // alone.
            if (c.fill > 3 && c.fill < c.width && inside)
            {
                EXPECT_EQ(PixelAt(image, c.fill - 3, y), Rgb(red)) << "end of the fill, y " << y;
                EXPECT_EQ(PixelAt(image, c.fill + 3, y), Rgb(c.track)) << "after the fill, y " << y;
            }
        }
        bar->Destroy();
    }
    // Nothing is painted at zero size.
    auto* bar = new CProgressBar(frame);
    bar->Set(0.5);
    // The bitmap is 10 by 10 but Paint is told a width of 0, so a stray drawing would show on the
    // white.
    const wxImage empty = PaintOver(10, 10, [&](wxDC& dc) { bar->Paint(dc, 0, 10); });
    EXPECT_EQ(PixelAt(empty, 5, 5), Rgb(white));
}

TEST_F(Widgets, ProgressBarClearsAfterFullOnlyIfStillFull)
{
    CProgressBar::S_SetClearDelayForTests(30);
    auto* bar = new CProgressBar(frame);
    bar->Set(1);
    EXPECT_TRUE(RunUntil([&] { return bar->Get() == 0; }));
    // The second value arrives before the event loop runs again, so the clear started by the full
    // bar is still pending. It must leave 0.4 alone; waiting 100 ms goes well past the 30 ms
    // delay.
    bar->Set(1);
    bar->Set(0.4);
    RunFor(100);
    EXPECT_EQ(bar->Get(), 0.4);
    // The delay is static and shared by all bars, so the 30 ms must not carry over into later
    // tests.
    CProgressBar::S_SetClearDelayForTests(0);
}

TEST_F(Widgets, ProgressBarRedrawsAtAFrameRateAndEndsOnTheLatestFill)
{
    auto* bar = new CProgressBar(frame);
    bar->SetSize(600, 20);
    ASSERT_TRUE(RunUntil([&] { return bar->GetClientSize().x == 600; }));
    RunFor(50);
    const int width = bar->GetClientSize().x;
    // A report for every pixel of fill, with the event loop running between them.
    int redraws = 0;
    long drawn = bar->GetDrawnFill();
    const auto start = std::chrono::steady_clock::now();
    for (int px = 1; px < width - 1; ++px)
    {
        bar->Set(double(px) / width);
        RunFor(1);
        // Counts changes seen between two reports, not paint calls: several redraws within one
        // RunFor count once.
        if (bar->GetDrawnFill() != drawn)
            ++redraws, drawn = bar->GetDrawnFill();
    }
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(redraws, 2);
    // The limit follows the measured time, so a slow machine is allowed more redraws. If kRedrawMs
    // were 40, a run of 800 ms would allow 800 / 40 + 2 = 22; the 2 leaves room for the
    // rounded-down division and a redraw at either end.
    EXPECT_LE(redraws, elapsedMs / CProgressBar::kRedrawMs + 2) << width << " reports in " << elapsedMs << " ms";
    // The last report was (width - 2) / width. It may fall between two redraws, so a delayed
    // redraw has to bring it in without another Set.
    EXPECT_TRUE(RunUntil([&] { return bar->GetDrawnFill() == width - 2; })) << "the latest fill is drawn";

    // Starting, full and idle show at once.
    const struct
    {
        double value;
        long fill;
    } atOnce[] = {{0.4 / width, 0}, {1, width}, {0, -1}};
    // No event loop runs between Set and the check, so Set itself must update the drawn fill. A
    // value worth 0.4 pixel gives 0, which differs from the -1 of an idle bar.
    for (const auto& c : atOnce)
    {
        bar->Set(c.value);
        EXPECT_EQ(bar->GetDrawnFill(), c.fill) << c.value;
    }
}

TEST_F(Widgets, NotebookHidesAndShowsPages)
{
    auto* book = new CNotebook(frame, 25001, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    wxWindow* pages[3];
    const char* titles[3] = {"Program", "Piano", "Samp Lib"};
    for (int i = 0; i < 3; ++i)
    {
        pages[i] = new wxWindow(book, wxID_ANY);
        book->AddPage(pages[i], titles[i]);
    }
    // Bound after the pages are added, so events from adding them are not counted.
    int changes = 0;
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [&](wxBookCtrlEvent&) { ++changes; });

    struct SStep
    {
        const char* name;
        int page;
        bool show;
        std::vector<std::string> order;  // page titles afterwards
        unsigned hidden;
        // -2 means not examined; -1 could not serve, being wxNOT_FOUND.
        int selection;
        int events;  // page-change events of this step; -1 not examined
    };
    // The steps share one notebook and each starts from the state the last one left. The page
    // number indexes the pages array, not the tabs: with Program hidden, pages[2] sits at tab 1,
    // hence selection 1. Program then returns behind the other two, at tab 2.
    const SStep steps[] = {
        {"hide the first page", 0, false, {"Piano", "Samp Lib"}, 1, -2, -1},
        {"hide it again: stored once", 0, false, {"Piano", "Samp Lib"}, 1, -2, 0},
        {"show a visible page: switch without events", 2, true, {"Piano", "Samp Lib"}, 1, 1, 0},
        {"bring the hidden page back at the end, selected", 0, true, {"Piano", "Samp Lib", "Program"}, 0, 2, -1},
    };
    for (const SStep& s : steps)
    {
        SCOPED_TRACE(s.name);
        const int before = changes;
        book->ShowPage(pages[s.page], s.show);
        std::vector<std::string> order;
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            order.push_back(book->GetPageText(i).ToStdString());
        EXPECT_EQ(order, s.order);
        EXPECT_EQ(book->GetHiddenPageCount(), s.hidden);
        if (s.selection != -2)
        {
            EXPECT_EQ(book->GetSelection(), s.selection);
        }
        if (s.events >= 0)
        {
            EXPECT_EQ(changes - before, s.events);
        }
    }
    // The index equals the count, one past the last hidden page, and must give null.
    EXPECT_EQ(book->GetHiddenPage(book->GetHiddenPageCount()), nullptr);
    // The selection stands at 2 after the last step, so this call has to move it.
    book->SetSelectionByName("Piano");
    EXPECT_EQ(book->GetSelection(), 0);
    book->SetSelectionByName("piano");
    EXPECT_EQ(book->GetSelection(), 0);
    auto* empty = new CNotebook(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "");
    empty->SetSelectionByName("Piano");
    EXPECT_EQ(empty->GetSelection(), wxNOT_FOUND);
}

class ToolBarTest : public Widgets
{
protected:
    void SetUp() override
    {
        Widgets::SetUp();
        // The panel must exist before the tool bar, which is handed only the frame and puts its
        // controls into this panel.
        panel = new wxPanel(frame, wxXmlResource::GetXRCID("ID_TOOLBAR"), wxPoint(0, 0), wxSize(1400, 90));
        panel->SetBackgroundColour(wxColour(140, 26, 17));
        new wxStaticText(panel, wxID_ANY, "placeholder");
        toolBar = std::make_unique<CToolBar>(frame);
    }
    // Paints one button at its own size over the bar's red, because a disabled face blends with
    // what lies beneath it.
    wxImage Face(EToolBar tool)
    {
        CToolBarButton* button = toolBar->GetTool(tool);
        const wxSize size = button->GetSize();
        return PaintOver(size.x, size.y, [&](wxDC& dc) {
            dc.SetBackground(wxBrush(wxColour(140, 26, 17)));
            dc.Clear();
            button->PaintTo(dc, size.x, size.y);
        });
    }
    // The brightest pixel of the caption row and of the icon area.
    static int Brightest(const wxImage& image, int top, int bottom)
    {
        int best = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                best = std::max(best, int(image.GetGreen(x, y)));
        return best;
    }

    wxPanel* panel = nullptr;
    std::unique_ptr<CToolBar> toolBar;
};

TEST_F(ToolBarTest, ButtonsSizesAndAccessibleText)
{
    for (int i = 0; i < kToolCnt; ++i)
    {
        CToolBarButton* button = toolBar->GetTool(EToolBar(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetId(), CToolBar::S_GetToolId(EToolBar(i)));
        EXPECT_EQ(button->GetSize().y, 82);
        EXPECT_GE(button->GetSize().x, 55);
    }
    EXPECT_EQ(toolBar->GetTool(kToolSoundLibrary)->GetId(), 10066);
    EXPECT_EQ(toolBar->GetTool(kToolInfo)->GetId(), 10065);
    EXPECT_EQ(toolBar->GetTool(kToolDelete)->GetSize().x, 55);
    EXPECT_EQ(toolBar->GetTool(kToolSoundUp)->GetLabel(), "Upload Sound");
    EXPECT_EQ(toolBar->GetTool(kToolInfo)->GetLabel(), "Info off");
    toolBar->ToolCheck(kToolInfo, true);
    EXPECT_EQ(toolBar->GetTool(kToolInfo)->GetHelpText(), "Info on");
    EXPECT_EQ(panel->GetChildren().GetCount(), size_t(kToolCnt + 5 + 1));
}

TEST_F(ToolBarTest, ImageAndCaptionByStateAndActiveFlag)
{
    struct SCase
    {
        const char* name;
        bool enabled;
        bool active;
        bool hover;
        int caption;  // brightest green of the caption row
    };
    // Active wins over hover, and disabled wins over active. The disabled figure mixes 153/255 of
    // the normal 191 with 102/255 of the background's 26: 114 + 10 = 124 in whole numbers.
    const SCase cases[] = {
        {"normal", true, false, false, 191},
        {"active", true, true, false, 255},
        {"hover", true, false, true, 217},
        {"hover and active", true, true, true, 255},
        {"disabled and active", false, true, false, 191 * 153 / 255 + 26 * 102 / 255},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        toolBar->ToolEnable(kToolDelete, c.enabled);
        toolBar->ToolCheck(kToolDelete, c.active);
        CToolBarButton* button = toolBar->GetTool(kToolDelete);
        // The same button serves all rows, so a leave event is sent where no hover is wanted,
        // clearing that of the row before.
        wxMouseEvent move(c.hover ? wxEVT_ENTER_WINDOW : wxEVT_LEAVE_WINDOW);
        move.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(move);
        const wxImage face = Face(kToolDelete);
        // A tolerance of 8 keeps normal and hover apart: normal reaches 199 at most and hover
        // starts at 209.
        EXPECT_NEAR(Brightest(face, 58, 80), c.caption, 8);
        EXPECT_NEAR(Brightest(face, 14, 50), c.caption, 14);
    }
}

TEST_F(ToolBarTest, LogoHidesWhenTheBarIsTooNarrow)
{
    CToolBarButton* restore = toolBar->GetTool(kToolRestore);
    const int edge = restore->GetPosition().x + restore->GetSize().x;
    EXPECT_EQ(toolBar->GetLogo()->GetSize(), wxSize(134, 45));
    // The logo needs its 134 pixels plus 40 beyond the right edge of the last button measured.
    // With that edge at 800, a width of 974 shows it and 973 hides it; the third row proves that
    // hiding can be undone.
    const struct
    {
        const char* name;
        int width;
        bool shown;
    } rows[] = {{"exactly enough", edge + 134 + 40, true},
                {"one pixel short", edge + 134 + 39, false},
                {"wide again", edge + 300, true}};
    for (const auto& r : rows)
    {
        toolBar->ShowOrHideLogo(wxSize(r.width, 90));
        EXPECT_EQ(toolBar->GetLogo()->IsShown(), r.shown) << r.name;
    }
}

TEST_F(ToolBarTest, ClickSendsTheToolIdUnlessDisabled)
{
    std::vector<int> ids;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { ids.push_back(e.GetId()); });
    // The enabled pass comes first and must add one id; the disabled pass sends the same press and
    // release and must add none.
    for (bool enabled : {true, false})
    {
        toolBar->ToolEnable(kToolSoundLibrary, enabled);
        CToolBarButton* button = toolBar->GetTool(kToolSoundLibrary);
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
        {
            wxMouseEvent e(type);
            e.SetPosition(wxPoint(5, 5));
            e.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(e);
        }
    }
    // The braces make a list holding the single id 10066, not a vector of that length.
    EXPECT_EQ(ids, std::vector<int>{10066});
}
}  // namespace ShellWidgetTests
