/*
 * Checks the palette that CColors works out for the light and the dark appearance against one
 * table of expected colours. Each test sets the appearance first and then builds a CColors, which
 * reads it on construction; a later change reaches the palette only through Refresh, whose result
 * tells whether anything was recomputed.
 */
#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/FileManager/View/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace Brusk::FileManager::View
{
namespace
{
struct SColorCase
{
    const char* name;
    CColors::EColor role;
    wxColour light;
    wxColour dark;
};

// Highlighted and disabled text have the same colour in both appearances, so these two rows cannot
// tell a dark palette from a light one.
const SColorCase kColorCases[] = {
    {"text transfer", CColors::kColorTextTransfer, {0, 0, 0}, {200, 200, 200}},
    {"text highlight", CColors::kColorTextHighlight, {255, 255, 255}, {255, 255, 255}},
    {"text disabled", CColors::kColorTextDisabled, {200, 200, 200}, {200, 200, 200}},
    {"text idle", CColors::kColorTextIdle, {0, 0, 0}, {200, 200, 200}},
    {"row odd", CColors::kColorRowOdd, {255, 255, 255}, {38, 38, 38}},
    {"row even", CColors::kColorRowEven, {245, 245, 245}, {27, 27, 27}},
    {"highlight", CColors::kColorHighlight, {56, 117, 216}, {34, 77, 127}},
    {"error", CColors::kColorError, {255, 118, 118}, {59, 28, 28}},
    {"marked", CColors::kColorMarked, {255, 224, 139}, {50, 57, 74}},
};

TEST(Colors, PaletteFollowsAppearanceFromConstruction)
{
    for (bool dark : {false, true})
    {
        ViewTest::CTestAppearance appearance(dark);
        CColors colors;
        EXPECT_EQ(colors.IsDark(), dark);
        for (const SColorCase& c : kColorCases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(colors.GetColor(c.role), dark ? c.dark : c.light);
            // The table gives three components and leaves alpha at its opaque default, so opacity
            // is checked by itself.
            EXPECT_EQ(colors.GetColor(c.role).Alpha(), wxALPHA_OPAQUE);
        }
    }
}

TEST(Colors, RefreshRecomputesOnlyOnARealChangeAndSwitchesBackExactly)
{
    ViewTest::CTestAppearance appearance(false);
    CColors colors;
    // The constructor has already taken in the light appearance, so there is nothing to recompute.
    EXPECT_FALSE(colors.Refresh());
    appearance.dark = true;
    EXPECT_TRUE(colors.Refresh());
    EXPECT_EQ(colors.GetColor(CColors::kColorRowEven), wxColour(27, 27, 27));
    EXPECT_FALSE(colors.Refresh());
    appearance.dark = false;
    EXPECT_TRUE(colors.Refresh());
    // Compares the whole table, since a role left at its dark value would not show in a check of
    // one colour.
    for (const SColorCase& c : kColorCases)
        EXPECT_EQ(colors.GetColor(c.role), c.light) << c.name;
}
}  // namespace
}  // namespace Brusk::FileManager::View
