// A note the instrument forwarded, or what became of the enable request, as
// a command event for the GUI thread.
#pragma once

#include <wx/event.h>

namespace Brusk::Protocol::MIDIX
{
class CMIDIXEvent;
wxDECLARE_EVENT(wxEVT_MIDIX_EVENT, CMIDIXEvent);

class CMIDIXEvent : public wxCommandEvent
{
public:
    enum EMessage : int32_t
    {
        eNoteOn = 0,
        eNoteOff = 1,
        ePortClosed = 2,
        eEnableAcknowledged = 3,
        eEnableTimedOut = 4,
        eNone = 5,
    };

    CMIDIXEvent() : wxCommandEvent(wxEVT_MIDIX_EVENT, -1) {}
    CMIDIXEvent(const EMessage& message, int note, int velocity)
        : wxCommandEvent(wxEVT_MIDIX_EVENT, -1), m_message(message), m_note(note), m_velocity(velocity)
    {
    }
    CMIDIXEvent(const CMIDIXEvent&) = default;

    wxEvent* Clone() const override { return new CMIDIXEvent(*this); }

    EMessage GetMessage() const { return m_message; }
    int GetNote() const { return m_note; }
    int GetVelocity() const { return m_velocity; }

private:
    EMessage m_message = eNone;
    int32_t m_note = -1;
    int32_t m_velocity = -1;
};
}  // namespace Brusk::Protocol::MIDIX
