// A key stroke reported by the instrument, or the closing of its port, as a
// command event for the GUI thread.
#pragma once

#include <wx/event.h>

namespace Brusk::Protocol::InstrCtrl
{
class CStrokeEvent;
wxDECLARE_EVENT(wxEVT_STROKE_EVENT, CStrokeEvent);

class CStrokeEvent : public wxCommandEvent
{
public:
    enum EKind
    {
        eKindA0 = 0,  // the stroke's first byte was 0
        eKindA1 = 1,  // it was 1, or the port closed
        eKindOther = 2,
    };

    CStrokeEvent() : wxCommandEvent(wxEVT_STROKE_EVENT, -1) {}
    CStrokeEvent(int kind, int closing, int first, int second, int third)
        : wxCommandEvent(wxEVT_STROKE_EVENT, -1),
          m_kind(kind),
          m_closing(closing),
          m_first(first),
          m_second(second),
          m_third(third)
    {
    }
    CStrokeEvent(const CStrokeEvent&) = default;

    wxEvent* Clone() const override { return new CStrokeEvent(*this); }

    int GetKind() const { return m_kind; }
    int GetClosing() const { return m_closing; }
    int GetFirst() const { return m_first; }
    int GetSecond() const { return m_second; }
    int GetThird() const { return m_third; }

private:
    int32_t m_kind = 0;
    int32_t m_closing = 0;
    int32_t m_first = 0;
    int32_t m_second = 0;
    int32_t m_third = 0;
};
}  // namespace Brusk::Protocol::InstrCtrl
