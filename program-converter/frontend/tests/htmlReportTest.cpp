/*
 * Checks the HTML conversion report at three levels: the text written to a stream, the page saved
 * under a given path, and the export that puts a page in a folder of its own and opens it. The
 * exact strings the tests look for come from the three reports built here, so changing those means
 * changing the expectations and the golden page. Failures are provoked with a stream that accepts
 * a set number of bytes and with a forked child under a file size limit. Each test gets a fresh
 * folder that is removed afterwards.
 */
#include "program-converter/frontend/htmlReport.h"

#include "External/Brusk/FileManager/Format/tests/ShortStream.h"
#include "External/Brusk/Platform/tests/RecordingDesktop.h"
#include "program-converter/report/ProgramReport.h"
#include "tests/support/Golden.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace programConverter;
using TestSupport::CShortStream;

namespace htmlReportTests
{
// Gives the first list to Organ and the second to Synth, so there may be at most two. An empty
// inner list still fetches its layer, while an empty outer list fetches none, which is how
// EdgeLists gets a table with the Program column alone.
SProgramReport Report(std::string name, int result, std::vector<std::vector<std::string>> layers)
{
    static const char* const kLayers[] = {"Organ", "Synth"};
    SProgramReport report(std::move(name));
    report.result = result;
    for (size_t i = 0; i < layers.size(); ++i)
        report.get(kLayers[i]).messages = std::move(layers[i]);
    return report;
}

// One program per result 0, 1 and 2; the second name is markup, the first is
// Latin-1 and the third UTF-8.
std::vector<SProgramReport> ThreeReports()
{
    return {
        Report("Caf\xE9 Grand", 0, {{}, {}}),
        Report("<b>\"A&B\"</b>", 1, {{"Drawbar 9 dropped", "Vibrato C3\nset to C2", "Click off"}, {}}),
        Report("Fl\xC3\xBCgel Pad", 2, {{}, {"Oscillator 2 unsupported"}}),
    };
}

std::string ReadFile(const wxString& path)
{
    return TestSupport::ReadFile(path.utf8_string());
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Runs the body in a child process whose files cannot grow past 2000 bytes, as
// on a full disk, so the limit binds nothing else; the body's result is the
// child's exit code.
int InChildWithFileLimit(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        // By default this signal kills the process at the limit. Ignored, it lets the write fail
        // with an error, which the code under test can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so
        // no test output appears twice. Only the low eight bits of the result reach the parent.
        _exit(body());
    }
    int status = 0;
    // The fork check must come first, since waitpid with -1 would wait for any child. A child
    // ended by a signal gives -1 too, which no exit code can equal.
    if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class HtmlReport : public ::testing::Test
{
protected:
    void TearDown() override { wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE); }
    wxString Path(const char* name) const { return m_folder + "/" + name; }

    wxString m_folder = wxFileName::CreateTempFileName("korvalo-report");
    // CreateTempFileName leaves a file of that name, which must be removed before a folder can
    // take its place. m_folder has to be declared first, because members are initialised in order
    // of declaration.
    bool m_made = wxRemoveFile(m_folder) && wxFileName::Mkdir(m_folder);
};
}  // namespace htmlReportTests
using namespace htmlReportTests;

TEST_F(HtmlReport, ThreeProgramsGivePageOfGolden)
{
    // Copied to a string, as a later setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const wxString path = Path("report.html");
    std::ofstream(path.utf8_string()) << "an older report";
    const bool written = htmlReport::generateReport(ThreeReports(), path);
    // Restored before the first ASSERT, which would leave the test early and keep the C locale for
    // the tests that follow.
    std::setlocale(LC_ALL, locale.c_str());
    ASSERT_TRUE(written);
    const std::string page = ReadFile(path);

    EXPECT_NE(page.find("  <title>Program Conversion Report</title>\n"), std::string::npos);
    EXPECT_NE(page.find("    <tr>\n      <th>Program</th>\n      <th>Organ</th>\n      <th>Synth</th>\n    </tr>\n"),
              std::string::npos);
    EXPECT_EQ(Count(page, "<tr class="), 1u) << "only the program without remarks is hidden";
    EXPECT_NE(page.find("    <tr class=\"hide\">\n      <td>Caf\xC3\xA9 Grand</td>\n"), std::string::npos)
        << "Latin-1 name kept, under the C locale too";
    EXPECT_NE(page.find("      <td>Drawbar 9 dropped, Vibrato C3<br>set to C2, Click off</td>\n"), std::string::npos);
    // The ampersand must be escaped before or together with the other characters, or the one in an
    // escaped bracket would be escaped again.
    EXPECT_NE(page.find("    <tr>\n      <td>&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt;</td>\n"), std::string::npos);
    EXPECT_NE(page.find("      <td>Fl\xC3\xBCgel Pad</td>\n      <td></td>\n      <td>Oscillator 2 unsupported</td>\n"),
              std::string::npos);
    // The names the header's switch, the style rules and the script share.
    EXPECT_NE(page.find("    body.hide-ok .hide {\n      display: none;\n"), std::string::npos);
    EXPECT_NE(page.find("    .switch input {\n      opacity: 0;\n"), std::string::npos);
    EXPECT_NE(page.find("    input:checked + .slider:before {\n"), std::string::npos);
    EXPECT_NE(page.find("function toggleState(checkbox)"), std::string::npos);
    EXPECT_NE(page.find("body.classList.remove(\"hide-ok\")"), std::string::npos);
    EXPECT_NE(page.find("body.classList.add(\"hide-ok\")"), std::string::npos);
    EXPECT_NE(page.find("<h3>All programs</h3>\n        <label class=\"switch\">\n"
                        "          <input type=\"checkbox\" checked onclick=\"toggleState(this)\">\n"
                        "          <span class=\"slider\"></span>\n"),
              std::string::npos);
    TestSupport::CompareWithGolden(FRONTEND_GOLDEN_DIR "/three-programs.html", page);
}

TEST_F(HtmlReport, EdgeLists)
{
    struct SCase
    {
        const char* name;
        std::vector<SProgramReport> reports;
        bool missingFolder;
        bool written;
        std::string table;  // from the table's start tag to its end tag
    };
    const SCase cases[] = {
        {"empty list", {}, false, true, "    <table>\n    </table>\n"},
        {"reports without layers",
         {Report("One", 0, {}), Report("Two", 1, {})},
         false,
         true,
         "    <table>\n    <tr>\n      <th>Program</th>\n    </tr>\n    <tr class=\"hide\">\n      <td>One</td>\n"
         "    </tr>\n    <tr>\n      <td>Two</td>\n    </tr>\n    </table>\n"},
        {"path in a missing folder", ThreeReports(), true, false, ""},
    };
    for (const SCase& c : cases)
    {
        const wxString path = c.missingFolder ? Path("missing/report.html") : Path("report.html");
        EXPECT_EQ(htmlReport::generateReport(c.reports, path), c.written) << c.name;
        EXPECT_EQ(wxFileExists(path), c.written) << c.name;
        if (!c.written)
            continue;
        const std::string page = ReadFile(path);
        const size_t table = page.find("    <table>\n");
        ASSERT_NE(table, std::string::npos) << c.name;
        // The text is compared to the end of the page, so nothing but the closing tags may follow
        // the table. An empty list gives a table without even a header row.
        EXPECT_EQ(page.substr(table), c.table + "  </div>\n</body>\n</html>\n") << c.name;
        EXPECT_NE(page.find("onclick=\"toggleState(this)\""), std::string::npos) << c.name;
        EXPECT_NE(page.find("<h1>Program Conversion Report</h1>"), std::string::npos) << c.name;
    }
}

TEST_F(HtmlReport, StreamFailingPartWayGivesFalse)
{
    CShortStream whole(SIZE_MAX);
    ASSERT_TRUE(htmlReport::writeReport(ThreeReports(), whole));
    const size_t size = whole.written.size();
    // Each room must be smaller than the page. The last one lacks a single byte, so an unchecked
    // final write would show.
    for (const size_t room : {size_t(0), size_t(1), size_t(500), size / 2, size - 1})
    {
        CShortStream out(room);
        EXPECT_FALSE(htmlReport::writeReport(ThreeReports(), out)) << "room " << room;
        EXPECT_EQ(out.written, whole.written.substr(0, room)) << "room " << room;
    }
    CShortStream exact(size);
    EXPECT_TRUE(htmlReport::writeReport(ThreeReports(), exact));
}

TEST_F(HtmlReport, FileSizeLimitLeavesNoFile)
{
    const wxString path = Path("limited.html");
    // The page has to be longer than 2000 bytes for the limit to take effect; one that fits would
    // give 1.
    const int code = InChildWithFileLimit([&] {
        const bool written = htmlReport::generateReport(ThreeReports(), path);
        return written ? 1 : wxFileExists(path) ? 2 : 0;
    });
    EXPECT_EQ(code, 0) << "1 written, 2 a cut-off file left";
    EXPECT_FALSE(wxFileExists(path));
}

TEST_F(HtmlReport, ExportWritesAFreshPageAndOpensIt)
{
    TestSupport::CRecordingDesktop desktop;
    ASSERT_TRUE(htmlReport::exportReport(ThreeReports()));
    ASSERT_TRUE(htmlReport::exportReport({}));
    ASSERT_EQ(desktop.opened.size(), 2u);
    for (const std::string& opened : desktop.opened)
    {
        const wxFileName file(wxString::FromUTF8(opened));
        EXPECT_EQ(file.GetFullName(), "Conversion-Report.html");
        EXPECT_EQ(ReadFile(file.GetFullPath()).rfind("<!DOCTYPE html> \n", 0), 0u);
    }
    EXPECT_NE(wxFileName(desktop.opened[0]).GetPath(), wxFileName(desktop.opened[1]).GetPath());
    EXPECT_NE(ReadFile(desktop.opened[0]), ReadFile(desktop.opened[1]));
    // The exports make their folders outside m_folder, so TearDown does not remove them.
    for (const std::string& opened : desktop.opened)
        wxFileName::Rmdir(wxFileName(opened).GetPath(), wxPATH_RMDIR_RECURSIVE);

    const int code = InChildWithFileLimit([this] {
        setenv("TMPDIR", m_folder.utf8_string().c_str(), 1);  // the folder it makes goes with ours
        TestSupport::CRecordingDesktop child;
        // The two parts add up, so 3 means both exported and opened. A failed export must open
        // nothing.
        return (htmlReport::exportReport(ThreeReports()) ? 1 : 0) + (child.opened.empty() ? 0 : 2);
    });
    EXPECT_EQ(code, 0) << "1 exported, 2 opened";
}
