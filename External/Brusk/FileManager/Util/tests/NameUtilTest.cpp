/*
 * Checks the naming functions with a table of inputs for GetUniqueName and direct calls for the
 * rest. The table cases run against CTaken, an in-memory set of taken names, whereas the path test
 * creates real files because FileNameAddUniqueness asks the file system.
 */
#include "External/Brusk/FileManager/Util/NameUtil.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <set>
#include <string>

namespace NameUtilTests
{
using namespace Brusk::FileManager::Util;

class CTaken : public IGetUniqueName
{
public:
    explicit CTaken(std::set<wxString> names) : m_names(std::move(names)) {}
    bool DoesExist(wxString const& name) const override { return m_names.count(name) != 0; }

private:
    std::set<wxString> m_names;
};

// In the last case each character takes two bytes in UTF-8. The 15 bytes allowed for the text hold
// seven of them, 14 bytes, and the two-byte suffix then fills the limit of 16 exactly.
TEST(UniqueName, Table)
{
    struct SCase
    {
        char const* name;
        std::set<wxString> taken;
        wxString input;
        bool ok;
        // Compared only where ok is true.
        wxString expected;
    } const cases[] = {
        {"free name is kept", {}, wxS("Grand"), true, wxS("Grand")},
        {"free long name is cut to 16", {}, wxS("ABCDEFGHIJKLMNOPQRS"), true, wxS("ABCDEFGHIJKLMNOP")},
        {"taken gets 2", {wxS("Grand")}, wxS("Grand"), true, wxS("Grand 2")},
        {"number continues", {wxS("Grand 2"), wxS("Grand 3")}, wxS("Grand 2"), true, wxS("Grand 4")},
        {"long base is cut before the suffix", {wxS("ABCDEFGHIJKLMNOPQ")}, wxS("ABCDEFGHIJKLMNOPQ"), true,
         wxS("ABCDEFGHIJKLMN 2")},
        {"space first is no number", {wxS(" 5")}, wxS(" 5"), true, wxS(" 5 2")},
        {"999 is the last number", {wxS("Pad 999")}, wxS("Pad 999"), false, wxString()},
        {"a character the locale cannot write counts its UTF-8 bytes", {wxString(wxUniChar(0xE9), 16)},
         wxString(wxUniChar(0xE9), 16), true, wxString(wxUniChar(0xE9), 7) + wxS(" 2")},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A recognisable start value shows that a refused call leaves out as it was.
        wxString out = wxS("untouched");
        EXPECT_EQ(GetUniqueName(CTaken(c.taken), c.input, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.expected : wxString(wxS("untouched")));
    }
}

TEST(UniqueName, MarksOnTheComputer)
{
    EXPECT_TRUE(FileNameHasUniqueness(wxS("a#1")));
    EXPECT_EQ(FileNameRemoveUniqueness(wxS("a#b#3")), wxS("a#b"));
    EXPECT_EQ(FileNameRemoveUniqueness(wxS("plain")), wxS("plain"));

    Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString base = folder.GetDir() + wxFILE_SEP_PATH;
    EXPECT_EQ(FileNameAddUniqueness(base + wxS("x.tpno")), base + wxS("x.tpno"));
    // With all three present the search steps through "#1" and "#2" and ends at "#3".
    for (char const* name : {"x.tpno", "x#1.tpno", "x#2.tpno"})
        wxFFile(base + name, "wb").Write("1", 1);
    EXPECT_EQ(FileNameAddUniqueness(base + wxS("x.tpno")), base + wxS("x#3.tpno"));
}

TEST(FileNameStrip, InvalidCharactersBecomeDashes)
{
    EXPECT_EQ(FileNameStripIllegalCharacters(wxS("Soft_Pad.2")), wxS("Soft-Pad-2"));
    // The two UTF-8 bytes C3 A9 decode to one character, so a single dash takes their place.
    EXPECT_EQ(FileNameStripIllegalCharacters(wxString::FromUTF8("Caf\xc3\xa9 Organ 7-x")), wxS("Caf- Organ 7-x"));
    EXPECT_EQ(FileNameStripIllegalCharacters(wxString()), wxString());
}

}  // namespace NameUtilTests
