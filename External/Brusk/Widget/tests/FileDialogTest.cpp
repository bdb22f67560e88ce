// The file dialog over the toolkit's chooser: the chosen path as the dialog
// gives it back in open and save mode, and the wildcard text it is built with.
#include "External/Brusk/Widget/FileDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>

namespace Brusk::Widget
{
namespace
{
// The path the dialog reports once the chooser has taken `chosen`.
wxString Chosen(CFileDialog& dialog, wxString const& chosen)
{
    dialog.SetPath(chosen);
    // The toolkit's chooser takes the selection asynchronously.
    for (wxStopWatch watch; dialog.wxFileDialog::GetPath().empty() && watch.Time() < 20000;)
        wxYield();
    return dialog.GetPath();
}

TEST(FileDialog, SaveModeAddsTheDefaultExtensionOpenModeNever)
{
    // A folder of its own: the chooser lists the whole folder before it takes
    // a selection, and a shared temporary folder may hold thousands of entries.
    const wxString dir = wxFileName::CreateTempFileName(wxFileName::GetTempDir() + "/korvalo-chooser");
    ASSERT_TRUE(wxRemoveFile(dir) && wxMkdir(dir));
    const CWildcard backup(wxS("Backup"), wxS("tk6b"));
    struct SCase
    {
        const char* name;
        long style;
        const char* chosen;
        const char* expected;
    } const cases[] = {
        {"save: other extension kept and extended", wxFD_SAVE, "My backup.txt", "My backup.txt.tk6b"},
        {"save: no extension", wxFD_SAVE, "My backup", "My backup.tk6b"},
        {"save: filter extension in capitals", wxFD_SAVE, "My backup.TK6B", "My backup.TK6B"},
    };
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFileDialog dialog(nullptr, "Backup", dir, wxString(), backup, c.style);
        EXPECT_EQ(dialog.GetWildcard(), wxS("Backup (*.tk6b)|*.tk6b"));
        EXPECT_EQ(Chosen(dialog, dir + "/" + c.chosen), dir + "/" + c.expected);
    }
    // The open chooser takes only a file that exists; a name without extension
    // is the one save mode would change.
    const wxString existing = wxFileName::CreateTempFileName(dir + "/korvalo-open");
    CFileDialog open(nullptr, "Backup", dir, wxString(), backup, wxFD_OPEN);
    EXPECT_EQ(Chosen(open, existing), existing);
    wxRemoveFile(existing);
    CFileDialog several(nullptr, "Open", dir, wxString(), backup, wxFD_OPEN | wxFD_MULTIPLE);
    EXPECT_EQ(several.GetPath(), wxString());
    wxRmdir(dir);
}
}  // namespace
}  // namespace Brusk::Widget
