#include "Src/Dialog/DialogNotice.h"

#include <wx/artprov.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

namespace
{
// The fields of a tabbed line: the texts between runs of tabs, without their surrounding blanks.
std::vector<wxString> NoticeFields(const wxString& line)
{
    std::vector<wxString> fields;
    for (wxString field : wxSplit(line, '\t', '\0'))
    {
        field.Trim(true).Trim(false);
        if (!field.empty())
            fields.push_back(field);
    }
    return fields;
}

wxStaticText* NoticeLabel(wxWindow* parent, const wxString& text)
{
    auto* label = new wxStaticText(parent, wxID_ANY, wxString());
    label->SetLabelText(text);
    return label;
}

// Lays the message out in `sizer`: runs of plain lines as one wrapped text, runs of tabbed lines as a grid.
void NoticeLayout(wxWindow* parent, wxSizer* sizer, const wxString& message, int wrap)
{
    const wxArrayString lines = wxSplit(message, '\n', '\0');
    for (size_t i = 0; i < lines.size();)
    {
        const bool tabbed = lines[i].Contains('\t');
        size_t end = i;
        while (end < lines.size() && lines[end].Contains('\t') == tabbed)
            ++end;
        if (!tabbed)
        {
            // The message's last line break ends a line; it starts no empty one.
            const size_t last = end == lines.size() && end - i > 1 && lines[end - 1].empty() ? end - 1 : end;
            wxString run;
            for (size_t k = i; k < last; ++k)
                run += (k > i ? wxS("\n") : wxS("")) + lines[k];
            wxStaticText* text = NoticeLabel(parent, run);
            text->Wrap(wrap);
            sizer->Add(text);
        }
        else
        {
            std::vector<std::vector<wxString>> rows;
            size_t columns = 1;
            for (size_t k = i; k < end; ++k)
            {
                rows.push_back(NoticeFields(lines[k]));
                columns = std::max(columns, rows.back().size());
            }
            auto* grid = new wxFlexGridSizer(int(columns), parent->FromDIP(wxSize(24, 2)));
            for (const std::vector<wxString>& row : rows)
                for (size_t c = 0; c < columns; ++c)
                    grid->Add(NoticeLabel(parent, c < row.size() ? row[c] : wxString()));
            sizer->Add(grid);
        }
        i = end;
    }
}
}  // namespace

CDialogNotice::CDialogNotice(wxWindow* parent, const wxString& message, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE), m_message(message)
{
    m_area = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    auto* text = new wxBoxSizer(wxVERTICAL);
    NoticeLayout(m_area, text, message, FromDIP(kTextWidth));
    m_area->SetSizer(text);
    m_area->SetScrollRate(0, FromDIP(12));

    // As tall as the text up to the limit, less on a small screen: room is kept for the title bar, the
    // button row and a panel of the desktop.
    const int screen = wxDisplay(this).GetClientArea().height;
    const int most = std::max(FromDIP(120), std::min(FromDIP(kMaxTextHeight), screen - FromDIP(200)));
    const wxSize need = text->GetMinSize();
    m_area->SetMinSize(wxSize(need.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), std::min(need.y, most)));
    m_area->FitInside();

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxRIGHT, FromDIP(12));
    row->Add(m_area, 1, wxEXPAND);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(row, 1, wxEXPAND | wxALL, FromDIP(12));
    main->Add(CreateButtonSizer(wxOK), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    SetSizerAndFit(main);
    Centre();
}
