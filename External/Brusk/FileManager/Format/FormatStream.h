#pragma once

// Row-and-column document streams, and the HTML page every table document of
// the program is written as: a fixed head, a header bar with the logo and the
// title, then one table whose first row holds header cells.

#include <wx/string.h>

#include <cstdint>

class wxOutputStream;

namespace Brusk::FileManager::Format
{
// Also the type Write throws when the stream takes fewer bytes than given.
enum EResult : int32_t
{
    eResult_Ok = 0,
    eResult_ShortWrite = 2,
};

// Instances are never deleted through this type, so it has no virtual destructor.
class CFormatStreamBase
{
public:
    explicit CFormatStreamBase(wxOutputStream& stream) : m_stream(stream) {}

    virtual void WriteBegin() = 0;
    virtual void WriteEnd() = 0;
    virtual void WriteRowStart() = 0;
    virtual void WriteColumn(const wxString& text) = 0;
    virtual void WriteRowEnd() = 0;
    virtual void Write(const wxString& text) = 0;

    EResult GetLastError() const { return m_lastError; }

protected:
    ~CFormatStreamBase() = default;

    wxOutputStream& m_stream;  // not owned
    EResult m_lastError = eResult_Ok;
};

// Cell texts and the title are plain text: they are escaped here, so callers
// never escape them. Class names and what Write is given go out unchanged.
class CFormatStreamHTML : public CFormatStreamBase
{
public:
    CFormatStreamHTML(wxOutputStream& stream, wxString title);

    void WriteBegin() override;
    void WriteEnd() override;
    void WriteRowStart() override;
    void WriteColumn(const wxString& text) override;
    void WriteRowEnd() override;
    // Writes the text as UTF-8; throws eResult_ShortWrite when the stream takes less.
    void Write(const wxString& text) override;

    // Hooks for subclasses, which write their own lines through Write.
    virtual void AdditionalStyle() {}   // inside the style element, after the base rules
    virtual void AdditionalScript() {}  // after the style element, inside the head
    virtual void RightSideHeader() {}   // the right-hand block of the header bar

    void WriteRowStart(const wxString& cls);
    void WriteColumn(const wxString& text, const wxString& cls);

private:
    int32_t m_rows = 0;  // rows ended since WriteBegin; the first row holds header cells
    const wxString m_title;
};
}  // namespace Brusk::FileManager::Format
