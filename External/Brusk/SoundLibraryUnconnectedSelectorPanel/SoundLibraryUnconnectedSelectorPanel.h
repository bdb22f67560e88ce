#pragma once

// Stands in for the connected instrument while none is: a choice of the
// models for which the catalogue has sounds and a list of the categories of
// the library kind shown, ending with "All". Every change tells the Sound
// Library list panel to refresh.

#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include <wx/panel.h>

#include <cstdint>
#include <vector>

class wxChoice;
class wxListCtrl;
class wxListEvent;

namespace Brusk::FileManager::View
{
class ISoundLibraryPanel;

struct CInstrumentIdName
{
    int64_t id = 0;  // a Pellix::EInstrumentId
    wxString name;
};

// The models the product registry supports and the catalogue has piano or
// sample sounds for (every supported model without a Sound Library), by name.
std::vector<CInstrumentIdName> getAvailableInstruments(SoundLibrary::CSoundLibrary* soundLibrary);

class CSoundLibraryUnconnectedSelectorPanel : public wxPanel
{
public:
    static constexpr int kInstrumentChoiceId = 30001;
    static constexpr int kCategoryListId = 30003;

    CSoundLibraryUnconnectedSelectorPanel(wxWindow* parent, SoundLibrary::CSoundLibrary* soundLibrary, int id,
                                          const wxPoint& pos, const wxSize& size, long style);

    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);
    void UpdateInstrumentList();
    long ProductId() const;
    void SetProductId(long id);
    wxString CurrentPartitionName() const;
    std::vector<SoundLibrary::Category> SelectedCategories() const;
    void setSoundLibraryPanel(ISoundLibraryPanel* panel) { m_soundLibraryPanel = panel; }
    void SetSelectedLib(unsigned short kind);
    void NotifySoundLibraryPanel();
    void FocusCategorySelector();

    wxChoice* GetInstrumentChoice() const { return m_instrumentChoice; }
    wxListCtrl* GetCategoryList() const { return m_categoryList; }

private:
    void updateBankList();
    void OnInstrumentChosen(wxCommandEvent&);
    void OnBankSelected(wxListEvent&) { NotifySoundLibraryPanel(); }
    void OnListSize(wxSizeEvent& event);

    wxChoice* m_instrumentChoice = nullptr;
    wxListCtrl* m_categoryList = nullptr;
    SoundLibrary::CSoundLibrary* m_soundLibrary;
    ISoundLibraryPanel* m_soundLibraryPanel = nullptr;
    std::vector<CInstrumentIdName> m_instruments;
    std::vector<SoundLibrary::Category> m_categories;
    uint16_t m_selectedLib = 0;

    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::View
