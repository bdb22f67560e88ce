#pragma once

// The summary shown after programs were converted, from which the user can
// open the conversion report.

#include "program-converter/report/ConversionResult.h"

#include <wx/string.h>

#include <vector>

namespace programConverter
{
struct SProgramReport;

// Shows how many items were converted with and without issues and returns the
// button that closed the box (wxID_YES "View Log", wxID_NO "Ok", wxID_CANCEL,
// or wxID_OK when there were no issues); -1 and no box when total is 0.
int BuildPostConvertDialog(const wxString& noun, unsigned long total, unsigned long issues);

// After a run of single programs; "View Log" unifies the reports' layers in
// place, writes the report page and opens it. 1 when the user cancelled, else 0.
int CreatePostConvertDialog(const wxString& noun, std::vector<SProgramReport>& reports, EConversionResult worst);

// After a converted bundle was downloaded; "View Log" opens the bundle's
// report file as it is. Always 0.
int CreatePostConvertDialog(const wxString& noun, const wxString& reportPath, unsigned long total,
                            unsigned long issues);
}  // namespace programConverter
