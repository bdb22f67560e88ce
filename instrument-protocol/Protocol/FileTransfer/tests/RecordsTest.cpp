/*
 * Checks the plain data rules of the protocol without a port or a frame: which versions are
 * accepted, which text a result code gives, how file addresses sort, and how dependency entries
 * are built and copied. Many cases sit on an edge, such as the first and last accepted version or
 * the codes next to a gap in the texts.
 */
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace RecordsTests
{
using namespace Pellix::Protocol::FileTransfer;

TEST(FileTransferRecords, VersionRange)
{
    EXPECT_FALSE(IsSupported(2));
    EXPECT_TRUE(IsSupported(3));
    EXPECT_TRUE(IsSupported(10));
    EXPECT_FALSE(IsSupported(11));
}

TEST(FileTransferRecords, ResultTexts)
{
    struct SCase
    {
        unsigned code;
        const char* text;
    } const cases[] = {
        {0, "Success"},       {1, "Not found"},       {18, "Internal error"},
        {19, "Too many dependencies error"},          {33, "FFSChecksumError"},
        {34, "Unknown error"}, {37, "Unknown error"}, {38, "File close error (File incomplete)"},
        {51, "USB unknown error"},                    {52, "Unknown error"},
        {0xFFFFFFFF, "Unknown error"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        // The number is cast straight to EResult, so codes without a text of their own, such as 34
        // or 52, must end in the fallback text.
        EXPECT_STREQ(GetErrorString(EResult(c.code)), c.text);
    }
    // The instrument's file-system results keep their prefix, the link's theirs.
    for (unsigned code = 22; code <= 33; ++code)
        EXPECT_EQ(std::string(GetErrorString(EResult(code))).rfind("FFS", 0), 0u) << code;
    for (unsigned code = 39; code <= 51; ++code)
        EXPECT_EQ(std::string(GetErrorString(EResult(code))).rfind("USB", 0), 0u) << code;
}

TEST(FileTransferRecords, FileSpecOrder)
{
    // Partition is compared first, then bank, then location: bank 2 sorts before bank 3 although
    // its location 3 is larger than 0.
    EXPECT_LT(SFileSpec(1, 2, 3), SFileSpec(1, 3, 0));
    EXPECT_LT(SFileSpec(1, 3, 0), SFileSpec(2, 0, 0));
    EXPECT_FALSE(SFileSpec(2, 0, 0) < SFileSpec(1, 3, 0));
    EXPECT_EQ(SFileSpec(1), SFileSpec(1, kNone, kNone));
    EXPECT_NE(SFileSpec(1, 0), SFileSpec(1));
    EXPECT_LT(SFileSpec(0xFFFFFFFE, kNone, kNone), SFileSpec());
    // A part left out is kNone and sorts last, so the address of a whole bank comes behind a file
    // in it.
    EXPECT_LT(SFileSpec(1, 5, 0), SFileSpec(1, 5));
}

TEST(FileTransferRecords, DependencyFromAddress)
{
    const SDepSpec d(SFileSpec(2, 5, 7));
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.status, 0u);
    EXPECT_EQ(d.partition, 2u);
    EXPECT_EQ(d.soundId, 0u);
    EXPECT_STREQ(d.name, "");
    EXPECT_EQ(d.refKind, 1u);
    EXPECT_EQ(d.bank, 5u);
    EXPECT_EQ(d.location, 7u);

    const SDepSpec fresh;
    EXPECT_FALSE(fresh.valid);
    EXPECT_EQ(fresh.status, 4u);
    EXPECT_EQ(fresh.partition, kNone);
    EXPECT_EQ(fresh.refKind, 0u);
    EXPECT_EQ(fresh.bank, kNone);
}

// A copied name is always terminated, even when the source field was not.
TEST(FileTransferRecords, DependencyCopyTerminatesTheName)
{
    SDepSpec_v1 old;
    old.valid = true;
    old.soundId = 77;
    // Filling the whole array leaves no terminator, so the copy has to stop after kTextMax
    // characters and write one itself.
    std::memset(old.name, 'n', sizeof old.name);
    const SDepSpec copy(old);
    EXPECT_EQ(std::string(copy.name), std::string(kTextMax, 'n'));
    EXPECT_EQ(copy.soundId, 77u);
    EXPECT_EQ(copy.refKind, 0u);
    EXPECT_EQ(copy.bank, kNone);

    SDepSpec assigned;
    assigned = copy;
    EXPECT_EQ(std::string(assigned.name), std::string(kTextMax, 'n'));
    EXPECT_TRUE(assigned.valid);
}
}  // namespace RecordsTests
