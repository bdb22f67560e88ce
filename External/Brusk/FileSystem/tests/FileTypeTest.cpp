/*
 * Pins down two ways of naming a kind of file: CFileType, a code of at most four characters
 * compared byte by byte, and CFileExtension, the whole text compared without regard to case. The
 * conversions between code, number and text are checked in both directions. The remaining tests
 * cover two string helpers, one that capitalises words and one that decodes UTF-8. Nothing here
 * touches the disk.
 */
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/FileSystem/StringUtil.h"

#include <gtest/gtest.h>

using Brusk::FileSystem::CFileExtension;
using Brusk::FileSystem::CFileType;

namespace FileTypeTests
{
struct STypeCase
{
    const char* name;
    const char* text;
    CFileType const* constant;
    bool equal;
};

TEST(FileType, ComparesCodesBytewise)
{
    // Text beyond four characters is cut off, so "tsmp3" and "tsmp4" both become "tsmp" and
    // compare equal. Telling them apart takes a CFileExtension.
    const STypeCase cases[] = {
        {"longer text keeps four characters", "tsmp3", &CFileType::s_kTSMP, true},
        {"tsmp4 is tsmp too", "tsmp4", &CFileType::s_kTSMP, true},
        {"upper case differs", "TSP", &CFileType::s_kTSP, false},
        {"short code NUL-filled", "tsp", &CFileType::s_kTSP, true},
        {"exact piano", "tpno", &CFileType::s_kTPNO, true},
        {"empty is invalid", "", &CFileType::s_kInvalid, true},
        {"program is not piano", "tpip", &CFileType::s_kTPNO, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFileType(wxString(c.text)) == *c.constant, c.equal);
        EXPECT_EQ(CFileType(wxString(c.text)) != *c.constant, !c.equal);
    }
}

TEST(FileType, NumericFormRoundTrips)
{
    struct SCase
    {
        const char* name;
        const char* text;
        unsigned int number;
    };
    // The first character goes into the highest byte and unused places are zero: 't', 's', 'p' are
    // 0x74, 0x73, 0x70, which gives 0x74737000.
    const SCase cases[] = {
        {"wildcard", "*", 0x2A000000u},
        {"empty", "", 0u},
        {"three characters", "tsp", 0x74737000u},
        {"four characters", "tpno", 0x74706E6Fu},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFileType::Ext2Type(wxString(c.text)), c.number);
        EXPECT_EQ(CFileType::Type2Ext(c.number), wxString(c.text));
        EXPECT_EQ(CFileType(c.number).GetString(), wxString(c.text));
        EXPECT_EQ(CFileType(wxString(c.text)).GetType(), c.number);
    }
    EXPECT_EQ(CFileType::S_GetAllTypes().GetType(), 0x2A000000u);
    EXPECT_EQ(CFileType::Ext2Type(wxString("tsmp3")), CFileType::s_kTSMP.GetType());
    // The 0x42 behind the zero byte is lost, so a number with a zero in the middle does not
    // survive the round trip.
    EXPECT_EQ(CFileType::Type2Ext(0x41004200u), wxString("A"));  // ends at the first zero byte
}

TEST(FileType, InitMakesInvalid)
{
    CFileType type(wxString("tpno"));
    type.Init();
    // Init leaves the same value as constructing from empty text.
    EXPECT_EQ(type, CFileType::s_kInvalid);
    EXPECT_EQ(type.GetString(), wxString());
}

TEST(FileExtension, IgnoresCaseAndHasNoWildcardMeaning)
{
    struct SCase
    {
        const char* name;
        const char* a;
        const char* b;
        bool equal;
    };
    // "*" is what S_GetAllExtensions returns, but == does not treat it as matching everything.
    // Code that means "all" has to test for it separately.
    const SCase cases[] = {
        {"case ignored", "TSP", "tsp", true},
        {"mixed case", "TsMp3", "tsmp3", true},
        {"wildcard is plain text", "*", "tpno", false},
        {"wildcard equals itself", "*", "*", true},
        {"prefix is not equal", "tsmp", "tsmp3", false},
        {"empty equals empty", "", "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFileExtension(c.a) == CFileExtension(c.b), c.equal);
        EXPECT_EQ(CFileExtension(c.a) != CFileExtension(c.b), !c.equal);
    }
    EXPECT_EQ(CFileExtension("TSP"), Brusk::FileSystem::FileExtension_kTSP);
    EXPECT_EQ(CFileExtension::S_GetAllExtensions().GetString(), wxString("*"));
}

TEST(StringUtil, ToMixCaseUpperCasesWordStarts)
{
    struct SCase
    {
        const char* name;
        const char* in;
        const char* out;
    };
    // A space gives the next character the turn to be upper-cased, and a space that takes the turn
    // does not pass it on. In "a  b" the second space uses it up, so b stays small; in " x" the
    // leading space does the same.
    const SCase cases[] = {
        {"two words", "bright pad", "Bright Pad"},
        {"two spaces: the second space takes the turn", "a  b", "A  b"},
        {"upper case stays", "ABC def", "ABC Def"},
        {"empty", "", ""},
        {"leading space", " x", " x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Brusk::Util::String::ToMixCase(c.in), wxString(c.out));
    }
}

TEST(StringUtil, ToWideStringDecodesUtf8)
{
    struct SCase
    {
        const char* name;
        std::string in;
        std::wstring out;
    };
    // Each broken sequence here becomes one U+FFFD, even when it is two bytes long, and decoding
    // then goes on: the z after the stray byte survives. The four-byte row expects a single wide
    // character, which needs a wchar_t of 32 bits.
    const SCase cases[] = {
        {"ascii", "Piano", L"Piano"},
        {"two-byte", "Caf\xC3\xA9", L"Caf\u00E9"},
        {"four-byte", "\xF0\x9F\x8E\xB9", std::wstring(1, wchar_t(0x1F3B9))},
        {"stray continuation byte", "a\x80z", L"a\uFFFDz"},
        {"cut sequence", "a\xE2\x82", L"a\uFFFD"},
        {"overlong", "\xC0\xAF", L"\uFFFD"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string in = c.in;
        // Called with a std::string and then with a C string; both forms must decode alike.
        EXPECT_EQ(Brusk::Util::String::ToWideString(in), c.out);
        EXPECT_EQ(Brusk::Util::String::ToWideString(c.in.c_str()), c.out);
    }
}
}  // namespace FileTypeTests
