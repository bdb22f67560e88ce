// The Sound Library button for real: its size from its texts, and the image
// and text colour it paints in each state and appearance.
#include "External/Brusk/SoundLibraryButton/SoundLibraryButton.h"
#include "External/Brusk/SoundLibraryButton/SoundLibraryImages.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

using namespace Brusk::FileManager::View;

namespace SoundLibraryButtonTests
{
// Gives "red,green,blue" so that a failed comparison prints readable numbers; alpha is left out.
std::string Str(const wxColour& c)
{
    return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
}

// Gives each test a shown frame to hold its buttons and an appearance it can switch. GoogleTest
// builds a new fixture object per test, so a change of appearance.dark is made on that test's own
// object.
class LibraryButton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "library button", wxPoint(0, 0), wxSize(400, 300));
        frame->Show();
    }
    void TearDown() override
    {
        // Destroying a frame only schedules its deletion, so events are run for a moment
        // afterwards to let it happen before the next test.
        frame->Destroy();
        UsbTestSupport::RunFor(20);
    }
    CSoundLibraryButton* Make(const wxString& title, const wxString& subtitle)
    {
        using namespace Images;
        // The frame is the parent and owns the button, so a test need not delete it.
        return new CSoundLibraryButton(frame, 30012, title, subtitle, ButtonCacheNormal.svg, ButtonCacheHover.svg,
                                       ButtonCacheDisabledLight.svg, ButtonCacheDisabledDark.svg);
    }
    static void Send(wxWindow* w, wxEventType type)
    {
        // The event goes straight to the window's handler and is processed before Send returns, so
        // the state can be checked on the next line without a real pointer. The position (5, 5)
        // lies inside even the narrowest button, which is 58 by 88.
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(5, 5));
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    // The face as the paint handler draws it, over mid grey.
    static wxImage Face(CSoundLibraryButton& button)
    {
        const wxSize size = button.GetButtonSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the memory DC before the bitmap is converted, because a bitmap
            // should not be read while it is still selected into a DC.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
            dc.Clear();
            button.PaintTo(dc, size.x, size.y);
        }
        return bitmap.ConvertToImage();
    }
    static wxColour ImageAt(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    // Whether some pixel of the rows [top, bottom) has exactly this colour.
    static bool HasColour(const wxImage& image, int top, int bottom, const wxColour& colour)
    {
        // The comparison is exact, so blended pixels at the edges of letters do not count; at
        // least one fully covered pixel is needed.
        for (int y = top; y < bottom && y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                    image.GetBlue(x, y) == colour.Blue())
                    return true;
        return false;
    }

    Brusk::Widget::CTestAppearance appearance;
    wxFrame* frame = nullptr;
};

TEST_F(LibraryButton, SizeIsTheWidestOfTextsAndImagePlusMargins)
{
    // Both texts are narrower than the image, so the image sets the width: 48 + 2 * 5 = 58.
    CSoundLibraryButton* narrow = Make("a", "b");
    EXPECT_EQ(narrow->GetImageSize(), wxSize(48, 48));
    EXPECT_EQ(narrow->GetButtonSize(), wxSize(58, 88));
    EXPECT_EQ(narrow->GetSize(), wxSize(58, 88));
    EXPECT_EQ(narrow->GetMinSize(), wxSize(58, 88));
    EXPECT_EQ(narrow->GetLabel(), "a b");

    CSoundLibraryButton* wide = Make("A Title Much Wider Than The Image", "sub");
    const int titleWidth = wide->GetTitleSize().x;
    // The expectations below hold only if the title is wider than the image, so the test stops
    // here when it is not.
    ASSERT_GT(titleWidth, 48);
    EXPECT_EQ(wide->GetButtonSize(), wxSize(titleWidth + 10, 88));
    // The title starts at the margin and the image sits in the middle above it.
    const wxImage face = Face(*wide);
    // Searches column by column from the left through the title's rows, 56 to 71, for the first
    // pixel that differs from the grey background. It stays -1 when nothing was drawn, which then
    // fails the lower bound of 5.
    int firstText = -1;
    for (int x = 0; x < face.GetWidth() && firstText < 0; ++x)
        for (int y = 56; y < 72; ++y)
            if (face.GetRed(x, y) != 128 || face.GetGreen(x, y) != 128)
            {
                firstText = x;
                break;
            }
    EXPECT_GE(firstText, 5);
    EXPECT_LE(firstText, 7) << "a bold capital starts at or just after its origin";
    // The same centring as in Paint: a title 200 wide gives a button of 210 and an image that
    // starts at 81.
    const int imageLeft = (titleWidth + 10 - 48) / 2;
    // The arrow of the cache drawing runs down the image's middle.
    EXPECT_EQ(Str(ImageAt(face, imageLeft + 24, 10)), "140,27,16");
}

TEST_F(LibraryButton, ImageAndTextColourFollowStateAndAppearance)
{
    struct SCase
    {
        const char* name;
        bool dark;
        const char* state;  // normal, hover, pressed, disabled
        const char* imageColour;
        const char* textColour;
    };
    // The pressed rows repeat the hover rows because both states share image and text colour. In
    // the dark appearance the hover image keeps its colour while the text turns white.
    const SCase cases[] = {
        {"normal light", false, "normal", "140,27,16", "0,0,0"},
        {"normal dark", true, "normal", "140,27,16", "191,191,191"},
        {"hover light", false, "hover", "221,81,74", "221,81,74"},
        {"hover dark", true, "hover", "221,81,74", "255,255,255"},
        {"pressed light", false, "pressed", "221,81,74", "221,81,74"},
        {"pressed dark", true, "pressed", "221,81,74", "255,255,255"},
        {"disabled light", false, "disabled", "191,191,191", "191,191,191"},
        {"disabled dark", true, "disabled", "96,96,96", "96,96,96"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        appearance.dark = c.dark;
        CSoundLibraryButton* button = Make("Save To", "Offline Cache");
        const std::string state = c.state;
        // A press needs the pointer inside first, so pressed sends the enter event as well and
        // then the button down event.
        if (state == "hover" || state == "pressed")
            Send(button, wxEVT_ENTER_WINDOW);
        if (state == "pressed")
            Send(button, wxEVT_LEFT_DOWN);
        if (state == "disabled")
            button->Disable();
        EXPECT_EQ(Str(button->StateTextColour()), c.textColour);
        const wxImage face = Face(*button);
        // Column 24 is the middle of the 48 wide image, where row 10 meets the coloured part of
        // the drawing.
        const int left = (button->GetButtonSize().x - 48) / 2;
        EXPECT_EQ(Str(ImageAt(face, left + 24, 10)), c.imageColour);
        // Rows 56 to 87 hold both text lines and none of the image, which ends at row 47, so a
        // match here comes from the texts.
        EXPECT_TRUE(HasColour(face, 56, 88, button->StateTextColour())) << "texts in the state's colour";
        // The press is ended before the button is destroyed, so that no case leaves one open for
        // the next.
        if (state == "pressed")
            Send(button, wxEVT_LEFT_UP);
        button->Destroy();
    }
}

TEST_F(LibraryButton, AppearanceChangeSwapsTheDisabledImage)
{
    appearance.dark = false;
    CSoundLibraryButton* button = Make("Transfer", "To Instrument");
    button->Disable();
    const int left = (button->GetButtonSize().x - 48) / 2;
    // Paints the button anew on each call, so the second check sees the face after the change and
    // not a stored picture.
    auto imageAt = [&] { return Str(ImageAt(Face(*button), left + 24, 10)); };
    EXPECT_EQ(imageAt(), "191,191,191");
    appearance.dark = true;
    // The notice is sent by hand, since changing the test appearance is not a system colour change
    // that would deliver one.
    wxSysColourChangedEvent change;
    button->GetEventHandler()->ProcessEvent(change);
    EXPECT_EQ(imageAt(), "96,96,96");
}
}  // namespace SoundLibraryButtonTests
