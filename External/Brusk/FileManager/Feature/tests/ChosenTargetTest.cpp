/*
 * Checks in one table when an instrument counts as the one that work was chosen on. Each case
 * holds the stored target, the product and serial number seen now, and the answer IsInstrument
 * must give.
 */
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"

#include <gtest/gtest.h>

namespace FeatureTests
{
using Brusk::FileManager::Feature::SChosenTarget;

// Work chosen on one instrument is recognised on it alone: the model and the
// serial number must both agree.
TEST(ChosenTargetTest, InstrumentIsKnownByModelAndSerialNumber)
{
    struct
    {
        const char* name;
        // A target left at its defaults matches product -1 with an empty serial number, so "none
        // connected" then and now counts as the same. Serial numbers are compared exactly, case
        // included.
        SChosenTarget chosen;
        int64_t product;
        wxString serial;
        bool same;
    } const cases[] = {
        {"the instrument chosen", {39, "V4-0001", {}}, 39, "V4-0001", true},
        {"same model, another serial number", {39, "V4-0001", {}}, 39, "V4-0002", false},
        {"another model, same serial number", {39, "V4-0001", {}}, 40, "V4-0001", false},
        {"serial number differs only in case", {39, "V4-0001", {}}, 39, "v4-0001", false},
        {"no serial number on either, same model", {39, "", {}}, 39, "", true},
        {"no serial number on one", {39, "", {}}, 39, "V4-0001", false},
        {"chosen while none was connected, one connected now", {}, 39, "", false},
        {"chosen on one, none connected now", {39, "V4-0001", {}}, -1, "", false},
        {"chosen while none was connected, none connected now", {}, -1, "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.chosen.IsInstrument(c.product, c.serial), c.same) << c.name;
}
}  // namespace FeatureTests
