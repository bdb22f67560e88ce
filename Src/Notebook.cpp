/*
 * Lets pages leave the book and return. ShowPage moves a page between the book and m_hidden, which
 * keeps its title and is responsible for deleting it while it is hidden.
 */
#include "Src/Notebook.h"

wxIMPLEMENT_DYNAMIC_CLASS(CNotebookBase, wxBookCtrlBase);
wxIMPLEMENT_DYNAMIC_CLASS(CNotebook, CNotebookBase);

CNotebookBase::CNotebookBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, id, pos, size, style);
}

bool CNotebookBase::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    return wxSimplebook::Create(parent, id, pos, size, style | wxBK_TOP, wxEmptyString);
}

CNotebook::CNotebook(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString&)
    : CNotebookBase(parent, id, pos, size, style)
{
}

void CNotebook::ShowPage(wxWindow* page, bool show)
{
    const auto hidden = m_hidden.find(page);
    if (hidden != m_hidden.end())
    {
        if (!show)
            return;
        const wxString title = hidden->second;
        m_hidden.erase(hidden);
        AddPage(page, title, true);
        page->Show();
        return;
    }
    const int index = FindPage(page);
    if (index == wxNOT_FOUND)
        return;
    if (show)
    {
        // Unlike SetSelection, this sends no page-changing events.
        ChangeSelection(size_t(index));
        return;
    }
    // The title must be saved before RemovePage, which drops it but does not delete the window.
    m_hidden[page] = GetPageText(size_t(index));
    page->Show(false);
    RemovePage(size_t(index));
}

bool CNotebook::DeleteAllPages()
{
    // The base class deletes only pages still in the book.
    for (const auto& [page, title] : m_hidden)
        delete page;
    m_hidden.clear();
    return CNotebookBase::DeleteAllPages();
}

void CNotebook::SetSelectionByName(const wxString& title)
{
    for (size_t i = 0; i < GetPageCount(); ++i)
        if (GetPageText(i) == title)
        {
            SetSelection(i);
            return;
        }
}

wxWindow* CNotebook::GetHiddenPage(unsigned index) const
{
    if (index >= m_hidden.size())
        return nullptr;
    // The map is ordered by window pointer, so an index says nothing about the order of hiding and
    // may shift when pages are hidden or shown.
    auto it = m_hidden.begin();
    std::advance(it, index);
    return it->first;
}
