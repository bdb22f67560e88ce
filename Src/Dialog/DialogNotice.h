#pragma once

// A modal information box for texts longer than a toolkit message box lays
// out well (the about box, the licence notices): lines whose fields are
// separated by tabs stand in a grid whose columns line up whatever the font,
// other lines wrap, and a text taller than the box allows scrolls inside it,
// so that the box fits a small screen.

#include <wx/dialog.h>

class wxScrolledWindow;

class CDialogNotice : public wxDialog
{
public:
    CDialogNotice(wxWindow* parent, const wxString& message, const wxString& title);

    const wxString& GetMessage() const { return m_message; }
    // The area that holds the text; it scrolls when the text is taller than the box allows.
    wxScrolledWindow* GetTextArea() const { return m_area; }

    // Plain lines wrap at this width.
    static constexpr int kTextWidth = 560;
    // The text area grows at most this tall (less on a screen too small for it), then scrolls.
    static constexpr int kMaxTextHeight = 460;

private:
    wxString m_message;
    wxScrolledWindow* m_area = nullptr;
};
