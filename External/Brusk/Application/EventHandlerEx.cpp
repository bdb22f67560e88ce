/*
 * Maintains a doubly linked chain of handlers that ends in the object itself, and sends events
 * into its front. Push, pop and remove keep m_first and both link directions in step; the two emit
 * methods start at whatever handler is then first. Handlers are not owned, so they must be taken
 * out before they are destroyed.
 */
#include "External/Brusk/Application/EventHandlerEx.h"

namespace Brusk
{
CEventHandlerEx::CEventHandlerEx(int eventId) : m_eventId(eventId) {}

void CEventHandlerEx::PushEventHandler(wxEvtHandler* handler)
{
    // On an empty chain the head is this object, which thus becomes the last link.
    wxEvtHandler* head = GetEventHandler();
    handler->SetNextHandler(head);
    head->SetPreviousHandler(handler);
    m_first = handler;
}

wxEvtHandler* CEventHandlerEx::PopEventHandler()
{
    // With nothing pushed this is the object itself, so callers emptying the chain stop when
    // GetEventHandler returns the object.
    wxEvtHandler* taken = GetEventHandler();
    wxEvtHandler* next = taken->GetNextHandler();
    taken->SetNextHandler(nullptr);
    if (next)
        next->SetPreviousHandler(nullptr);
    m_first = next;
    return taken;
}

bool CEventHandlerEx::RemoveEventHandler(wxEvtHandler* handler)
{
    wxEvtHandler* previous = nullptr;
    for (wxEvtHandler* h = GetEventHandler(); h; previous = h, h = h->GetNextHandler())
    {
        if (h != handler)
            continue;
        wxEvtHandler* next = h->GetNextHandler();
        if (previous)
            previous->SetNextHandler(next);
        else
            m_first = next;
        if (next)
            next->SetPreviousHandler(previous);
        h->SetNextHandler(nullptr);
        h->SetPreviousHandler(nullptr);
        return true;
    }
    return false;
}

bool CEventHandlerEx::EmitEvent(wxEvent& event)
{
    // Overwrites the id in the caller's own event.
    event.SetId(m_eventId);
    return GetEventHandler()->ProcessEvent(event);
}

void CEventHandlerEx::EmitPendingEvent(wxEvent& event)
{
    event.SetId(m_eventId);
    // The copy waits in the queue of the handler that is first now; later pushes do not move it.
    GetEventHandler()->AddPendingEvent(event);
}
}  // namespace Brusk
