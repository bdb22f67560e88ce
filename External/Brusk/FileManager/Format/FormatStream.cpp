/*
 * Writes an HTML page holding one table, piece by piece, to a wxOutputStream. WriteBegin sends the
 * fixed line tables with the title and the subclass hooks between them and leaves the table open;
 * rows and cells follow, and WriteEnd closes what is still open. Calls must come in that order,
 * since nothing here checks the nesting. All output passes through Write, which encodes it as
 * UTF-8 and throws on a short write, so a failure ends the page at that point.
 */
#include "External/Brusk/FileManager/Format/FormatStream.h"

#include <wx/stream.h>

namespace Brusk::FileManager::Format
{
namespace
{
// The head element stays open here; WriteBegin closes it after the title, the styles and the
// hooks.
const char* const kHead[] = {
    "<!DOCTYPE html> \n",
    "<html lang=\"en\"> \n",
    "<head>  \n",
    "  <meta charset=\"UTF-8\">\n",
    "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n",
    "  <meta http-equiv=\"X-UA-Compatible\" content=\"ie=edge\">\n",
};

// The style element is left open so that rules from AdditionalStyle follow the base rules and win
// over them at equal specificity.
const char* const kStyle[] = {
    "  <style>\n",
    "    .container {\n",
    "      width: 100%;\n",
    "      max-width: 1500px;\n",
    "      margin: auto;\n",
    "    }\n",
    "    table {\n",
    "      width: 100%;\n",
    "    }\n",
    "    table, th, td {\n",
    "      border-collapse: collapse;\n",
    "    }\n",
    "    tr {\n",
    "      border-bottom: solid;\n",
    "      border-width: 1px 0;\n",
    "      border-color: #E5E5E5;\n",
    "      background: inherit !important;\n",
    "      vertical-align: top;\n",
    "    }\n",
    "    th, td {\n",
    "      padding-top: .4em;\n",
    "      padding-bottom: .4em;\n",
    "    }\n",
    "    th {\n",
    "      font-family: Arial, serif;\n",
    "      text-align: left;\n",
    "    }\n",
    "    td { \n",
    "      font-family: \"Lucida Grande\", Helvetica, Arial, Verdana, sans-serif;\n",
    "      padding-right: 1.2em;\n",
    "    }\n",
    "    h1 {\n",
    "      font-family: Arial, serif;\n",
    "      font-weight: lighter;\n",
    "      margin-bottom: .2em;\n",
    "      margin-left: .6em;\n",
    "    }\n",
    "    h3 {\n",
    "      font-family: Arial, serif;\n",
    "      font-weight: lighter;\n",
    "      margin-bottom: .2em;\n",
    "    }\n",
    "    .header {\n",
    "      display: flex;\n",
    "      justify-content: space-between;\n",
    "      margin-bottom: 2em;\n",
    "    }\n",
    "    .header > div{\n",
    "      display: flex;\n",
    "    }\n",
    "    .header > div > * {\n",
    "      align-self: end;\n",
    "    }\n",
};

// Ends inside the left block of the header bar, right after the icon, so the h1 lands beside it.
// WriteBegin closes that block and the bar itself.
const char* const kHeaderBar[] = {
    "<body>\n",
    "  <div class=\"container\">\n",
    "    <div class=\"header\">\n",
    "      <div>\n",
    "        <span class=\"icon\"> \n",
    "          <svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"120\" viewBox=\"0 0 240 240\">\n",
    "            <rect width=\"240\" height=\"240\" rx=\"36\" fill=\"#1E1E1E\"/>\n",
    "            <g fill=\"#FFFFFF\">\n",
    "              <path d=\"M40 52h22v58l48-58h28l-52 60 56 76h-28l-42-58-10 12v46h-22z\"/>\n",
    "              <rect x=\"150\" y=\"120\" width=\"12\" height=\"68\"/>\n",
    "              <rect x=\"170\" y=\"92\" width=\"12\" height=\"96\"/>\n",
    "              <rect x=\"190\" y=\"136\" width=\"12\" height=\"52\"/>\n",
    "            </g>\n",
    "          </svg>\n",
    "        </span>\n",
};

// Closes the table and the container; the header bar inside the container was closed by
// WriteBegin.
const char* const kEnd[] = {"    </table>\n", "  </div>\n", "</body>\n", "</html>\n"};

// Plain text as HTML text; a line feed becomes a line break.
wxString ToHTML(const wxString& text)
{
    wxString out;
    // A lower bound only: each escape makes the text longer, as "<" becomes the four characters
    // "&lt;".
    out.reserve(text.length());
    // One pass over the source characters, so the "&" of an inserted escape is not escaped again:
    // "a<b&c" gives "a&lt;b&amp;c".
    for (const wxUniChar c : text)
    {
        switch (c.GetValue())
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>"; break;
        default: out += c;
        }
    }
    return out;
}
}  // namespace

CFormatStreamHTML::CFormatStreamHTML(wxOutputStream& stream, wxString title)
    : CFormatStreamBase(stream), m_title(std::move(title))
{
}

void CFormatStreamHTML::WriteBegin()
{
    // Lets the same object write another page whose first row again holds header cells.
    m_rows = 0;
    for (const char* line : kHead)
        Write(line);
    if (!m_title.empty())
        Write("  <title>" + ToHTML(m_title) + "</title>\n");
    for (const char* line : kStyle)
        Write(line);
    AdditionalStyle();
    Write("  </style>\n");
    AdditionalScript();
    Write("</head>\n");
    for (const char* line : kHeaderBar)
        Write(line);
    if (!m_title.empty())
        Write("        <h1>" + ToHTML(m_title) + "</h1>\n");
    Write("      </div>\n");
    // Called between the two closing tags, so what the hook writes becomes the second child of the
    // flex bar and is pushed to the right.
    RightSideHeader();
    Write("    </div>\n");
    Write("    <table>\n");
}

void CFormatStreamHTML::WriteEnd()
{
    for (const char* line : kEnd)
        Write(line);
}

void CFormatStreamHTML::WriteRowStart()
{
    WriteRowStart(wxString());
}

void CFormatStreamHTML::WriteRowStart(const wxString& cls)
{
    Write(cls.empty() ? wxString("    <tr>\n") : "    <tr class=\"" + cls + "\">\n");
}

void CFormatStreamHTML::WriteColumn(const wxString& text)
{
    WriteColumn(text, wxString());
}

void CFormatStreamHTML::WriteColumn(const wxString& text, const wxString& cls)
{
    // The count rises in WriteRowEnd, not at the row start, so every cell before the first
    // WriteRowEnd is a "th" and later ones are "td".
    const wxString tag = m_rows == 0 ? "th" : "td";
    const wxString classPart = cls.empty() ? wxString() : " class=\"" + cls + "\"";
    Write("      <" + tag + classPart + ">" + ToHTML(text) + "</" + tag + ">\n");
}

void CFormatStreamHTML::WriteRowEnd()
{
    ++m_rows;
    Write("    </tr>\n");
}

void CFormatStreamHTML::Write(const wxString& text)
{
    // The length checked below is in UTF-8 bytes, not characters: "ü" is one character but two
    // bytes.
    const wxScopedCharBuffer bytes = text.utf8_str();
    m_stream.Write(bytes.data(), bytes.length());
    if (m_stream.LastWrite() != bytes.length())
    {
        // Stored before the throw, so GetLastError still tells of the failure after the exception
        // is caught.
        m_lastError = eResult_ShortWrite;
        throw eResult_ShortWrite;
    }
    // A later full write clears an earlier error; GetLastError describes the latest Write, not the
    // whole page.
    m_lastError = eResult_Ok;
}
}  // namespace Brusk::FileManager::Format
