#pragma once

// The conversion report: one HTML page listing every converted program with
// its remarks per layer, and a switch that hides the programs without remarks.

#include "External/Brusk/FileManager/Format/FormatStream.h"

#include <vector>

namespace programConverter
{
struct SProgramReport;
}

namespace programConverter::htmlReport
{
class CReportStream : public Brusk::FileManager::Format::CFormatStreamHTML
{
public:
    explicit CReportStream(wxOutputStream& stream);

    void AdditionalStyle() override;
    void AdditionalScript() override;
    void RightSideHeader() override;
};

// Every report must hold the same layers in the same order (UnifyLayers);
// the columns follow the first report's layers. The file either holds the
// whole page afterwards or does not exist: false when it could not be
// created or written.
bool generateReport(const std::vector<SProgramReport>& reports, const wxString& path);

// Writes "Conversion-Report.html" into a new folder that lives until the
// program ends and, when that worked, opens it with the default application.
bool exportReport(const std::vector<SProgramReport>& reports);

// The page onto a stream; false when the stream took a write only in part.
bool writeReport(const std::vector<SProgramReport>& reports, wxOutputStream& stream);
}  // namespace programConverter::htmlReport
