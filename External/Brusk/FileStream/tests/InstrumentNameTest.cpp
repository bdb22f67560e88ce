// Instrument names and the names of the files that hold them on the computer.

#include "External/Brusk/FileStream/InstrumentName.h"

#include <gtest/gtest.h>

#include <wx/strconv.h>

#include <set>

namespace
{
using Brusk::FileStream::FileNameFromName;
using Brusk::FileStream::NameFromFileName;

// A name as the instrument sends it, bytes that are not UTF-8 included.
wxString FromInstrument(const std::string& bytes)
{
    // wxWidgets maps an invalid byte to 0x100000 plus its value, so 0xFF becomes 0x1000FF and can
    // be turned back.
    return wxString(bytes.c_str(), wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA));
}

TEST(InstrumentName, EveryNameComesBackAndNoTwoShareAFile)
{
    struct SCase
    {
        std::string name;
        const char* file;  // null: not pinned down, only safe
    };
    // A percent sign is escaped only where the text after it would read back as an escape: %2F
    // becomes %252F, but %2f, %41 and a lone % stay. Of the dots, only a leading one is escaped.
    const SCase cases[] = {
        {"Grand Piano 1.3", "Grand Piano 1.3"},
        {"100% Strings", "100% Strings"},
        {"a/b", "a%2Fb"},
        {"a_b", "a_b"},
        {"a%2Fb", "a%252Fb"},
        {"a%2fb", "a%2fb"},
        {"\\", "%5C"},
        {".", "%2E"},
        {"..", "%2E."},
        {"%2E", "%252E"},
        {".hidden", "%2Ehidden"},
        {"._x", "%2E_x"},
        {"tab\there\x01", "tab%09here%01"},
        {"del\x7f", "del%7F"},
        {"bad \xff\xfe", "bad %FF%FE"},
        {"bad \xc3\x28", "bad %C3("},
        {"caf\xc3\xa9", nullptr},
        {"Case", "Case"},
        {"CASE", "CASE"},
        {"%", "%"},
        {"%%41", "%%41"},
        {"%%2F", "%%252F"},
        {"end%", "end%"},
    };
    std::set<wxString> files;
    for (const SCase& c : cases)
    {
        const wxString name = FromInstrument(c.name);
        const wxString file = FileNameFromName(name);
        SCOPED_TRACE(c.name);
        if (c.file)
        {
            EXPECT_EQ(file, wxString::FromUTF8(c.file));
        }
        // Decoding must restore the name exactly; the set then catches two names that map to one
        // file.
        EXPECT_EQ(NameFromFileName(file), name);
        EXPECT_TRUE(files.insert(file).second) << "two names share " << file;
        EXPECT_FALSE(file.StartsWith("."));
        // The last range holds the mapped invalid bytes, which must appear as %XX and not reach
        // the file name themselves.
        for (wxUniChar ch : file)
            EXPECT_TRUE(ch != '/' && ch != '\\' && ch.GetValue() >= 0x20 && ch.GetValue() != 0x7F &&
                        (ch.GetValue() < 0x100000 || ch.GetValue() >= 0x100100));
    }
}
}  // namespace
