#pragma once

// The page book of the partition pages: no tabs of its own; a page can be
// hidden without being deleted and brought back later under its old title.

#include <wx/simplebook.h>

#include <map>

class CNotebookBase : public wxSimplebook
{
public:
    CNotebookBase() = default;
    CNotebookBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);

    wxDECLARE_DYNAMIC_CLASS(CNotebookBase);
};

class CNotebook : public CNotebookBase
{
public:
    CNotebook() = default;
    CNotebook(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);

    // A hidden page comes back as the last page, selected.
    void ShowPage(wxWindow* page, bool show);
    void SetSelectionByName(const wxString& title);
    // Hidden pages are deleted too.
    bool DeleteAllPages() override;
    unsigned GetHiddenPageCount() const { return unsigned(m_hidden.size()); }
    wxWindow* GetHiddenPage(unsigned index) const;

private:
    std::map<wxWindow*, wxString> m_hidden;

    wxDECLARE_DYNAMIC_CLASS(CNotebook);
};
