#pragma once

// The Sound Library's download log as a list, newest entry first, renewed
// every 200 ms while the panel is on screen, with a button that removes the
// finished entries.

#include <wx/panel.h>
#include <wx/timer.h>

class wxButton;
class wxListCtrl;

namespace Brusk::SoundLibrary
{
class CSoundLibrary;
struct SoundTaskData;
}  // namespace Brusk::SoundLibrary

namespace Brusk::FileManager::View
{
// The texts of one log entry's columns (name, status, size, category, type).
struct SDownloadRowTexts
{
    wxString columns[5];
    bool active = false;
};
SDownloadRowTexts DownloadRowTexts(const SoundLibrary::SoundTaskData& entry);

class CDownloadStatusPanel : public wxPanel
{
public:
    static constexpr int kListId = 30003;
    static constexpr int kRefreshMs = 200;

    CDownloadStatusPanel(wxWindow* parent, SoundLibrary::CSoundLibrary* soundLibrary, int id, const wxPoint& pos,
                         const wxSize& size, long style);

    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);
    void SetupHeader();
    void UpdateList();
    void ClearFinishedItems();

    wxListCtrl* GetList() const { return m_list; }
    wxButton* GetClearButton() const { return m_clearButton; }
    bool IsRefreshing() const { return m_refreshTimer.IsRunning(); }

private:
    void OnRefreshListTimer(wxTimerEvent&) { UpdateList(); }
    void OnClearButton(wxCommandEvent&) { ClearFinishedItems(); }
    // Some window from this panel up to its frame was shown or hidden.
    void OnShowChanged(wxShowEvent& event);

    wxListCtrl* m_list = nullptr;
    wxButton* m_clearButton = nullptr;
    SoundLibrary::CSoundLibrary* m_soundLibrary;
    wxTimer m_refreshTimer;

    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::View
