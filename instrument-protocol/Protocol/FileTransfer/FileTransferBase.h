/*
 * Gives each message of the file-transfer protocol its own typed entry point, so a derived side
 * works with decoded objects instead of raw frames. Control enters at OnReceive, which picks the
 * handler by the message's class: OnRequest takes the CReq and CQry classes, OnReply the CAck and
 * CRpy classes, OnInvalidate the notifications. Each request has one reply class, listed in the
 * same order. Handlers return nothing, so an answer has to go out as a message of its own. This
 * class adds no data members, so matching a reply to its request is left to the derived class.
 */
#pragma once

#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Protocol/FileTransfer/Types.h"

namespace Pellix::Protocol::FileTransfer
{
// Declared by name only, because the message headers include this one through MsgBases.h and
// including them here would close a circle. References to incomplete types are enough for the
// handler signatures; code that reads a message's fields needs Messages.h or the header of that
// message.
class CQryPartList;
class CRpyPartList;
class CQryBankList;
class CRpyBankList;
class CReqBegin;
class CAckBegin;
class CReqEnd;
class CAckEnd;
class CQryPartState;
class CRpyPartState;
class CReqFileCreate;
class CAckFileCreate;
class CReqFileOpen;
class CAckFileOpen;
class CReqFileClose;
class CAckFileClose;
class CReqFileWrite;
class CAckFileWrite;
class CReqFileRead;
class CAckFileRead;
class CReqFileDelete;
class CAckFileDelete;
class CReqFileCopy;
class CAckFileCopy;
class CReqFileMove;
class CAckFileMove;
class CReqFileSwap;
class CAckFileSwap;
class CReqFileRename;
class CAckFileRename;
class CQryFileInfo;
class CRpyFileInfo;
class CQryFileIterate;
class CRpyFileIterate;
class CReqEraseBlock;
class CAckEraseBlock;
class CReqEraseAll;
class CAckEraseAll;
class CQryEraseStatus;
class CRpyEraseStatus;
class CQryFileGetDependency;
class CRpyFileGetDependency;
class CInvalidatePart;
class CInvalidateBank;
class CInvalidateFile;
class CReqInvalidateEnable;
class CAckInvalidateEnable;
class CReqFileSetFocus;
class CAckFileSetFocus;
class CQryFileGetFocus;
class CRpyFileGetFocus;
class CReqFileSetCategory;
class CAckFileSetCategory;
class CReqFileSetDependency;
class CAckFileSetDependency;
class CReqEraseCancel;
class CAckEraseCancel;
class CReqReset;
class CAckReset;
class CReqFileConvert;
class CAckFileConvert;
class CQryContentVersion;
class CRpyContentVersion;

// The file-transfer protocol on a port. Both sides derive from it: the host
// implements the replies and notifications, the instrument the requests.
// A received frame becomes one message object on the stack, read by the
// local version, and reaches exactly one handler; frames of another version
// range or of an unknown id reach none, and frames whose fields do not fit
// their payload reach OnMalformed.
class CFileTransferBase : public Port::CProtocolBase
{
public:
    // The version given here fixes the layout in which received fields are read, so it has to be
    // settled before the first frame arrives.
    CFileTransferBase(Port::CPortBase* port, EVersion version) : Port::CProtocolBase(port, version) {}
    ~CFileTransferBase() override = default;

    // Builds the message as a local object and passes it on by reference, so a handler must copy
    // whatever it wants to keep after returning. The caller gets no result; a frame that matches
    // no message is dropped without a call.
    void OnReceive(const CBitStreamI& stream, const Port::SInfoI& info) override;
    // Host and instrument sides share this id. The direction shows only in the message id, such as
    // eReqBegin against eAckBegin.
    Port::EProtocolID GetProtocolID() const override { return Port::eProtocolFileTransfer; }

    // Notifications have no reply class, so nothing tells the sender that one was handled.
    virtual void OnInvalidate(const CInvalidatePart& msg) = 0;
    virtual void OnInvalidate(const CInvalidateBank& msg) = 0;
    virtual void OnInvalidate(const CInvalidateFile& msg) = 0;

    // Overload resolution on the message class selects the handler. All of them are pure virtual,
    // so a concrete host class must define these too, even if it expects no requests. A new
    // message needs its class, its overload here and its case in the dispatch.
    virtual void OnRequest(const CQryPartList& msg) = 0;
    virtual void OnRequest(const CQryBankList& msg) = 0;
    // Sets the partition for the session. Messages built on CReqFile carry only bank and location
    // and depend on it, while CQryBankList and CQryPartState name their partition themselves.
    virtual void OnRequest(const CReqBegin& msg) = 0;
    virtual void OnRequest(const CReqEnd& msg) = 0;
    virtual void OnRequest(const CQryPartState& msg) = 0;
    virtual void OnRequest(const CReqFileCreate& msg) = 0;
    virtual void OnRequest(const CReqFileOpen& msg) = 0;
    virtual void OnRequest(const CReqFileClose& msg) = 0;
    virtual void OnRequest(const CReqFileWrite& msg) = 0;
    virtual void OnRequest(const CReqFileRead& msg) = 0;
    virtual void OnRequest(const CReqFileDelete& msg) = 0;
    virtual void OnRequest(const CReqFileCopy& msg) = 0;
    virtual void OnRequest(const CReqFileMove& msg) = 0;
    virtual void OnRequest(const CReqFileSwap& msg) = 0;
    virtual void OnRequest(const CReqFileRename& msg) = 0;
    virtual void OnRequest(const CQryFileIterate& msg) = 0;
    virtual void OnRequest(const CQryFileInfo& msg) = 0;
    virtual void OnRequest(const CReqEraseBlock& msg) = 0;
    virtual void OnRequest(const CReqEraseAll& msg) = 0;
    virtual void OnRequest(const CQryEraseStatus& msg) = 0;
    virtual void OnRequest(const CReqEraseCancel& msg) = 0;
    virtual void OnRequest(const CReqReset& msg) = 0;
    virtual void OnRequest(const CReqInvalidateEnable& msg) = 0;
    virtual void OnRequest(const CQryFileGetDependency& msg) = 0;
    virtual void OnRequest(const CReqFileSetFocus& msg) = 0;
    virtual void OnRequest(const CQryFileGetFocus& msg) = 0;
    virtual void OnRequest(const CReqFileSetCategory& msg) = 0;
    virtual void OnRequest(const CReqFileSetDependency& msg) = 0;
    virtual void OnRequest(const CReqFileConvert& msg) = 0;
    virtual void OnRequest(const CQryContentVersion& msg) = 0;

    // Mirrors the request list. An instrument class must define these as well to be instantiable.
    // Several replies carry only a result, so the implementer has to remember what was asked.
    virtual void OnReply(const CRpyPartList& msg) = 0;
    virtual void OnReply(const CRpyBankList& msg) = 0;
    virtual void OnReply(const CAckBegin& msg) = 0;
    virtual void OnReply(const CAckEnd& msg) = 0;
    virtual void OnReply(const CRpyPartState& msg) = 0;
    virtual void OnReply(const CAckFileCreate& msg) = 0;
    virtual void OnReply(const CAckFileOpen& msg) = 0;
    virtual void OnReply(const CAckFileClose& msg) = 0;
    virtual void OnReply(const CAckFileWrite& msg) = 0;
    virtual void OnReply(const CAckFileRead& msg) = 0;
    virtual void OnReply(const CAckFileDelete& msg) = 0;
    virtual void OnReply(const CAckFileCopy& msg) = 0;
    virtual void OnReply(const CAckFileMove& msg) = 0;
    virtual void OnReply(const CAckFileSwap& msg) = 0;
    virtual void OnReply(const CAckFileRename& msg) = 0;
    virtual void OnReply(const CRpyFileIterate& msg) = 0;
    virtual void OnReply(const CRpyFileInfo& msg) = 0;
    virtual void OnReply(const CAckEraseBlock& msg) = 0;
    virtual void OnReply(const CAckEraseAll& msg) = 0;
    virtual void OnReply(const CRpyEraseStatus& msg) = 0;
    virtual void OnReply(const CAckEraseCancel& msg) = 0;
    virtual void OnReply(const CAckReset& msg) = 0;
    virtual void OnReply(const CAckInvalidateEnable& msg) = 0;
    virtual void OnReply(const CRpyFileGetDependency& msg) = 0;
    virtual void OnReply(const CAckFileSetFocus& msg) = 0;
    virtual void OnReply(const CRpyFileGetFocus& msg) = 0;
    virtual void OnReply(const CAckFileSetCategory& msg) = 0;
    virtual void OnReply(const CAckFileSetDependency& msg) = 0;
    virtual void OnReply(const CAckFileConvert& msg) = 0;
    virtual void OnReply(const CRpyContentVersion& msg) = 0;

    // A frame of a known id whose fields ran past its payload; it was dropped.
    virtual void OnMalformed(const Port::SInfoI& info) {}
};
}  // namespace Pellix::Protocol::FileTransfer
