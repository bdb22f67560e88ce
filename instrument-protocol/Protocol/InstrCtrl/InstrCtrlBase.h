#pragma once

#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Protocol/InstrCtrl/Types.h"

namespace Pellix::Protocol::InstrCtrl
{
class CReqSetInstr;
class CAckSetInstr;
class CQryGetInstr;
class CRpyGetInstr;
class CReqSetInstrParam;
class CAckSetInstrParam;
class CQryGetInstrParam;
class CRpyGetInstrParam;
class CReqSetNoteParam;
class CAckSetNoteParam;
class CQryGetNoteParam;
class CRpyGetNoteParam;
class CReqSetNoteParamMap;
class CAckSetNoteParamMap;
class CQryGetNoteParamMap;
class CRpyGetNoteParamMap;
class CReqStrokeEnable;
class CAckStrokeEnable;
class CStroke;

// The instrument-control protocol on a port; both sides derive from it. The
// version given at construction goes into every frame sent and decides the
// layout of stroke reports read and written. Frames of version 2 or 3 with
// a known id become one message on the stack and reach exactly one handler;
// a frame whose fields do not fit into its payload reaches OnMalformed.
class CInstrCtrlBase : public Port::CProtocolBase
{
public:
    CInstrCtrlBase(Port::CPortBase* port, EVersion version) : Port::CProtocolBase(port, version) {}
    ~CInstrCtrlBase() override = default;

    void OnSendDone(int transaction) override {}
    void OnReceive(const CBitStreamI& stream, const Port::SInfoI& info) override;
    void OnOpen() override {}
    void OnClose() override {}
    void OnError(const Port::SResult& result) override {}
    Port::EProtocolID GetProtocolID() const override { return Port::eProtocolInstrCtrl; }

    virtual void OnRequest(const CReqSetInstr& msg) = 0;
    virtual void OnRequest(const CQryGetInstr& msg) = 0;
    virtual void OnRequest(const CReqSetInstrParam& msg) = 0;
    virtual void OnRequest(const CQryGetInstrParam& msg) = 0;
    virtual void OnRequest(const CReqSetNoteParam& msg) = 0;
    virtual void OnRequest(const CQryGetNoteParam& msg) = 0;
    virtual void OnRequest(const CReqSetNoteParamMap& msg) = 0;
    virtual void OnRequest(const CQryGetNoteParamMap& msg) = 0;
    virtual void OnRequest(const CReqStrokeEnable& msg) = 0;
    virtual void OnReply(const CAckSetInstr& msg) = 0;
    virtual void OnReply(const CRpyGetInstr& msg) = 0;
    virtual void OnReply(const CAckSetInstrParam& msg) = 0;
    virtual void OnReply(const CRpyGetInstrParam& msg) = 0;
    virtual void OnReply(const CAckSetNoteParam& msg) = 0;
    virtual void OnReply(const CRpyGetNoteParam& msg) = 0;
    virtual void OnReply(const CAckSetNoteParamMap& msg) = 0;
    virtual void OnReply(const CRpyGetNoteParamMap& msg) = 0;
    virtual void OnReply(const CAckStrokeEnable& msg) = 0;
    virtual void OnStroke(const CStroke& msg) = 0;

    // A frame of a known id whose fields ran past its payload; it was dropped
    // unread beyond the payload. A client waiting for it fails its request.
    virtual void OnMalformed(const Port::SInfoI& info) {}
};
}  // namespace Pellix::Protocol::InstrCtrl
