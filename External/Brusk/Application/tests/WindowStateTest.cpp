/*
 * Checks how window placement is restored and saved, using a list of rectangles in place of real
 * monitors and a configuration held in memory. The first test writes raw keys under /Window and
 * compares what Load hands back; the second calls Save, reads the raw keys, then loads again
 * through the same object. Each table row builds its own store and displays, so no row depends on
 * another. The expected numbers follow from the shared limits and the 1600 x 1000 main display.
 */
#include "External/Brusk/Application/WindowState.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/mstream.h>

#include <memory>
#include <optional>
#include <vector>

namespace WindowStateTests
{
// A display's index is its position in the vector, so the order given by a test decides which one
// FindDisplay reports when areas overlap.
class CFakeDisplays : public Brusk::IDisplayList
{
public:
    explicit CFakeDisplays(std::vector<wxRect> areas) : m_areas(std::move(areas)) {}
    int FindDisplay(const wxPoint& point) const override
    {
        // Contains leaves out the right and bottom edges: with a display at 0 and 1600 wide, x =
        // 1599 is inside, while x = 1600 belongs to a neighbour that starts there.
        for (size_t i = 0; i < m_areas.size(); ++i)
            if (m_areas[i].Contains(point))
                return static_cast<int>(i);
        return -1;
    }
    // at() throws for an index outside the list, also for a -1 passed on from FindDisplay, so a
    // missed "no display" check fails the test instead of reading stray memory.
    wxRect GetGeometry(int index) const override { return m_areas.at(index); }

private:
    std::vector<wxRect> m_areas;
};

std::unique_ptr<wxFileConfig> EmptyStore()
{
    // The configuration is parsed inside the constructor, so the local stream may end with this
    // function. Built from a stream, it has no file behind it and leaves nothing on disk.
    wxMemoryInputStream empty("", 0);
    return std::make_unique<wxFileConfig>(empty);
}

struct SStored
{
    long x, y, w, h;
    bool maximized;
};

// In order: fallback position, default size, smallest size, and a largest size where -1 means no
// limit.
const Brusk::SWindowLimits kLimits{wxPoint(44, 22), wxSize(800, 600), wxSize(100, 50), wxSize(-1, -1)};
// The default 800 x 600 window centred here lands at ((1600 - 800) / 2, (1000 - 600) / 2) = (400,
// 200).
const wxRect kMain(0, 0, 1600, 1000);
}  // namespace WindowStateTests

TEST(WindowState, LoadAppliesTheDisplayRules)
{
    using namespace WindowStateTests;
    struct SCase
    {
        const char* name;
        std::vector<wxRect> displays;
        // Empty means that no key is written at all, which is a different case from stored zeros.
        std::optional<SStored> stored;
        wxSize maxSize;
        wxPoint expectPos;
        wxSize expectSize;
        bool expectMaximized;  // false also when nothing is written
    };
    // In the second row the centred top edge is (640 - 600) / 2 = 20, which is lifted to 22, while
    // the left edge stays at (1000 - 800) / 2 = 100.
    const SCase cases[] = {
        {"nothing stored: default size centred", {kMain}, std::nullopt, wxSize(-1, -1), wxPoint(400, 200),
         wxSize(800, 600), false},
        {"centred top edge at 21 or less becomes 22", {wxRect(0, 0, 1000, 640)}, std::nullopt, wxSize(-1, -1),
         wxPoint(100, 22), wxSize(800, 600), false},
        {"negative stored position ignores the whole state", {kMain}, SStored{-5, 100, 900, 700, true},
         wxSize(-1, -1), wxPoint(400, 200), wxSize(800, 600), false},
        {"zero stored width ignores the whole state", {kMain}, SStored{10, 100, 0, 700, false}, wxSize(-1, -1),
         wxPoint(400, 200), wxSize(800, 600), false},
        {"stored state kept", {kMain}, SStored{120, 80, 900, 700, false}, wxSize(-1, -1), wxPoint(120, 80),
         wxSize(900, 700), false},
        {"position on a second display", {kMain, wxRect(1600, 0, 1280, 1024)}, SStored{1700, 50, 1200, 900, false},
         wxSize(-1, -1), wxPoint(1700, 50), wxSize(1200, 900), false},
        {"display gone: fallback position, size clamped there", {kMain}, SStored{3000, 100, 1900, 700, false},
         wxSize(-1, -1), wxPoint(44, 22), wxSize(1600, 700), false},
        {"no display at the fallback either: default size", {wxRect(2000, 0, 1600, 1000)},
         SStored{5000, 100, 900, 700, false}, wxSize(-1, -1), wxPoint(44, 22), wxSize(800, 600), false},
        {"size larger than the display is clamped", {kMain}, SStored{0, 30, 3000, 2000, false}, wxSize(-1, -1),
         wxPoint(0, 30), wxSize(1600, 1000), false},
        {"then a maximum lowers it further", {kMain}, SStored{0, 30, 3000, 2000, false}, wxSize(1200, 900),
         wxPoint(0, 30), wxSize(1200, 900), false},
        {"below the minimum is raised", {kMain}, SStored{0, 30, 20, 10, false}, wxSize(-1, -1), wxPoint(0, 30),
         wxSize(100, 50), false},
        {"top edge 10 not maximised becomes 22", {kMain}, SStored{50, 10, 900, 700, false}, wxSize(-1, -1),
         wxPoint(50, 22), wxSize(900, 700), false},
        {"top edge 10 maximised stays", {kMain}, SStored{50, 10, 900, 700, true}, wxSize(-1, -1), wxPoint(50, 10),
         wxSize(900, 700), true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto store = EmptyStore();
        if (c.stored)
        {
            // Absolute keys leave the store's current path as it was, so the /Window path checked
            // at the end does not come from these writes.
            store->Write("/Window/PosX", c.stored->x);
            store->Write("/Window/PosY", c.stored->y);
            store->Write("/Window/SizeX", c.stored->w);
            store->Write("/Window/SizeY", c.stored->h);
            store->Write("/Window/IsMaximized", c.stored->maximized);
        }
        // Declared after the store and before the state, so both outlive the object built from
        // them.
        CFakeDisplays displays(c.displays);
        Brusk::SWindowLimits limits = kLimits;
        limits.maxSize = c.maxSize;
        Brusk::CWindowState state(*store, displays, limits);

        // No row expects -1 in position or size, so a value that Load leaves untouched shows up as
        // a failure.
        wxPoint pos(-1, -1);
        wxSize size(-1, -1);
        bool maximized = false;
        state.Load(pos, size, &maximized);
        EXPECT_EQ(pos, c.expectPos);
        EXPECT_EQ(size, c.expectSize);
        EXPECT_EQ(maximized, c.expectMaximized);
        EXPECT_EQ(store->GetPath(), "/Window");
    }
}

TEST(WindowState, SaveKeepsTheWindowOnADisplayAndRoundTrips)
{
    using namespace WindowStateTests;
    struct SCase
    {
        const char* name;
        wxPoint pos;
        wxSize size;
        bool maximized;
        wxPoint expectPos;
        wxSize expectSize;
    };
    // At x = -4000 the window is on no display: the position falls back to (44, 22), but 1000 x
    // 700 fits the main display and is kept.
    const SCase cases[] = {
        {"plain", wxPoint(300, 200), wxSize(1000, 700), false, wxPoint(300, 200), wxSize(1000, 700)},
        {"maximised", wxPoint(0, 0), wxSize(1600, 1000), true, wxPoint(0, 0), wxSize(1600, 1000)},
        {"off every display", wxPoint(-4000, 200), wxSize(1000, 700), false, wxPoint(44, 22), wxSize(1000, 700)},
        {"too large", wxPoint(10, 30), wxSize(5000, 5000), false, wxPoint(10, 30), wxSize(1600, 1000)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto store = EmptyStore();
        CFakeDisplays displays({kMain});
        Brusk::CWindowState state(*store, displays, kLimits);
        state.Save(c.pos, c.size, c.maximized);
        // The default of -1 matches no expected value, so a missing key fails here.
        EXPECT_EQ(store->ReadLong("/Window/PosX", -1), c.expectPos.x);
        EXPECT_EQ(store->ReadLong("/Window/PosY", -1), c.expectPos.y);
        EXPECT_EQ(store->ReadLong("/Window/SizeX", -1), c.expectSize.x);
        EXPECT_EQ(store->ReadLong("/Window/SizeY", -1), c.expectSize.y);
        // The default is the opposite of the expected flag; otherwise a missing key would pass
        // unnoticed.
        EXPECT_EQ(store->ReadBool("/Window/IsMaximized", !c.maximized), c.maximized);
        EXPECT_TRUE(state.IsValid());

        wxPoint pos;
        wxSize size;
        // Starts at the wrong value, so Load has to set the flag in both directions, to false as
        // well as to true.
        bool maximized = !c.maximized;
        state.Load(pos, size, &maximized);
        EXPECT_EQ(maximized, c.maximized);
        EXPECT_EQ(size, c.expectSize);
    }
}
