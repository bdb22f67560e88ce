/*
 * Turns the reports of converted programs into one HTML page and opens it for the user.
 * exportReport picks a new temporary folder and calls generateReport, which owns the file and
 * calls writeReport for the page itself. writeReport drives a CReportStream, whose overrides add
 * the style rules, the script and the switch to the page of the base class. A write error travels
 * up as an EResult exception, becomes false in writeReport, and makes generateReport delete the
 * file.
 */
#include "program-converter/frontend/htmlReport.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Platform/Desktop.h"
#include "program-converter/report/ConversionResult.h"
#include "program-converter/report/ProgramReport.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>

namespace programConverter::htmlReport
{
namespace
{
// The row class of a program converted without remarks; the style rules and
// the script below hide such rows while the body carries "hide-ok".
const char* const kHideRow = "hide";

// The knob is 20px wide and starts 4px from the left of a 52px track. Moved by 24px it ends at 4 +
// 24 + 20 = 48px, which leaves the same 4px gap on the right, so these sizes have to change
// together.
const char* const kStyle[] = {
    "    .header > div:nth-child(2) {\n",
    "      flex-direction: column;\n",
    "      justify-content: end;\n",
    "    }\n",
    "    body.hide-ok .hide {\n",
    "      display: none;\n",
    "    }\n",
    "    .switch {\n",
    "      position: relative;\n",
    "      display: inline-block;\n",
    "      width: 52px;\n",
    "      height: 28px;\n",
    "    }\n",
    "    .switch input {\n",
    "      opacity: 0;\n",
    "      width: 0;\n",
    "      height: 0;\n",
    "    }\n",
    "    .slider {\n",
    "      position: absolute;\n",
    "      top: 0;\n",
    "      left: 0;\n",
    "      right: 0;\n",
    "      bottom: 0;\n",
    "      cursor: pointer;\n",
    "      border-radius: 28px;\n",
    "      background-color: #CCCCCC;\n",
    "      transition: .3s;\n",
    "    }\n",
    "    .slider:before {\n",
    "      content: \"\";\n",
    "      position: absolute;\n",
    "      left: 4px;\n",
    "      bottom: 4px;\n",
    "      width: 20px;\n",
    "      height: 20px;\n",
    "      border-radius: 50%;\n",
    "      background-color: #FFFFFF;\n",
    "      transition: .3s;\n",
    "    }\n",
    "    input:checked + .slider {\n",
    "      background-color: #2E7D32;\n",
    "    }\n",
    "    input:checked + .slider:before {\n",
    "      -webkit-transform: translateX(24px);\n",
    "      -ms-transform: translateX(24px);\n",
    "      transform: translateX(24px);\n",
    "    }\n",
};

// The switch works through one class on the body alone: unchecking adds "hide-ok", checking
// removes it, and the style rule does the hiding. No row is touched by the script.
const char* const kScript[] = {
    "  <script>\n",
    "    function toggleState(checkbox) {\n",
    "      var body = document.getElementsByTagName(\"body\")[0];\n",
    "      if (checkbox.checked) {\n",
    "        body.classList.remove(\"hide-ok\");\n",
    "      } else {\n",
    "        body.classList.add(\"hide-ok\");\n",
    "      }\n",
    "    }\n",
    "  </script>\n",
};

const char* const kSwitch[] = {
    "      <div>\n",
    "        <h3>All programs</h3>\n",
    "        <label class=\"switch\">\n",
    "          <input type=\"checkbox\" checked onclick=\"toggleState(this)\">\n",
    "          <span class=\"slider\"></span>\n",
    "        </label>\n",
    "      </div>\n",
};

// The converter keeps names and remarks as bytes: UTF-8 as a rule, and
// Latin-1 for what older programs stored, never the C locale's reading.
wxString FromBytes(const std::string& bytes)
{
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8. An empty result from
    // non-empty input therefore means Latin-1, where each byte is a character and the conversion
    // cannot fail.
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!text.empty() || bytes.empty())
        return text;
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

wxString Joined(const std::vector<std::string>& messages)
{
    // The separator goes before each message but the first: "A" and "B" give "A, B", and no
    // messages give an empty cell.
    wxString text;
    for (size_t i = 0; i < messages.size(); ++i)
        text += (i ? ", " : "") + FromBytes(messages[i]);
    return text;
}
}  // namespace

CReportStream::CReportStream(wxOutputStream& stream) : CFormatStreamHTML(stream, "Program Conversion Report")
{
}

void CReportStream::AdditionalStyle()
{
    for (const char* line : kStyle)
        Write(line);
}

void CReportStream::AdditionalScript()
{
    for (const char* line : kScript)
        Write(line);
}

void CReportStream::RightSideHeader()
{
    for (const char* line : kSwitch)
        Write(line);
}

bool writeReport(const std::vector<SProgramReport>& reports, wxOutputStream& stream)
{
    CReportStream html(stream);
    try
    {
        html.WriteBegin();
        // Without reports there is no first report to take the columns from, so the page is
        // written without a table row.
        if (!reports.empty())
        {
            html.WriteRowStart();
            html.WriteColumn("Program");
            for (const SLayerReport& layer : reports.front())
                html.WriteColumn(FromBytes(layer.name));
            html.WriteRowEnd();
            for (const SProgramReport& report : reports)
            {
                // Rows with remarks or a failed conversion get no class and stay visible when the
                // switch is off.
                html.WriteRowStart(report.result == Ok ? kHideRow : "");
                html.WriteColumn(FromBytes(report.name));
                for (const SLayerReport& layer : report)
                    html.WriteColumn(Joined(layer.messages));
                html.WriteRowEnd();
            }
        }
        html.WriteEnd();
    }
    catch (Brusk::FileManager::Format::EResult)
    {
        return false;
    }
    return true;
}

bool generateReport(const std::vector<SProgramReport>& reports, const wxString& path)
{
    if (Brusk::FileSystem::Fix_DoesFileExist(path))
        Brusk::FileSystem::Fix_RemoveFile(path);
    // Silences the toolkit's own log messages from here on; callers learn of a failure from the
    // return value.
    wxLogNull quiet;
    bool written = false;
    {
        // Unbuffered, so a full disk shows in the write that meets it; the
        // stdio stream would close its file a second time after a failed close.
        wxFileOutputStream file(path);
        if (!file.IsOk())
            return false;
        written = writeReport(reports, file);
        // Close stands first so that it runs even after a failed write. Its result counts too, as
        // the last data may fail only there. The block ends the stream before the file is removed
        // below.
        written = file.Close() && written;
    }
    // A cut-off page would pass for a report; none at all is what callers expect.
    if (!written)
        Brusk::FileSystem::Fix_RemoveFile(path);
    return written;
}

bool exportReport(const std::vector<SProgramReport>& reports)
{
    // The CTempFolder object is gone after this statement, but its life span setting keeps the
    // folder until the program ends, so the opened application can still read the page.
    const wxString folder = Brusk::FileSystem::CTempFolder(Brusk::FileSystem::CTempFolder::kLifeSpan_App).GetDir();
    const wxString path = folder + wxFileName::GetPathSeparators()[0] + "Conversion-Report.html";
    if (!generateReport(reports, path))
        return false;
    IDesktop::S_Get().OpenWithDefaultApplication(path);
    return true;
}
}  // namespace programConverter::htmlReport
