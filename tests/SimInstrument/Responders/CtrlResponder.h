// The simulated instrument's control protocol: the list of protocols it
// speaks with their versions, the version queries and the serial number.
#pragma once

#include "instrument-protocol/Protocol/Ctrl/CtrlBase.h"
#include "tests/SimInstrument/Responders/ResponderCore.h"

#include <map>

namespace SimInstrument
{
class CCtrlResponder : public CResponderCore, public Pellix::Protocol::Ctrl::CCtrlBase
{
public:
    // Protocol id to version: display 1, control 0, instrument control 3,
    // file transfer 10, note forwarding 0.
    static std::map<unsigned, unsigned> DefaultProtocols();

    explicit CCtrlResponder(CSimDevice& device);
    ~CCtrlResponder() override;

    // Handles each request under the lock.
    void OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info) override;

    // What the protocol-list reply lists; ids above 15 are left out.
    void SetProtocols(std::map<unsigned, unsigned> protocols);

    void OnRequest(const Pellix::Protocol::Ctrl::CQryVersion& msg) override;
    void OnRequest(const Pellix::Protocol::Ctrl::CQryProtocol& msg) override;
    void OnRequest(const Pellix::Protocol::Ctrl::CReqReboot& msg) override;
    void OnRequest(const Pellix::Protocol::Ctrl::CReqBoot& msg) override;
    void OnRequest(const Pellix::Protocol::Ctrl::CQryVersionSpec& msg) override;
    void OnRequest(const Pellix::Protocol::Ctrl::CReqSetSerial& msg) override;
    void OnReply(const Pellix::Protocol::Ctrl::CRpyVersion& msg) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CRpyProtocol& msg) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CRpyVersionSpec& msg) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CAckSetSerial& msg) override {}
    void OnMalformed(const Pellix::Port::SInfoI& info) override;

private:
    std::map<unsigned, unsigned> m_protocols;
    uint32_t m_serial = 0;
};
}  // namespace SimInstrument
