// The owner-drawn buttons for real: colour sets by state and appearance,
// faces painted into a memory context, and the click state machine driven
// by the mouse events the control receives.
#include "External/Brusk/Widget/StaticText.h"
#include "External/Brusk/Widget/TabBarButton.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>
#include <wx/cshelp.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

using namespace Brusk::Widget;

namespace ButtonTests
{
using Set = CButtonBase::SColor;

// Alpha is included because the flat faces differ in nothing else: normal, hover and pressed have
// 0, 16 and 56.
std::string Str(const wxColour& c)
{
    return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue()) + "," +
           std::to_string(c.Alpha());
}
std::string Str(const Set& s)
{
    return Str(s.edge) + " | " + Str(s.background) + " | " + Str(s.outline) + " | " + Str(s.text);
}

class Buttons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetHelpText and GetHelpText store their text in the global provider, so the
        // accessibility test needs one. It is set once and shared by later tests.
        if (!wxHelpProvider::Get())
            wxHelpProvider::Set(new wxSimpleHelpProvider);
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(0, 0), wxSize(400, 300));
        // Command events travel up to the parent, so the frame hears the clicks of its child
        // buttons. The int is recorded because a check box reports its state in it.
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { clicks.push_back(e.GetInt()); });
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        // Destroy on a frame is deferred, so the event loop has to run for the frame to be really
        // deleted.
        UsbTestSupport::RunFor(20);
    }
    // Hands the event straight to the control's handler and returns when it has been handled, so
    // no real pointer is needed and the result can be checked on the next line.
    static void Send(wxWindow* w, wxEventType type, wxPoint pos = wxPoint(5, 5))
    {
        wxMouseEvent e(type);
        e.SetPosition(pos);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    // The face painted at the given size over mid grey, as an image.
    static wxImage Face(CButtonBase& button, int width, int height)
    {
        // A depth of 24 bits has no alpha channel, so what is read back is the face already
        // blended over the grey.
        wxBitmap bitmap(width, height, 24);
        {
            // The inner scope ends the context's hold on the bitmap before it is converted.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(wxColour(160, 160, 160)));
            dc.Clear();
            button.PaintTo(dc, width, height);
        }
        return bitmap.ConvertToImage();
    }
    static wxColour At(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    // Part of the fixture, so it exists before SetUp makes the frame and outlasts TearDown.
    CTestAppearance appearance;
    wxFrame* frame = nullptr;
    std::vector<int> clicks;
};

// Makes the protected double-click hook visible to the test as a counter.
class CCountingButton : public CButton
{
public:
    using CButton::CButton;
    int doubleClicks = 0;

protected:
    void OnDoubleClick() override { ++doubleClicks; }
};

// Compares the four sets of each button with literal values, indexed as in EColorState.
TEST_F(Buttons, ColourSetsByStateAndAppearance)
{
    const std::string red = "140,26,17,255 | 140,26,17,255 | 255,255,255,255 | 255,255,255,255";
    // The same in every row, since neither SetFlatColors nor the active tab writes set 3.
    const std::string disabled = "0,0,0,255 | 200,200,200,255 | 0,0,0,255 | 0,0,0,255";
    struct SCase
    {
        const char* name;
        bool dark;
        bool active;
        std::string sets[4];
    };
    const SCase cases[] = {
        {"flat light",
         false,
         false,
         {"0,0,0,56 | 0,0,0,0 | 0,0,0,255 | 0,0,0,255", "0,0,0,56 | 0,0,0,16 | 0,0,0,255 | 0,0,0,255",
          "0,0,0,56 | 0,0,0,56 | 0,0,0,255 | 0,0,0,255", disabled}},
        {"flat dark",
         true,
         false,
         {"255,255,255,56 | 0,0,0,0 | 255,255,255,255 | 255,255,255,255",
          "255,255,255,56 | 255,255,255,16 | 255,255,255,255 | 255,255,255,255",
          "255,255,255,56 | 255,255,255,56 | 255,255,255,255 | 255,255,255,255", disabled}},
        {"active light", false, true, {red, red, red, disabled}},
        {"active dark", true, true, {red, red, red, disabled}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the buttons are made, because their constructors already choose the colours.
        appearance.dark = c.dark;
        auto* tab = new CTabBarButton(frame, wxID_ANY, "PROGRAM");
        // For an inactive row this returns early, so the sets checked are those from the
        // constructor.
        tab->SetActive(c.active);
        auto* box = new CCheckboxButton(frame, wxID_ANY, "SHOW DOWNLOADS");
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(Str(tab->GetColorSet(i)), c.sets[i]) << "tab set " << i;
            // A check box has no active form, so it is compared with the flat rows alone.
            if (!c.active)
                EXPECT_EQ(Str(box->GetColorSet(i)), c.sets[i]) << "check box set " << i;
        }
        tab->Destroy();
        box->Destroy();
    }
    // An appearance change reaches the sets without any other call.
    appearance.dark = false;
    auto* tab = new CTabBarButton(frame, wxID_ANY, "PIANO");
    appearance.dark = true;
    wxSysColourChangedEvent change;
    // Changing the flag does nothing by itself; the event is what makes the button fill its sets
    // again.
    tab->GetEventHandler()->ProcessEvent(change);
    EXPECT_EQ(Str(tab->GetColorSet(0).text), "255,255,255,255");
    // On the stack, so it is destroyed and leaves the frame's children before TearDown destroys
    // the frame.
    CButton plain(frame, wxID_ANY, "x");
    EXPECT_EQ(Str(plain.GetColorSet(0)), "0,0,0,255 | 140,140,140,255 | 0,0,0,255 | 0,0,0,255");
    EXPECT_EQ(Str(plain.GetColorSet(1)), "0,0,0,255 | 200,200,200,255 | 0,0,0,255 | 0,0,0,255");
}

TEST_F(Buttons, AccessibleTextFollowsState)
{
    auto* tab = new CTabBarButton(frame, wxID_ANY, "PROGRAM");
    tab->SetTabType("partition");
    // The qualified call reads the window's own label, which holds the long text; the button's
    // override would return the short one.
    EXPECT_EQ(tab->wxControl::GetLabel(), "PROGRAM partition button");
    tab->SetActive(true);
    EXPECT_EQ(tab->GetHelpText(), "PROGRAM partition button (active)");
    // The painted label must not pick up the role or the state.
    EXPECT_EQ(tab->GetLabelText(), "PROGRAM");
    auto* box = new CCheckboxButton(frame, wxID_ANY, "SHOW DOWNLOADS");
    EXPECT_EQ(box->wxControl::GetLabel(), "SHOW DOWNLOADS checkbox");
    box->SetChecked(true);
    EXPECT_EQ(box->GetHelpText(), "SHOW DOWNLOADS checkbox (checked)");
    EXPECT_EQ(box->GetSize().y, 28);
}

// Checks single pixels of the painted face instead of a whole image, so font differences between
// systems matter little.
TEST_F(Buttons, CheckBoxFaceLightAndDark)
{
    struct SCase
    {
        const char* name;
        bool dark;
        bool enabled;
        bool checked;
        bool red;   // the box is filled brand red
        bool tick;  // a white tick crosses the box
    };
    const SCase cases[] = {
        {"light checked", false, true, true, true, true},
        {"dark checked", true, true, true, true, true},
        {"light unchecked", false, true, false, false, false},
        {"disabled checked", false, false, true, false, false},
        {"dark disabled checked", true, false, true, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        appearance.dark = c.dark;
        auto* box = new CCheckboxButton(frame, wxID_ANY, "SHOW DOWNLOADS");
        box->SetChecked(c.checked);
        // Disabling comes after checking, so the box still holds its checked state and just the
        // drawing may differ.
        box->Enable(c.enabled);
        const int width = box->GetSize().x;
        const wxImage face = Face(*box, width, 28);
        // Box from (1,1) of 26 x 26: a corner of its inside and the tick's middle stroke.
        EXPECT_EQ(At(face, 4, 22) == wxColour(140, 26, 17), c.red);
        // The same sums as in Paint: a box of 26 less two pen widths of 3 gives 20, and the point
        // becomes (12,19), where the two strokes meet.
        const int d = 26 - 6;
        const wxPoint mid(2 * d / 5 + 4, 3 * d / 4 + 4);
        EXPECT_EQ(At(face, mid.x, mid.y) == wxColour(255, 255, 255), c.tick);
        // The dark appearance draws white text, which the search for dark pixels could not find.
        if (!c.dark)
        {
            int firstInk = -1;
            // Starts right of the box, which ends before x = 28, and goes column by column, so the
            // first hit is the label's left edge.
            for (int x = 28; x < width && firstInk < 0; ++x)
                for (int y = 0; y < 28 && firstInk < 0; ++y)
                    if (At(face, x, y).Red() < 80)
                        firstInk = x;
            // The label is drawn at 26 + 8 + 1 = 35, and up to two pixels are allowed for the
            // blank margin of the first letter. With no ink found the value is still -1 and this
            // fails.
            EXPECT_GE(firstInk, 35);
            EXPECT_LE(firstInk, 37);
        }
        box->Destroy();
    }
}

TEST_F(Buttons, ClicksFromTheMouse)
{
    auto* button = new CCountingButton(frame, 4711, "OK", wxPoint(0, 0), wxSize(60, 30));
    // On for the whole test, so the short presses also show that a quick release adds no repeated
    // click.
    button->SetRepeatEnabled(true);
    // A short press and release.
    Send(button, wxEVT_LEFT_DOWN);
    Send(button, wxEVT_LEFT_UP);
    EXPECT_EQ(clicks.size(), 1u);
    // Released outside: the mouse was captured, so it clicks.
    Send(button, wxEVT_LEFT_DOWN);
    Send(button, wxEVT_LEAVE_WINDOW, wxPoint(200, 200));
    // Leaving with the button held must not drop the pressed state.
    EXPECT_EQ(button->GetColorState(), CButtonBase::ePressed);
    Send(button, wxEVT_LEFT_UP, wxPoint(200, 200));
    EXPECT_EQ(clicks.size(), 2u);
    // A double click: press, release, double-click press, release.
    clicks.clear();
    Send(button, wxEVT_LEFT_DOWN);
    Send(button, wxEVT_LEFT_UP);
    // wx sends this in place of the second press, so it has to count as a press too, or the second
    // click would be lost.
    Send(button, wxEVT_LEFT_DCLICK);
    Send(button, wxEVT_LEFT_UP);
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_EQ(button->doubleClicks, 1);
    // Disabled: nothing.
    clicks.clear();
    button->Enable(false);
    EXPECT_EQ(button->GetColorState(), CButtonBase::eDisabled);
    // Send still delivers both events, so it is up to the button to ignore them.
    Send(button, wxEVT_LEFT_DOWN);
    Send(button, wxEVT_LEFT_UP);
    EXPECT_TRUE(clicks.empty());
    // Held past the first repeat, then hidden: the repeat stops with the press.
    button->Enable(true);
    Send(button, wxEVT_LEFT_DOWN);
    // No release is sent, so the click awaited here can come from the repeat timer alone.
    UsbTestSupport::RunUntil([&] { return !clicks.empty(); });
    EXPECT_EQ(clicks.size(), 1u);
    button->Hide();
    EXPECT_EQ(button->GetColorState(), CButtonBase::eNormal);
    // The count is taken after hiding, and the wait of 250 ms is longer than the first repeat
    // interval of 100 ms, so a timer still running would add a click.
    const size_t held = clicks.size();
    UsbTestSupport::RunFor(250);
    EXPECT_EQ(clicks.size(), held);
}

// The rows sit on both sides of each step: 10 and 11, 30 and 31, 50 and 51. The 500 shows that the
// interval shrinks no further.
TEST_F(Buttons, RepeatIntervalByCount)
{
    const struct
    {
        int count;
        int ms;
    } rows[] = {{1, 100}, {10, 100}, {11, 50}, {30, 50}, {31, 25}, {50, 25}, {51, 12}, {500, 12}};
    for (const auto& r : rows)
        EXPECT_EQ(CButtonBase::S_RepeatInterval(r.count), r.ms) << "count " << r.count;
}

TEST_F(Buttons, CheckBoxClickCarriesTheNewState)
{
    auto* box = new CCheckboxButton(frame, wxID_ANY, "SHOW DOWNLOADS");
    Send(box, wxEVT_LEFT_DOWN);
    Send(box, wxEVT_LEFT_UP);
    Send(box, wxEVT_LEFT_DOWN);
    Send(box, wxEVT_LEFT_UP);
    // Comparing the whole list checks number and order at once: the first click reports checked,
    // the second unchecked.
    EXPECT_EQ(clicks, (std::vector<int>{1, 0}));
}

TEST_F(Buttons, StaticTextFontAndLightDarkBitmap)
{
    auto* text = new CStaticText(frame, wxID_ANY, "Info");
    // A roman face of 13 points, so that both the change of family and the kept size can be seen.
    text->SetFont(wxFont(13, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    text->SetBold(true);
    EXPECT_EQ(text->GetFont().GetPointSize(), 13);
    EXPECT_EQ(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(text->GetFont().GetFamily(), wxFONTFAMILY_SWISS);
    text->IncSize(2);
    // A negative step must undo a positive one exactly.
    text->IncSize(-2);
    EXPECT_EQ(text->GetFont().GetPointSize(), 13);

    // Different sizes, so that the width tells which image is shown.
    wxBitmap light(4, 4), dark(6, 6);
    appearance.dark = true;
    auto* bitmap = new CLightAndDarkBitmap(frame, light, dark);
    // The dark image must be there from the constructor, before any colour event.
    EXPECT_EQ(bitmap->GetBitmap().GetWidth(), 6);
    appearance.dark = false;
    wxSysColourChangedEvent change;
    bitmap->GetEventHandler()->ProcessEvent(change);
    EXPECT_EQ(bitmap->GetBitmap().GetWidth(), 4);
}
}  // namespace ButtonTests
