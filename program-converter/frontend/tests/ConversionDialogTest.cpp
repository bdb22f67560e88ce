// The summary boxes: answered through the test hook, and once for real on the
// display, where each box is captured and closed through the toolkit.
#include "program-converter/frontend/ConversionDialog.h"

#include "External/Brusk/Platform/tests/RecordingDesktop.h"
#include "program-converter/report/ProgramReport.h"
#include "tests/support/Golden.h"
#include "program-converter/frontend/tests/Boxes.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <dlfcn.h>

using namespace FrontendBoxes;
using namespace programConverter;

namespace ConversionDialogTests
{
// Builds a report with one layer, which get returns for filling. The result is set apart from the
// messages, so a test has to keep the two consistent itself.
SProgramReport Report(const char* name, int result, const char* layer, std::vector<std::string> messages)
{
    SProgramReport report(name);
    report.result = result;
    report.get(layer).messages = std::move(messages);
    return report;
}

// Masks the button bits out of a message box style, so that other bits such as icon or default
// button do not disturb the comparison.
const long kButtons = wxOK | wxYES | wxNO | wxCANCEL;
}  // namespace ConversionDialogTests
using namespace ConversionDialogTests;

// The first count is all programs and the second those with issues, so 5 and 2 read as 3 without
// and 2 with issues. A line whose count is 0 is left out, and a count of 1 takes the singular.
// With no issues at all there is nothing to look up, hence the single OK button.
TEST(PostConvertDialog, TextsAndButtonsByCounts)
{
    struct SCase
    {
        const char* name;
        unsigned long total, issues;
        const char* text;
        bool choice;  // "View Log", "Ok" and Cancel rather than a single OK
    };
    const SCase cases[] = {
        {"all without issues, plural", 3, 0, "Done!\n\n3 programs converted with no issues.\n", false},
        {"one with issues", 1, 1, "Done!\n\n1 program converted with minor issues.\n\nView log for details", true},
        {"one of each, singular", 2, 1,
         "Done!\n\n1 program converted with no issues.\n1 program converted with minor issues.\n\n"
         "View log for details",
         true},
        {"some of each, plural", 5, 2,
         "Done!\n\n3 programs converted with no issues.\n2 programs converted with minor issues.\n\n"
         "View log for details",
         true},
    };
    for (const SCase& c : cases)
    {
        SBox box;
        // The two-button form shows "Ok" on the toolkit's No button, so pressing it comes back as
        // wxID_NO rather than wxID_OK.
        const int answer = c.choice ? wxID_NO : wxID_OK;
        int got = 0;
        wxTEST_DIALOG(got = BuildPostConvertDialog("program", c.total, c.issues), CAnswer(answer, &box));
        EXPECT_EQ(got, answer) << c.name;
        EXPECT_EQ(box.message, c.text) << c.name;
        EXPECT_EQ(box.caption, "Program Converter") << c.name;
        EXPECT_EQ(box.style & kButtons, c.choice ? wxYES | wxNO | wxCANCEL : wxOK) << c.name;
        EXPECT_EQ(box.style & wxICON_MASK, 0) << c.name;
        if (c.choice)
        {
            EXPECT_EQ(box.yes, "View Log") << c.name;
            EXPECT_EQ(box.no, "Ok") << c.name;
        }
    }

    int got = 0;
    {
        // With no programs there must be no box at all: the hook fails the test if one opens, and
        // -1 tells the caller that nothing was asked.
        TestSupport::CFailingModalHook hook(__FILE__, __LINE__, "no box");
        got = BuildPostConvertDialog("program", 0, 0);
        hook.CheckUnmetExpectations();
    }
    EXPECT_EQ(got, -1);
}

// The form that takes the reports themselves. It counts them for the text, and View Log makes it
// unify the layers, write the page and open it. Cancel is the one answer that returns 1; the other
// two return 0.
TEST(PostConvertDialog, ReportListForm)
{
    struct SCase
    {
        const char* name;
        int answer;
        int result;
        size_t pages;
    };
    const SCase cases[] = {
        {"View Log writes and opens a page", wxID_YES, 0, 1},
        {"Ok", wxID_NO, 0, 0},
        {"Cancel", wxID_CANCEL, 1, 0},
    };
    for (const SCase& c : cases)
    {
        // Stands in for the desktop and records what would be opened. It is new for each case, so
        // its list starts empty.
        TestSupport::CRecordingDesktop desktop;
        // Result 1 of "Pad" is what makes one program with issues and two without. The layers
        // differ on purpose, so that unifying them can be seen.
        std::vector<SProgramReport> reports = {Report("Grand", 0, "Organ", {}), Report("Pad", 1, "Synth", {"Filter off"}),
                                               Report("Bass", 0, "Organ", {})};
        SBox box;
        int got = 0;
        wxTEST_DIALOG(got = CreatePostConvertDialog("program", reports, OkWithRemarks), CAnswer(c.answer, &box));
        EXPECT_EQ(got, c.result) << c.name;
        EXPECT_EQ(box.message,
                  "Done!\n\n2 programs converted with no issues.\n1 program converted with minor issues.\n\n"
                  "View log for details")
            << c.name;
        ASSERT_EQ(desktop.opened.size(), c.pages) << c.name;
        for (const SProgramReport& report : reports)
            EXPECT_EQ(report.layers.size(), 1u) << c.name;
        if (!c.pages)
        {
            EXPECT_EQ(reports[0].layers[0].name, "Organ") << c.name << ": reports untouched without a page";
            continue;
        }
        // After unifying, the Organ layers without messages are gone and all three reports carry
        // Synth, the one layer with a remark. This is what lets the first report supply the
        // columns of the whole page.
        for (const SProgramReport& report : reports)
            EXPECT_EQ(report.layers[0].name, "Synth") << c.name << ": layers unified before writing";
        const std::string page = TestSupport::ReadFile(desktop.opened[0]);
        EXPECT_NE(page.find("      <th>Program</th>\n      <th>Synth</th>\n    </tr>\n"), std::string::npos);
        EXPECT_NE(page.find("      <td>Pad</td>\n      <td>Filter off</td>\n"), std::string::npos);
        EXPECT_TRUE(desktop.opened[0].ends_with("/Conversion-Report.html"));

        // Asked again, a new page beside the first.
        wxTEST_DIALOG(got = CreatePostConvertDialog("program", reports, OkWithRemarks), CAnswer(wxID_YES, &box));
        ASSERT_EQ(desktop.opened.size(), 2u);
        EXPECT_NE(desktop.opened[0], desktop.opened[1]);
        // The folders of the pages last until the program ends; removing them here keeps the test
        // from leaving both behind that long.
        for (const std::string& opened : desktop.opened)
            wxFileName::Rmdir(wxFileName(opened).GetPath(), wxPATH_RMDIR_RECURSIVE);
    }

    TestSupport::CRecordingDesktop desktop;
    std::vector<SProgramReport> none;
    // An empty list shows no box and opens nothing, yet the answer is 0, unlike the -1 of the form
    // that takes counts.
    TestSupport::CFailingModalHook hook(__FILE__, __LINE__, "no reports");
    EXPECT_EQ(CreatePostConvertDialog("program", none, Ok), 0);
    hook.CheckUnmetExpectations();
    EXPECT_TRUE(desktop.opened.empty());
}

// The form that takes a finished report file. The file need not exist, as the path is only passed
// on to the desktop; the space in it shows that it arrives unchanged. Each answer returns 0,
// Cancel included, and the start value -2 makes sure that the 0 comes from the call.
TEST(PostConvertDialog, ReportFileFormOpensTheGivenFile)
{
    const std::string path = "/tmp/korvalo bundle/conversion-report.html";
    for (const int answer : {wxID_YES, wxID_NO, wxID_CANCEL})
    {
        TestSupport::CRecordingDesktop desktop;
        SBox box;
        int got = -2;
        // The word for a program is used as given, so the capital in "Program" comes back in the
        // text as "3 Programs".
        wxTEST_DIALOG(got = CreatePostConvertDialog("Program", wxString::FromUTF8(path), 4, 1), CAnswer(answer, &box));
        EXPECT_EQ(got, 0);
        EXPECT_EQ(box.message,
                  "Done!\n\n3 Programs converted with no issues.\n1 Program converted with minor issues.\n\n"
                  "View log for details");
        EXPECT_EQ(desktop.opened, answer == wxID_YES ? std::vector<std::string>{path} : std::vector<std::string>{})
            << "answer " << answer;
    }
}

namespace ConversionDialogTests
{
template <class F>
F* Gtk(const char* name)
{
    // Finds a toolkit function by name among the libraries already loaded, so the test needs no
    // toolkit headers. The cast is unchecked: the type given for F must match the C signature, and
    // an unknown name gives null.
    return reinterpret_cast<F*>(dlsym(RTLD_DEFAULT, name));
}

// Lets a box be shown for real and keeps it for the closer.
class CShownBox : public wxModalDialogHook
{
public:
    CShownBox() { Register(); }
    ~CShownBox() override { Unregister(); }
    wxDialog* dialog = nullptr;

protected:
    int Enter(wxDialog* shown) override
    {
        dialog = shown;
        // wxID_NONE tells the toolkit to show the dialog as usual; another value would be taken as
        // the answer without showing it.
        return wxID_NONE;
    }
    // Forgets the dialog when it closes, so that a later tick of the closer finds null instead of
    // a finished box.
    void Exit(wxDialog*) override { dialog = nullptr; }
};

// Once the toolkit's box is on screen, copies it (kept when KORVALO_SCREENSHOTS
// names a folder) and answers it through the toolkit.
class CCloser : public wxTimer
{
public:
    CCloser(CShownBox& box, int response, const char* shot) : m_box(box), m_response(response), m_shot(shot)
    {
        // The call that shows the box blocks, so the work has to be done by a timer, whose ticks
        // arrive through the box's own event loop every 100 ms.
        Start(100);
    }
    wxBitmap image;

    void Notify() override
    {
        void* widget = m_box.dialog ? m_box.dialog->GetHandle() : nullptr;
        // The box or its native widget does not exist yet; such ticks do not count towards either
        // limit.
        if (!widget)
            return;
        // Shown for half a second first; a box that never shows is answered after ten.
        const bool shown = Gtk<int(void*)>("gtk_widget_get_mapped")(widget);
        // m_ticks grows only while the box is mapped, so the fifth such tick goes on. A box that
        // stays unmapped waits for 99 ticks and is answered on the 100th, which keeps the test
        // from hanging.
        if ((!shown || ++m_ticks < 5) && ++m_waited < 100)
            return;
        // Read from the box's own window: the toolkit's screen copy may
        // hand back an earlier picture of the screen.
        void* window = Gtk<void*(void*)>("gtk_widget_get_window")(widget);
        const int width = Gtk<int(void*)>("gtk_widget_get_allocated_width")(widget);
        const int height = Gtk<int(void*)>("gtk_widget_get_allocated_height")(widget);
        // When no picture can be had, the image stays invalid and the test reports it, but the box
        // is still answered below.
        if (void* pixbuf = Gtk<void*(void*, int, int, int, int)>("gdk_pixbuf_get_from_window")(window, 0, 0, width, height))
        {
            const unsigned char* pixels = Gtk<unsigned char*(void*)>("gdk_pixbuf_get_pixels")(pixbuf);
            const int stride = Gtk<int(void*)>("gdk_pixbuf_get_rowstride")(pixbuf);
            const int channels = Gtk<int(void*)>("gdk_pixbuf_get_n_channels")(pixbuf);
            wxImage copy(width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // Rows may be padded, so a row starts at y times the stride and not at y times
                    // width times channels. A fourth channel, if present, is stepped over.
                    const unsigned char* p = pixels + y * stride + x * channels;
                    copy.SetRGB(x, y, p[0], p[1], p[2]);
                }
            Gtk<void(void*)>("g_object_unref")(pixbuf);
            image = wxBitmap(copy);
            if (const char* folder = std::getenv("KORVALO_SCREENSHOTS"))
                image.SaveFile(wxFileName(folder, m_shot).GetFullPath(), wxBITMAP_TYPE_PNG);
        }
        // Stopped before the answer, so that no further tick can answer the same box twice.
        Stop();
        Gtk<void(void*, int)>("gtk_dialog_response")(widget, m_response);
    }

private:
    CShownBox& m_box;
    int m_response;
    const char* m_shot;
    int m_ticks = 0;
    int m_waited = 0;
};
}  // namespace ConversionDialogTests

// Shows two real boxes and needs a display. BuildPostConvertDialog blocks until the closer's timer
// has copied the box and sent the toolkit's response, then returns the matching wx answer: -9
// becomes wxID_NO, -5 becomes wxID_OK.
TEST(PostConvertDialog, BoxesOnScreen)
{
    struct SCase
    {
        const char* shot;
        unsigned long total, issues;
        int response;  // the toolkit's answer code
        int result;
    };
    const SCase cases[] = {
        {"post-convert-issues.png", 5, 2, -9 /* No */, wxID_NO},
        {"post-convert-no-issues.png", 3, 0, -5 /* OK */, wxID_OK},
    };
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Korvalo", wxPoint(0, 0), wxSize(800, 600));
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    for (const SCase& c : cases)
    {
        // Declared before the closer, which holds a reference to it; in reverse order of
        // destruction the timer goes first.
        CShownBox shown;
        CCloser closer(shown, c.response, c.shot);
        EXPECT_EQ(BuildPostConvertDialog("program", c.total, c.issues), c.result) << c.shot;
        ASSERT_TRUE(closer.image.IsOk()) << c.shot;
        EXPECT_GT(closer.image.GetWidth(), 100) << c.shot;
        EXPECT_GT(closer.image.GetHeight(), 50) << c.shot;
    }
    // The application must not keep a pointer to the frame. Destroy only schedules the deletion of
    // a top-level window, and the yield lets it happen before the test ends.
    wxTheApp->SetTopWindow(nullptr);
    frame->Destroy();
    wxYield();
}
