/*
 * Checks how a sound file name is taken apart and how its minor version is replaced. Each row of a
 * table goes through splitFileName, and the parts it returns are handed on to FormatVersion, so
 * both are judged on the same text. No test here touches the catalogue or its file.
 */
#include "External/Brusk/InstrumentList/InstrumentList.h"

#include <gtest/gtest.h>

namespace FileNamePartsTests
{
TEST(SoundFileName, SplitTable)
{
    struct SCase
    {
        char const* name;
        wxString text;
        bool withExtension;
        std::wstring parsedName;
        // Expected in lower case however the text spells it: "xXl" gives "xxl".
        std::wstring size;
        std::wstring version;
        // -1 here and in minor marks a row without a version. Digits alone are not one: "Tines 12"
        // lacks the dot.
        int major;
        int minor;
        std::wstring extension;
    } const cases[] = {
        {"size word and version", wxS("Black Upright Grand Lrg 5.3"), false, L"Black Upright Grand", L"lrg", L"5.3", 5, 3, L""},
        {"version glued to size word", wxS("Romantic Upright Lrg5.3"), false, L"Romantic Upright", L"lrg", L"5.3", 5, 3, L""},
        {"two spaces, no size word", wxS("Clav D6  5.0"), false, L"Clav D6", L"", L"5.0", 5, 0, L""},
        {"no version", wxS("Tines 12"), false, L"Tines 12", L"", L"", -1, -1, L""},
        {"size word without version", wxS("Upright Lrg"), false, L"Upright", L"lrg", L"", -1, -1, L""},
        {"a lone size word is the name", wxS("Lrg"), false, L"Lrg", L"", L"", -1, -1, L""},
        {"extension split off", wxS("Silver Upright Lrg 5.3.tpno"), true, L"Silver Upright", L"lrg", L"5.3", 5, 3, L"tpno"},
        {"extension without version", wxS("Tines.tpno"), true, L"Tines", L"", L"", -1, -1, L"tpno"},
        {"no dot: no version searched", wxS("Grand 5"), true, L"Grand 5", L"", L"", -1, -1, L""},
        {"version needs a character in front", wxS("5.3"), false, L"5.3", L"", L"", -1, -1, L""},
        {"name after the last slash", wxS("Lib/Sub/Grand XL 6.12"), false, L"Grand", L"xl", L"6.12", 6, 12, L""},
        {"size word any case", wxS("Grand xXl 1.0"), false, L"Grand", L"xxl", L"1.0", 1, 0, L""},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Brusk::FileParts parts = Brusk::splitFileName(c.text, c.withExtension);
        EXPECT_EQ(parts.name, c.parsedName);
        EXPECT_EQ(parts.size, c.size);
        EXPECT_EQ(parts.version, c.version);
        EXPECT_EQ(parts.major, c.major);
        EXPECT_EQ(parts.minor, c.minor);
        EXPECT_EQ(parts.extension, c.extension);
        // 5.3 must give 5 * 1000 + 3 = 5003 and 6.12 gives 6012. Without a version the sum would
        // be -1001, so that case is told apart by the negative major.
        EXPECT_EQ(Brusk::FormatVersion(parts), c.major < 0 ? -1 : c.major * 1000 + c.minor);
    }
}

TEST(SoundFileName, SubstituteMinorVersion)
{
    EXPECT_EQ(Brusk::substituteMinorVersion(wxS("Upright Lrg 5.3"), 1), wxS("Upright Lrg 5.1"));
    // The whole minor number is replaced, not just its last digits, so the text may get shorter:
    // 150 becomes 99.
    EXPECT_EQ(Brusk::substituteMinorVersion(wxS("Foo 1.150"), 99), wxS("Foo 1.99"));
    EXPECT_EQ(Brusk::substituteMinorVersion(wxS("Tines 12"), 1), wxS("Tines 12"));
}
}  // namespace FileNamePartsTests
