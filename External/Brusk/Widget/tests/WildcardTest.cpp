/*
 * Checks the filter text a CWildcard formats, how it keeps its extension list unique, and how
 * CFileDialog::S_FixPath uses that list to decide whether a chosen path gets the first extension
 * appended; S_FixPath is static, so no dialog is opened.
 */
#include "External/Brusk/Widget/FileDialog.h"
#include "External/Brusk/Widget/Wildcard.h"

#include <gtest/gtest.h>

namespace Brusk::Widget
{
namespace
{
TEST(WildcardTest, FormattedText)
{
    CWildcard piano(wxS("Piano files"), wxS("tpno"));
    piano.AddExt(wxS("tsp"));
    EXPECT_EQ(piano.GetFormatted(), wxS("Piano files (*.tpno;*.tsp)|*.tpno;*.tsp"));
    // An empty name leaves no space in front of the pattern, and a wildcard without extensions
    // gives an empty text rather than a lone separator.
    EXPECT_EQ(CWildcard(wxString(), wxS("tk6b")).GetFormatted(), wxS("(*.tk6b)|*.tk6b"));
    EXPECT_EQ(CWildcard().GetFormatted(), wxString());
}

TEST(WildcardTest, ExtensionsStayUniqueWithoutRegardToCase)
{
    CWildcard wildcard(wxS("Piano files"), wxS("tpno"));
    // The first spelling stays: TPNO neither becomes a second entry nor replaces tpno.
    wildcard.AddExt(wxS("TPNO"));
    ASSERT_EQ(wildcard.GetExts().size(), 1u);
    EXPECT_EQ(wildcard.GetExt(), wxS("tpno"));
    EXPECT_EQ(CWildcard(wxS("Backup"), wxS("tk6b"), wxS("TK6B")).GetExts().size(), 1u);
    EXPECT_EQ(CWildcard(wxS("Backup"), wxS("tk6b"), wxS("tk6p")).GetExts().size(), 2u);
    // Same letters but a different length is another extension.
    EXPECT_FALSE(wildcard.Contains(wxS("tpn")));
    EXPECT_FALSE(CWildcard().Contains(wxS("tpno")));
}

TEST(WildcardTest, SavePathGetsTheDefaultExtension)
{
    const CWildcard backup(wxS("Backup"), wxS("tk6p"), wxS("tk6t"));
    struct SCase
    {
        char const* name;
        char const* chosen;
        char const* expected;
    } const cases[] = {
        {"second filter extension stays", "/x/My backup.tk6t", "/x/My backup.tk6t"},
        {"no extension gets the first", "/x/My backup", "/x/My backup.tk6p"},
        {"other extension is kept and extended", "/x/My backup.txt", "/x/My backup.txt.tk6p"},
        {"upper case matches", "/x/My backup.TK6P", "/x/My backup.TK6P"},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(CFileDialog::S_FixPath(wxString::FromUTF8(c.chosen), backup), wxString::FromUTF8(c.expected))
            << c.name;
    // Without extensions there is nothing to append, so the path comes back unchanged, with no
    // trailing dot.
    EXPECT_EQ(CFileDialog::S_FixPath(wxS("/x/name"), CWildcard()), wxS("/x/name"));
}
}  // namespace
}  // namespace Brusk::Widget
