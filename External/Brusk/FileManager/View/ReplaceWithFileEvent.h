#pragma once

// A pane's request to substitute the sound at one place by a local file. It
// carries the place and the sound the user was asked about there, so the
// Substitute acts on them, whatever is selected when the request is handled.

#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/event.h>

namespace Brusk::FileManager::View
{
class CReplaceWithFileEvent : public wxCommandEvent
{
public:
    // The event's string is the file's full path.
    CReplaceWithFileEvent(wxEventType type, const Util::SChosenSound& chosen, const wxString& path)
        : wxCommandEvent(type, 0), m_chosen(chosen)
    {
        SetString(path);
    }

    wxEvent* Clone() const override { return new CReplaceWithFileEvent(*this); }

    const Pellix::Protocol::FileTransfer::SFileSpec& GetTarget() const { return m_chosen.at; }
    const Util::SChosenSound& GetChosen() const { return m_chosen; }

private:
    Util::SChosenSound m_chosen;
};
}  // namespace Brusk::FileManager::View
