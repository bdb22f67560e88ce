#pragma once

#include <wx/event.h>

namespace Brusk
{
// An event handler that stamps every event it sends with one fixed id and
// delivers it to a chain of handlers placed in front of it. Producers (also
// worker threads) send through EmitPendingEvent; listeners push themselves
// onto the chain.
class CEventHandlerEx : public wxEvtHandler
{
public:
    explicit CEventHandlerEx(int eventId);

    int GetEventID() const { return m_eventId; }

    void SetEventHandler(wxEvtHandler* handler) { m_first = handler; }
    // The first handler of the chain, or this object when the chain is empty.
    wxEvtHandler* GetEventHandler() { return m_first ? m_first : this; }

    void PushEventHandler(wxEvtHandler* handler);
    wxEvtHandler* PopEventHandler();
    bool RemoveEventHandler(wxEvtHandler* handler);

    // Processes the event at once on the calling thread (GUI thread only).
    bool EmitEvent(wxEvent& event);
    // Queues a copy for the GUI thread's event loop; callable from any thread.
    void EmitPendingEvent(wxEvent& event);

private:
    wxEvtHandler* m_first = nullptr;
    int m_eventId;
};
}  // namespace Brusk
