// The display client: takes over the instrument's display while the
// program works on the instrument (attributes, begin and end, texts and
// progress values).
#pragma once

#include "External/Brusk/Port/TimeoutHandler.h"
#include "instrument-protocol/Common/Array.h"
#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Protocol/UI/UIBase.h"

#include <wx/string.h>

namespace Brusk::Protocol::UI
{
// The display client's listener. Every request that waits for an answer
// ends in exactly one of these calls, with 1 when the instrument refused,
// did not answer in time or answered what could not be read.
class IUIFinish
{
public:
    enum EResult
    {
        eAccepted = 0,
        eRefused = 1,
    };

    // Each may delete the client that calls it.
    virtual void OnBeginSent(EResult result) = 0;
    virtual void OnEndSent(EResult result) = 0;
    virtual void OnInfoRecevied(EResult result, int count, const Pellix::Protocol::UI::SDispAttr* table) = 0;

protected:
    ~IUIFinish() = default;
};

class CUIProtocol : public Pellix::Protocol::UI::CUIBase, public Brusk::Port::CTimeoutHandler
{
public:
    enum EState : uint32_t
    {
        eReady = 1,
        eWaitingInfo = 2,
        eWaitingBegin = 3,
        eWaitingEnd = 4,
        eFailed = 5,
    };

    CUIProtocol(Pellix::Port::CPortBase* port, IUIFinish* listener);
    ~CUIProtocol() override;

    // 0 sent, 2 when not ready (nothing sent).
    unsigned SendQueryInfoAsync();
    unsigned SendBeginAsync();
    unsigned SendEndAsync();
    // Display 0; 3 while no display is known.
    unsigned SendTextAsync(const wxString& text);
    unsigned SendProgressAsync(int value);
    // 3 for a display the attribute reply did not describe.
    unsigned SendTextAsync(const wxString& text, unsigned display);
    unsigned SendProgressAsync(int value, unsigned display);
    unsigned SendAsyncTimeout(const Pellix::CBitStreamO& frame);

    void OnError(const Pellix::Port::SResult& result) override;
    void OnRequest(const Pellix::Protocol::UI::CReqBegin&) override {}
    void OnRequest(const Pellix::Protocol::UI::CReqEnd&) override {}
    void OnRequest(const Pellix::Protocol::UI::CQryInfo&) override {}
    void OnRequest(const Pellix::Protocol::UI::CReqText&) override {}
    void OnRequest(const Pellix::Protocol::UI::CReqProgress&) override {}
    void OnReply(const Pellix::Protocol::UI::CAckBegin& msg) override;
    void OnReply(const Pellix::Protocol::UI::CAckEnd& msg) override;
    void OnReply(const Pellix::Protocol::UI::CRpyInfo& msg) override;
    void OnMalformed(const Pellix::Port::SInfoI& info) override;
    void OnTimeout() override;

    EState GetState() const { return m_state; }
    unsigned GetDisplayCount() const { return m_displayCount; }

private:
    unsigned Request(const Pellix::Port::CMsgBase& msg, EState waiting);
    // Ends the request still waiting for an answer as refused and leaves the
    // client failed; calls the listener last.
    void FailPending();

    Pellix::CArray<unsigned char> m_buffer;
    IUIFinish* m_listener;  // not owned
    EState m_state = eReady;
    // The request whose answer has not been reported yet, or eReady. It
    // outlives a port error so that the time-out can still report it.
    EState m_pending = eReady;
    unsigned m_displayCount = 0;
    Pellix::Protocol::UI::SDispAttr m_table[Pellix::Protocol::UI::kMaxDisplays];
};
}  // namespace Brusk::Protocol::UI
