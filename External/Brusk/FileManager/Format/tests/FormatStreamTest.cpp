/*
 * Checks the HTML table writer against an in-memory stream, both by searching for exact line
 * sequences and by comparing whole pages with golden files. The cases cover hook placement, header
 * and data cells, escaping, reuse of one writer for a second page, and the error state after a
 * short write. Expected strings include indentation and line feeds, so a change of layout in the
 * writer must be carried into them and into the golden files.
 */
#include "External/Brusk/FileManager/Format/FormatStream.h"
#include "External/Brusk/FileManager/Format/tests/ShortStream.h"
#include "tests/support/Golden.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

using namespace Brusk::FileManager::Format;
using TestSupport::CShortStream;

namespace FormatStreamTests
{
// Marks where each hook's lines land in the page.
class CHooked : public CFormatStreamHTML
{
public:
    using CFormatStreamHTML::CFormatStreamHTML;
    // Each hook writes a line found nowhere else in the page, so its neighbours in the output show
    // where the hook ran.
    void AdditionalStyle() override { Write("    .ok { color: green; }\n"); }
    void AdditionalScript() override { Write("  <script></script>\n"); }
    void RightSideHeader() override { Write("      <div>right</div>\n"); }
};

std::string Golden(const char* name)
{
    // The folder is fixed at compile time through the macro.
    return std::string(FORMAT_GOLDEN_DIR) + "/" + name;
}
}  // namespace FormatStreamTests
using namespace FormatStreamTests;

TEST(FormatStreamHTML, PageWithoutTitleOrRowsIsWhole)
{
    // With SIZE_MAX as the room, the stream takes every write whole.
    CShortStream out(SIZE_MAX);
    CFormatStreamHTML html(out, "");
    html.WriteBegin();
    html.WriteEnd();
    EXPECT_EQ(out.written.find("<title>"), std::string::npos);
    EXPECT_EQ(out.written.find("<h1>"), std::string::npos);
    // The table closes right after it opens, which shows that WriteBegin and WriteEnd add no rows
    // of their own.
    EXPECT_NE(out.written.find("    <table>\n    </table>\n  </div>\n</body>\n</html>\n"), std::string::npos);
    TestSupport::CompareWithGolden(Golden("empty.html"), out.written);
}

TEST(FormatStreamHTML, HeaderRowThenDataRowsWithHooks)
{
    CShortStream out(SIZE_MAX);
    CHooked html(out, "Sound List");
    html.WriteBegin();
    html.WriteRowStart();
    html.WriteColumn("Name");
    html.WriteColumn("Size");
    html.WriteRowEnd();
    html.WriteRowStart();
    html.WriteColumn("Choir");
    html.WriteColumn("12");
    html.WriteRowEnd();
    // The third row follows two ended rows, so its cells are "td"; it also covers the class on
    // both the row and the cell.
    html.WriteRowStart("ok");
    html.WriteColumn("Strings", "ok");
    html.WriteColumn("7");
    html.WriteRowEnd();
    html.WriteEnd();
    EXPECT_NE(out.written.find("    <tr>\n      <th>Name</th>\n      <th>Size</th>\n    </tr>\n"), std::string::npos);
    EXPECT_NE(out.written.find("    <tr class=\"ok\">\n      <td class=\"ok\">Strings</td>\n"), std::string::npos);
    // The leading brace is the end of the last base rule, which pins the hook's rule directly
    // after it and before the closing tag.
    EXPECT_NE(out.written.find("    }\n    .ok { color: green; }\n  </style>\n  <script></script>\n</head>\n"),
              std::string::npos);
    EXPECT_NE(out.written.find("      </div>\n      <div>right</div>\n    </div>\n    <table>\n"), std::string::npos);
    TestSupport::CompareWithGolden(Golden("table.html"), out.written);
}

TEST(FormatStreamHTML, CellsAndTitleAreText)
{
    struct SCase
    {
        const char* name;
        wxString text;
        // When empty, the case also runs through the WriteColumn form that takes no class, which
        // must give the same line.
        wxString cls;
        // True to have one row ended before the cell is written, which selects "td" over "th".
        bool dataRow;
        std::string line;
    };
    const SCase cases[] = {
        {"line feed becomes a break", "a\nb", "", false, "      <th>a<br>b</th>\n"},
        {"markup characters are escaped", "<&\">", "", false, "      <th>&lt;&amp;&quot;&gt;</th>\n"},
        {"empty text", "", "", true, "      <td></td>\n"},
        {"class on a data cell", "x", "ok", true, "      <td class=\"ok\">x</td>\n"},
        {"non-ASCII under the C locale", wxString::FromUTF8("Fl\xC3\xBCgel"), "", true, "      <td>Fl\xC3\xBCgel</td>\n"},
    };
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // The "C" locale cannot be relied on to represent "ü", so the non-ASCII case passes only if
    // the output avoids the locale's encoding.
    std::setlocale(LC_ALL, "C");
    for (const SCase& c : cases)
    {
        CShortStream out(SIZE_MAX);
        CFormatStreamHTML html(out, "");
        html.WriteBegin();
        if (c.dataRow)
            html.WriteRowEnd();
        // Taken after the optional WriteRowEnd, so the page head and the "</tr>" line stay out of
        // the comparison.
        const size_t start = out.written.size();
        html.WriteColumn(c.text, c.cls);
        EXPECT_EQ(out.written.substr(start), c.line) << c.name;
        if (c.cls.empty())
        {
            html.WriteColumn(c.text);
            // The second cell starts where the first ended, one expected line further on.
            EXPECT_EQ(out.written.substr(start + c.line.size()), c.line) << c.name << ", form without a class";
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks in the loop are non-fatal and cannot skip this line.
    std::setlocale(LC_ALL, locale.c_str());

    CShortStream out(SIZE_MAX);
    CFormatStreamHTML html(out, "A<B & \"C\">\nD");
    html.WriteBegin();
    EXPECT_NE(out.written.find("  <title>A&lt;B &amp; &quot;C&quot;&gt;<br>D</title>\n"), std::string::npos);
    EXPECT_NE(out.written.find("        <h1>A&lt;B &amp; &quot;C&quot;&gt;<br>D</h1>\n"), std::string::npos);
}

TEST(FormatStreamHTML, SecondBeginStartsWithHeaderCellsAgain)
{
    CShortStream out(SIZE_MAX);
    CFormatStreamHTML html(out, "");
    html.WriteBegin();
    // Raises the row count to 1 without any cells; unless the next WriteBegin resets it, "Name"
    // would come out as a "td".
    html.WriteRowEnd();
    html.WriteBegin();
    const size_t start = out.written.size();
    html.WriteColumn("Name");
    EXPECT_EQ(out.written.substr(start), "      <th>Name</th>\n");
}

TEST(FormatStreamHTML, ShortWriteThrowsAndIsRemembered)
{
    // Room for four bytes: "abc" fits and leaves one, so "def" gets only its "d" stored and the
    // stream ends up with "abcd".
    CShortStream out(4);
    CFormatStreamHTML html(out, "");
    EXPECT_EQ(html.GetLastError(), eResult_Ok);
    html.Write("abc");
    EXPECT_EQ(html.GetLastError(), eResult_Ok);
    try
    {
        html.Write("def");
        ADD_FAILURE() << "a short write must throw";
    }
    catch (EResult result)
    {
        EXPECT_EQ(result, eResult_ShortWrite);
    }
    EXPECT_EQ(html.GetLastError(), eResult_ShortWrite);
    EXPECT_EQ(out.written, "abcd");
    // Zero bytes taken out of zero is a full write, even on a full stream, so the remembered error
    // is cleared.
    html.Write("");
    EXPECT_EQ(html.GetLastError(), eResult_Ok);
}
