/*
 * Checks the name hash against fixed values and edge inputs: a tail alone, a whole block, empty
 * and null text, and tails of zero to three bytes after a block.
 */
#include "instrument-protocol/Common/Hash.h"

#include <gtest/gtest.h>

#include <string>

namespace HashTests
{
struct SCase
{
    char const* name;
    std::string text;
    uint32_t expected;
};

TEST(Hash, CheckValues)
{
    const SCase cases[] = {
        {"three bytes, no whole block", "abc", 0x13577C9B},
        {"one big-endian block", "abcd", 0xA71AB2C5},
        {"empty text gives one, never zero", "", 1},
    };
    for (SCase const& c : cases)
    {
        // Adds the case name to a failure message, since the cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pellix::Hash::Get(c.text.c_str()), c.expected);
    }
}

TEST(Hash, NullPointerHashesLikeEmptyText)
{
    EXPECT_EQ(Pellix::Hash::Get(nullptr), 1u);
}

TEST(Hash, EveryTailLengthDiffers)
{
    // Each tail length takes its own branch; a fall-through slip makes two collide.
    const char* texts[] = {"abcde", "abcdef", "abcdefg", "abcdefgh"};
    // Starting j at i + 1 compares each pair once, six for four texts.
    for (size_t i = 0; i < std::size(texts); ++i)
        for (size_t j = i + 1; j < std::size(texts); ++j)
            EXPECT_NE(Pellix::Hash::Get(texts[i]), Pellix::Hash::Get(texts[j])) << texts[i] << " " << texts[j];
}
}  // namespace HashTests
