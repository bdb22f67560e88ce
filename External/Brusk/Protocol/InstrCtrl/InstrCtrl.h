// The instrument-control client: focus, note tune and level, and the stroke
// reports of the instrument's playing engine.
#pragma once

#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/Protocol/InstrCtrl/StrokeEvent.h"
#include "instrument-protocol/Protocol/InstrCtrl/InstrCtrlBase.h"
#include "instrument-protocol/Protocol/InstrCtrl/Types.h"

#include <wx/string.h>

namespace Brusk::Port
{
class CPortUSB;
}

namespace Brusk::Protocol::InstrCtrl
{
// Called straight from the client's protocol and timer callbacks, with no event queue between, so
// an implementation runs in whatever context those callbacks run in.
class IInstrCtrl
{
public:
    // The outcome of a stroke-enable or focus request: 0 "Success", 1 with
    // the port's text, 8 after a time-out, or the instrument's own result.
    virtual void InstrCtrl_OnMessageSent(Pellix::Protocol::InstrCtrl::EResult result, wxString text) = 0;
    // The event lives only for the length of the call; a listener that needs it longer must copy
    // or Clone it.
    virtual void InstrCtrl_OnStroke(CStrokeEvent& event) = 0;
    virtual ~IInstrCtrl() = default;
};

// Tracks one awaited request at a time, in a single state. The timer comes from CTimeoutHandler,
// which calls back through OnTimeout.
class CInstrCtrl : public Pellix::Protocol::InstrCtrl::CInstrCtrlBase, public Brusk::Port::CTimeoutHandler
{
public:
    // The port's opening leads from eClosed to eReady, and a request from there to one of the
    // waiting states. An acknowledgement leads back to eReady, a missing one to eTimedOut.
    enum EState : uint32_t
    {
        eReady = 0,
        eClosed = 1,
        eTimedOut = 2,
        eWaitingStrokeEnable = 18,
        eWaitingFocus = 22,
    };

    CInstrCtrl(Brusk::Port::CPortUSB* port, Pellix::Protocol::InstrCtrl::EVersion version, IInstrCtrl* listener);
    // Strokes and the port's closing arrive as queued events; outcomes of requests are not
    // reported to a handler.
    CInstrCtrl(Brusk::Port::CPortUSB* port, Pellix::Protocol::InstrCtrl::EVersion version, wxEvtHandler* handler);
    ~CInstrCtrl() override;

    void SendStrokePlayedEnable(bool enable);
    void SendSetFocus(int focus);
    // Nothing while the port is closed; no acknowledgement is waited for.
    void SendTune(int, int, int note, int value);
    // The two unnamed numbers are ignored here and in the other three note calls; only the note
    // and its value, or the map, are sent.
    void SendLevel(int, int, int note, int value);
    // values must hold 128 entries, note 0 first.
    void SendTuneMap(int, int, int* values);
    void SendLevelMap(int, int, int* values);
    unsigned SendAsyncTimeout(const Pellix::CBitStreamO& frame);
    // Does nothing: state and timer stay as they are.
    void Reset() {}

    void OnOpen() override;
    void OnClose() override;
    void OnError(const Pellix::Port::SResult& result) override;
    // This side sends requests and does not serve them, so the request overrides are empty.
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetInstr&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetInstr&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetInstrParam&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetInstrParam&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetNoteParam&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetNoteParam&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetNoteParamMap&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetNoteParamMap&) override {}
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqStrokeEnable&) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetInstr&) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetInstr&) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetInstrParam& msg) override;
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetInstrParam&) override {}
    // Note values are sent without waiting, so their acknowledgements are dropped.
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetNoteParam&) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetNoteParam&) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetNoteParamMap&) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetNoteParamMap&) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckStrokeEnable& msg) override;
    void OnStroke(const Pellix::Protocol::InstrCtrl::CStroke& msg) override;
    void OnMalformed(const Pellix::Port::SInfoI& info) override;
    void OnTimeout() override;

    EState GetState() const { return m_state; }

private:
    void SendNoteParam(unsigned param, int note, int value);
    void SendNoteParamMap(unsigned param, const int* values);

    // A second request overwrites the first one's waiting state, after which an unreadable
    // acknowledgement of the first is ignored.
    EState m_state = eClosed;
    // Must outlive the client, whose destructor still calls it.
    Brusk::Port::CPortUSB* m_usbPort;  // not owned
    // Each constructor sets either this or m_handler and leaves the other null, so both are
    // checked before use.
    IInstrCtrl* m_listener = nullptr;
    wxEvtHandler* m_handler = nullptr;
};
}  // namespace Brusk::Protocol::InstrCtrl
