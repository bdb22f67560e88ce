/*
 * Tells the user how a conversion ended and turns the button pressed into the next step. Both
 * CreatePostConvertDialog overloads get that button from BuildPostConvertDialog: the one with
 * reports builds the report page on request, the one with a path opens a page that already exists.
 * Callers must keep issues at or below total, because the difference is taken unsigned.
 */
#include "program-converter/frontend/ConversionDialog.h"

#include "External/Brusk/Platform/Desktop.h"
#include "program-converter/frontend/htmlReport.h"
#include "program-converter/report/ProgramReport.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace programConverter
{
namespace
{
wxString Counted(const char* format, unsigned long count, const wxString& noun)
{
    // The %zu in the formats needs a size_t, which can be wider than unsigned long, hence the
    // cast. A count of 0 or 2 gets the "s", 1 does not.
    return wxString::Format(format, size_t(count), noun, count == 1 ? "" : "s");
}
}  // namespace

int BuildPostConvertDialog(const wxString& noun, unsigned long total, unsigned long issues)
{
    if (total == 0)
        return -1;
    wxString text = "Done!\n\n";
    // With total 5 and issues 2 this line reports 3 and the later one 2; when the two are equal,
    // this line is left out.
    if (total != issues)
        text += Counted("%zu %s%s converted with no issues.\n", total - issues, noun);
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (issues != 0)
    {
        text += Counted("%zu %s%s converted with minor issues.\n\nView log for details", issues, noun);
        wxMessageDialog box(parent, text, "Program Converter", wxYES | wxNO | wxCANCEL);
        box.SetYesNoLabels("View Log", "Ok");
        return box.ShowModal();
    }
    wxMessageDialog box(parent, text, "Program Converter", wxOK);
    return box.ShowModal();
}

int CreatePostConvertDialog(const wxString& noun, std::vector<SProgramReport>& reports, EConversionResult)
{
    const int answer = BuildPostConvertDialog(noun, reports.size(), GetIssueCount(reports));
    if (answer == wxID_CANCEL)
        return 1;
    if (answer == wxID_YES)
    {
        UnifyLayers(reports);
        htmlReport::exportReport(reports);
    }
    return 0;
}

int CreatePostConvertDialog(const wxString& noun, const wxString& reportPath, unsigned long total,
                            unsigned long issues)
{
    if (BuildPostConvertDialog(noun, total, issues) == wxID_YES)
        IDesktop::S_Get().OpenWithDefaultApplication(reportPath);
    return 0;
}
}  // namespace programConverter
