/*
 * Writes the limits of every declared field through the archive and reads them back, then tries
 * the values one step outside. The field must be at its default again before the outside values
 * are tried, since the checks that follow compare with that state. One archive serves a whole
 * layout, so each field has to be left as it was found.
 */
#include "program-converter/layouts/Layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

// Every declared field of every registered layout takes its minimum, maximum
// and default and gives them back, and refuses the values just outside.
TEST(LayoutValueRanges, EveryDeclarationTakesItsRangeAndRefusesBeyond)
{
    // A name followed by :: is looked up as a namespace or type, so this variable does not hide
    // the layouts namespace below.
    int layouts = 0;
    for (const layouts::SRegistryEntry& entry : layouts::registry())
    {
        if (!entry.config)
            continue;
        ++layouts;
        SCOPED_TRACE(std::string(entry.name));
        const SArchiveConfig& config = *entry.config;
        CArchive archive(config);
        int declarations = 0;
        for (int b = 0; b < archive.GetBufferCount(); ++b)
        {
            // A copy: the archive's tables must not change under the loop.
            const std::vector<SParamInfo> records = archive.GetBuffer(b).m_params;
            for (int p = 0; p < int(records.size()); ++p)
            {
                const SParamInfo& info = records[size_t(p)];
                if (!info.IsPresent())
                    continue;
                ++declarations;
                SCOPED_TRACE(config.bufferName(b) + " " + config.paramName(p));
                // A 32-bit word declared from -2147483647 also holds -2147483648.
                const bool fullWord = info.width == 32 && info.min == INT_MIN + 1 && info.max == INT_MAX;
                // The default comes last, so the field is back in its fresh state after the loop.
                for (int value : {info.min, info.max, info.defaultValue})
                {
                    ASSERT_TRUE(archive.SetValue(b, p, value)) << value;
                    EXPECT_EQ(archive.GetValue(b, p), value);
                }
                if (fullWord)
                {
                    ASSERT_TRUE(archive.SetValue(b, p, INT_MIN));
                    EXPECT_EQ(archive.GetValue(b, p), INT_MIN);
                    ASSERT_TRUE(archive.SetValue(b, p, info.defaultValue));
                }
                const std::vector<uint8_t> before = archive.GetPayload();
                // For a minimum of INT_MIN the subtraction would overflow, and a full word accepts
                // INT_MIN, as shown above.
                if (info.min > INT_MIN && !fullWord)
                {
                    EXPECT_FALSE(archive.SetValue(b, p, info.min - 1));
                }
                if (info.max < INT_MAX)
                {
                    EXPECT_FALSE(archive.SetValue(b, p, info.max + 1));
                }
                EXPECT_EQ(archive.GetPayload(), before);
                EXPECT_EQ(archive.GetValue(b, p), info.defaultValue);
            }
        }
        EXPECT_EQ(declarations, entry.declarations);
    }
    // Entries without a config are skipped, so this count shows that none of the six was left out.
    EXPECT_EQ(layouts, 6);
}
