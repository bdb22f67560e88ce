/*
 * Offers a choice of instrument models and a list of sound categories, and tells a list panel when
 * the library kind, the model or the category changes. Models come from trying the ids 0 to 126
 * against the product registry and the catalogue; categories come from the catalogue for the kind
 * held in m_selectedLib. The two controls show only names, so their row numbers serve as indexes
 * into m_instruments and m_categories, and each vector has to change together with its control.
 * Categories are listed once a model is selected, and the list panel is told after that rebuild,
 * so it finds the new state.
 */
#include "External/Brusk/SoundLibraryUnconnectedSelectorPanel/SoundLibraryUnconnectedSelectorPanel.h"

#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace Brusk::FileManager::View
{
using SoundLibrary::Category;
using SoundLibrary::MakeCategoryID;
using Widget::CCoord;
using Widget::CSize;

namespace
{
// The capabilities a model of this id is built from when only its catalogue entries matter.
Product::SCaps BrowserCaps(uint32_t id)
{
    // The id lists overlap: id 7 gets osVersion 100 and model 1, id 45 gets 100 and 0, id 11 gets
    // 0 and 3, and an id in neither list gets 0 for both.
    Product::SCaps caps;
    caps.id = id;
    caps.osVersion = (id == 7 || id == 34 || id == 39 || id == 45) ? 100 : 0;
    caps.model = (id == 7 || id == 33 || id == 35) ? 1 : id == 11 ? 3 : 0;
    return caps;
}

Category AllCategories()
{
    // This id is not the (-1, -1) that getAvailableInstruments hands to GetSounds, so the two
    // cannot be swapped.
    return Category{"All", MakeCategoryID(-1, 0)};
}
}  // namespace

std::vector<CInstrumentIdName> getAvailableInstruments(SoundLibrary::CSoundLibrary* soundLibrary)
{
    std::vector<CInstrumentIdName> available;
    const SoundLibrary::CategoryID every = MakeCategoryID(-1, -1);
    for (uint32_t id = 0; id <= 126; ++id)
    {
        Product::CProduct product;
        // A nonzero answer means no model could be set for this id, so it is skipped before Get()
        // is asked for a name.
        if (product.Set(BrowserCaps(id)) != 0)
            continue;
        if (soundLibrary)
        {
            std::vector<SoundLibrary::SoundItem> pianos, samples;
            soundLibrary->GetSounds(id, "piano", every, pianos);
            soundLibrary->GetSounds(id, "sample", every, samples);
            // One kind of sound is enough to stay in; a model drops out only when both lists are
            // empty.
            if (pianos.empty() && samples.empty())
                continue;
        }
        available.push_back(CInstrumentIdName{id, product.Get()->GetName()});
    }
    // This order becomes the row order of the choice, as UpdateInstrumentList appends the names in
    // sequence.
    std::sort(available.begin(), available.end(),
              [](const CInstrumentIdName& a, const CInstrumentIdName& b) { return a.name.compare(b.name) < 0; });
    return available;
}

wxBEGIN_EVENT_TABLE(CSoundLibraryUnconnectedSelectorPanel, wxPanel)
    EVT_CHOICE(CSoundLibraryUnconnectedSelectorPanel::kInstrumentChoiceId,
               CSoundLibraryUnconnectedSelectorPanel::OnInstrumentChosen)
    EVT_LIST_ITEM_SELECTED(CSoundLibraryUnconnectedSelectorPanel::kCategoryListId,
                           CSoundLibraryUnconnectedSelectorPanel::OnBankSelected)
wxEND_EVENT_TABLE()

CSoundLibraryUnconnectedSelectorPanel::CSoundLibraryUnconnectedSelectorPanel(wxWindow* parent,
                                                                             SoundLibrary::CSoundLibrary* soundLibrary,
                                                                             int id, const wxPoint& pos,
                                                                             const wxSize& size, long style)
    : m_soundLibrary(soundLibrary)
{
    // The base was default constructed, so the window comes into being here. m_soundLibrary is
    // already set, which matters because Create ends by asking it for the models.
    Create(parent, id, pos, size, style, "CSoundLibraryUnconnectedSelectorPanel");
}

bool CSoundLibraryUnconnectedSelectorPanel::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                                   long style, const wxString& name)
{
    wxPanel::Create(parent, id, pos, size, style, name);

    auto* instrumentLabel = new wxStaticText(this, wxID_ANY, "Instrument");
    const wxFont heading = instrumentLabel->GetFont().Scaled(1.2f).Bold();
    instrumentLabel->SetFont(heading);
    instrumentLabel->SetMinSize(CSize(-1, 20));
    auto* categoryLabel = new wxStaticText(this, wxID_ANY, "Category");
    categoryLabel->SetFont(heading);
    categoryLabel->SetMinSize(CSize(-1, 20));
    m_instrumentChoice = new wxChoice(this, kInstrumentChoiceId, wxDefaultPosition, CSize(150, -1));
    m_categoryList = new wxListCtrl(this, kCategoryListId, wxDefaultPosition, CSize(150, -1),
                                    wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
    // Size events do not travel up to the parent, so the panel's event table would not see the
    // list's; the handler is bound to the list itself.
    m_categoryList->Bind(wxEVT_SIZE, &CSoundLibraryUnconnectedSelectorPanel::OnListSize, this);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(instrumentLabel);
    column->Add(CCoord(1), CCoord(10));
    column->Add(m_instrumentChoice);
    column->Add(CCoord(1), CCoord(20));
    column->Add(categoryLabel);
    column->Add(CCoord(1), CCoord(10));
    // The only item in the column with a proportion, so it takes all the height the labels, the
    // choice and the spacers leave.
    column->Add(m_categoryList, 100, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(column, 1, wxEXPAND);
    sizer->Add(CCoord(20), CCoord(1));
    SetSizer(sizer);

    // Runs last because it fills m_instrumentChoice. No model is selected yet, so the category
    // list stays without a column or rows.
    UpdateInstrumentList();
    return true;
}

void CSoundLibraryUnconnectedSelectorPanel::UpdateInstrumentList()
{
    std::vector<CInstrumentIdName> available = getAvailableInstruments(m_soundLibrary);
    // The same number of models keeps the choice and the user's selection.
    if (available.size() == m_instruments.size())
        return;
    // The choice is made without wxCB_SORT, so row i stays m_instruments[i]. Clear also drops the
    // selection, and ProductId answers -1 until a model is selected again.
    m_instruments = std::move(available);
    m_instrumentChoice->Clear();
    for (const CInstrumentIdName& instrument : m_instruments)
        m_instrumentChoice->Append(instrument.name);
}

long CSoundLibraryUnconnectedSelectorPanel::ProductId() const
{
    const int selected = m_instrumentChoice->GetSelection();
    if (selected == wxNOT_FOUND || size_t(selected) >= m_instruments.size())
        return -1;
    return long(m_instruments[size_t(selected)].id);
}

void CSoundLibraryUnconnectedSelectorPanel::SetProductId(long id)
{
    // SetSelection sends no event, so neither the categories nor the list panel follow;
    // SetSelectedLib brings both up to date. An id that is not offered leaves the selection alone.
    const auto found = std::find_if(m_instruments.begin(), m_instruments.end(),
                                    [id](const CInstrumentIdName& instrument) { return instrument.id == id; });
    if (found != m_instruments.end())
        m_instrumentChoice->SetSelection(int(found - m_instruments.begin()));
}

wxString CSoundLibraryUnconnectedSelectorPanel::CurrentPartitionName() const
{
    // Any nonzero kind counts as samples, the same test updateBankList makes, though that one asks
    // the catalogue for "sample" or "piano".
    return m_selectedLib != 0 ? "Samp Lib" : "Piano";
}

std::vector<Category> CSoundLibraryUnconnectedSelectorPanel::SelectedCategories() const
{
    // Searching from -1 starts at the first row. The list allows a single selection, so the first
    // hit is the only one, and -1 means none.
    const long row = m_categoryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row >= 0 && size_t(row) < m_categories.size())
        return {m_categories[size_t(row)]};
    return {AllCategories()};
}

void CSoundLibraryUnconnectedSelectorPanel::SetSelectedLib(unsigned short kind)
{
    // The kind is stored first because the rebuild reads it. The list panel is told even when no
    // model is selected and the rebuild returns early.
    m_selectedLib = kind;
    updateBankList();
    NotifySoundLibraryPanel();
}

void CSoundLibraryUnconnectedSelectorPanel::NotifySoundLibraryPanel()
{
    if (m_soundLibraryPanel)
        m_soundLibraryPanel->OnPartitionChange();
}

void CSoundLibraryUnconnectedSelectorPanel::FocusCategorySelector()
{
    m_categoryList->SetFocus();
}

void CSoundLibraryUnconnectedSelectorPanel::updateBankList()
{
    const int selected = m_instrumentChoice->GetSelection();
    // Without a model the old rows stay. The model only opens this gate: the query below goes by
    // library kind, not by model.
    if (selected == wxNOT_FOUND || size_t(selected) >= m_instruments.size())
        return;
    m_categories.clear();
    m_soundLibrary->GetCategories(m_selectedLib != 0 ? "sample" : "piano", m_categories);
    // ClearAll removes the column as well as the rows, so the column has to be inserted again
    // before any item.
    m_categoryList->ClearAll();
    m_categoryList->InsertColumn(0, "Category", wxLIST_FORMAT_LEFT, m_categoryList->GetClientSize().x);
    long row = 0;
    for (const Category& category : m_categories)
        m_categoryList->InsertItem(row++, category.name);
    // After the loop row equals the number of categories: with "Pads" and "Strings" in rows 0 and
    // 1, "All" lands in row 2, matching the entry pushed onto m_categories next.
    m_categoryList->InsertItem(row, "All");
    m_categories.push_back(AllCategories());
}

void CSoundLibraryUnconnectedSelectorPanel::OnInstrumentChosen(wxCommandEvent&)
{
    // The rebuild leaves no row selected, so SelectedCategories answers "All" by the time the list
    // panel is told.
    updateBankList();
    NotifySoundLibraryPanel();
}

void CSoundLibraryUnconnectedSelectorPanel::OnListSize(wxSizeEvent& event)
{
    // Skipping lets the list control handle its own resize too.
    event.Skip();
    // There is no column to size until updateBankList has run with a model selected.
    if (m_categoryList->GetColumnCount() > 0)
        m_categoryList->SetColumnWidth(0, m_categoryList->GetClientSize().x);
}
}  // namespace Brusk::FileManager::View
