// The simulated instrument's display: its attribute table, begin and end of
// the program's use of it, and the texts and progress values shown.
#pragma once

#include "instrument-protocol/Protocol/UI/UIBase.h"
#include "tests/SimInstrument/Responders/ResponderCore.h"

#include <vector>

namespace SimInstrument
{
class CUIResponder : public CResponderCore, public Pellix::Protocol::UI::CUIBase
{
public:
    explicit CUIResponder(CSimDevice& device);
    ~CUIResponder() override;

    // Handles each request under the lock.
    void OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info) override;

    // The attribute reply: its status, the displays, and the count byte sent
    // (by default the number of displays; it may announce more than are sent,
    // at most 8 entries follow). One display of kind 1 with 16 characters
    // unless set.
    void SetInfo(uint32_t status, std::vector<Pellix::Protocol::UI::SDispAttr> displays);
    void SetAnnouncedCount(uint32_t count);
    // The results of the begin and end acknowledgements (0 accepted).
    void SetBeginResult(uint32_t result);
    void SetEndResult(uint32_t result);

    void OnRequest(const Pellix::Protocol::UI::CReqBegin& msg) override;
    void OnRequest(const Pellix::Protocol::UI::CReqEnd& msg) override;
    void OnRequest(const Pellix::Protocol::UI::CQryInfo& msg) override;
    void OnRequest(const Pellix::Protocol::UI::CReqText& msg) override;
    void OnRequest(const Pellix::Protocol::UI::CReqProgress& msg) override;
    void OnReply(const Pellix::Protocol::UI::CAckBegin& msg) override {}
    void OnReply(const Pellix::Protocol::UI::CAckEnd& msg) override {}
    void OnReply(const Pellix::Protocol::UI::CRpyInfo& msg) override {}
    void OnMalformed(const Pellix::Port::SInfoI& info) override;

private:
    uint32_t m_status = 0;
    std::vector<Pellix::Protocol::UI::SDispAttr> m_displays;
    int64_t m_announced = -1;  // -1: the number of displays
    uint32_t m_beginResult = 0;
    uint32_t m_endResult = 0;
};
}  // namespace SimInstrument
