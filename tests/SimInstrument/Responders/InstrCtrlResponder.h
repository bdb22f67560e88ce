// The simulated instrument's playing engine as the instrument-control
// protocol sees it: focus, note tune and level, and the stroke reports it
// sends on its own once they are switched on.
#pragma once

#include "instrument-protocol/Protocol/InstrCtrl/InstrCtrlBase.h"
#include "instrument-protocol/Protocol/InstrCtrl/Types.h"
#include "tests/SimInstrument/Responders/ResponderCore.h"

#include <string>

namespace SimInstrument
{
// One key stroke; h goes out only in version 3.
struct SStroke
{
    uint32_t a = 0, b = 0, c = 0;
    uint32_t d = 0;
    int32_t e = 0, f = 0, g = 0;
    uint32_t h = 0;
};

class CInstrCtrlResponder : public CResponderCore, public Pellix::Protocol::InstrCtrl::CInstrCtrlBase
{
public:
    CInstrCtrlResponder(CSimDevice& device, Pellix::Protocol::InstrCtrl::EVersion version);
    ~CInstrCtrlResponder() override;

    // Handles each request under the lock.
    void OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info) override;

    // The result byte of every acknowledgement (0 accepted); a refused stroke
    // enable leaves the reports as they were.
    void SetAckResult(uint32_t result);
    bool IsStrokeReportingOn() const;
    int GetFocus() const;
    int GetNoteParam(unsigned param, unsigned note) const;
    // Sends a stroke report when reports are on; answers whether it did.
    bool SendStroke(const SStroke& stroke);

    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetInstr& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetInstr& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetInstrParam& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetInstrParam& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetNoteParam& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetNoteParam& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqSetNoteParamMap& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CQryGetNoteParamMap& msg) override;
    void OnRequest(const Pellix::Protocol::InstrCtrl::CReqStrokeEnable& msg) override;
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetInstr& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetInstr& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetInstrParam& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetInstrParam& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetNoteParam& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetNoteParam& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckSetNoteParamMap& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CRpyGetNoteParamMap& msg) override {}
    void OnReply(const Pellix::Protocol::InstrCtrl::CAckStrokeEnable& msg) override {}
    void OnStroke(const Pellix::Protocol::InstrCtrl::CStroke& msg) override {}
    void OnMalformed(const Pellix::Port::SInfoI& info) override;

private:
    static constexpr unsigned kNoteParams = 2;  // tune, level

    template <class Ack>
    void Acknowledge();

    uint32_t m_ackResult = 0;
    bool m_strokes = false;
    std::string m_instrument;
    int32_t m_focus = 0;
    int32_t m_noteParams[kNoteParams][Pellix::Protocol::InstrCtrl::kNoteCount] = {};
};
}  // namespace SimInstrument
