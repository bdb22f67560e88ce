/*
 * Gives the file-transfer tests both ends of a link without any hardware. A message is turned into
 * bytes by WriteFrame, or a frame is put together by hand with SPayload and MakeFrame, and Feed
 * pushes it into a port. The port passes it to the CRecorder registered there, which keeps a copy
 * for the test to inspect. Frames carry a 16-byte header of four big-endian words, the payload and
 * a 2-byte CRC, and the helpers rely on these sizes.
 */
#pragma once

#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/PortUSBBase.h"
#include "instrument-protocol/Protocol/FileTransfer/Messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace FtTestSupport
{
using namespace Pellix;
using namespace Pellix::Protocol::FileTransfer;
using Bytes = std::vector<uint8_t>;

// A USB framing without a transport: frames are built by Write and fed to
// OnReceive by the test.
class CTestPort : public Port::CPortUSBBase
{
public:
    // The sending calls drop their stream, so a message sent through this port leaves no trace.
    // Tests that need the bytes take them from WriteFrame.
    unsigned Send(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    unsigned SendAsync(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    void Reply(Port::CProtocolBase*, const CBitStreamO&) override {}
    unsigned ReplyAsync(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const Port::SResult&) override { return "native"; }
};

// Keeps a copy of the last message any handler received, its id and which
// handler family took it: 'Q' request, 'R' reply, 'I' notification.
class CRecorder : public CFileTransferBase
{
public:
    // The cast accepts any number, so tests can also use versions without an enumerator, such as
    // 8. The port is used at once and must not be null.
    CRecorder(Port::CPortBase* port, unsigned version) : CFileTransferBase(port, EVersion(version))
    {
        // Makes the port hand frames fed to it to the handlers below.
        port->RegisterProtocol(this);
    }

    // The handler passes its message by reference, so a copy is made for the test to read after
    // OnReceive has returned. M is the concrete type named by the handler, which keeps the copy
    // whole and lets Last find it again.
    template <class M>
    void Keep(const M& m, EMsgID id, char kind)
    {
        last = std::make_unique<M>(m);
        // The id comes from the handler and not from the message, so a frame that lands in the
        // wrong handler shows up as a wrong lastId.
        lastId = id;
        lastKind = kind;
        // Only the latest message is kept; the counter is what tells one delivery from two, or
        // from none.
        ++calls;
    }

    // Needs a recorded message: with calls still at 0 there is nothing to dereference. Asking for
    // another type than the one received throws std::bad_cast, which fails the test. The reference
    // ends with the next recorded message, which replaces the object.
    template <class M>
    const M& Last() const
    {
        return dynamic_cast<const M&>(*last);
    }

    std::unique_ptr<Port::CMsgBase> last;
    // Starts outside the range of EMsgID, because 0 is a real id, eQryPartList, and would look
    // like a received message.
    unsigned lastId = 0xFFFF;
    char lastKind = 0;
    int calls = 0;

    // Each handler pairs its message type with the matching id and kind. A new message needs its
    // own line here to be recorded.
    void OnRequest(const CQryPartList& m) override { Keep(m, eQryPartList, 'Q'); }
    void OnReply(const CRpyPartList& m) override { Keep(m, eRpyPartList, 'R'); }
    void OnRequest(const CQryBankList& m) override { Keep(m, eQryBankList, 'Q'); }
    void OnReply(const CRpyBankList& m) override { Keep(m, eRpyBankList, 'R'); }
    void OnRequest(const CReqBegin& m) override { Keep(m, eReqBegin, 'Q'); }
    void OnReply(const CAckBegin& m) override { Keep(m, eAckBegin, 'R'); }
    void OnRequest(const CReqEnd& m) override { Keep(m, eReqEnd, 'Q'); }
    void OnReply(const CAckEnd& m) override { Keep(m, eAckEnd, 'R'); }
    void OnRequest(const CQryPartState& m) override { Keep(m, eQryPartState, 'Q'); }
    void OnReply(const CRpyPartState& m) override { Keep(m, eRpyPartState, 'R'); }
    void OnRequest(const CReqFileCreate& m) override { Keep(m, eReqFileCreate, 'Q'); }
    void OnReply(const CAckFileCreate& m) override { Keep(m, eAckFileCreate, 'R'); }
    void OnRequest(const CReqFileOpen& m) override { Keep(m, eReqFileOpen, 'Q'); }
    void OnReply(const CAckFileOpen& m) override { Keep(m, eAckFileOpen, 'R'); }
    void OnRequest(const CReqFileClose& m) override { Keep(m, eReqFileClose, 'Q'); }
    void OnReply(const CAckFileClose& m) override { Keep(m, eAckFileClose, 'R'); }
    void OnRequest(const CReqFileWrite& m) override { Keep(m, eReqFileWrite, 'Q'); }
    void OnReply(const CAckFileWrite& m) override { Keep(m, eAckFileWrite, 'R'); }
    void OnRequest(const CReqFileRead& m) override { Keep(m, eReqFileRead, 'Q'); }
    void OnReply(const CAckFileRead& m) override { Keep(m, eAckFileRead, 'R'); }
    void OnRequest(const CReqFileDelete& m) override { Keep(m, eReqFileDelete, 'Q'); }
    void OnReply(const CAckFileDelete& m) override { Keep(m, eAckFileDelete, 'R'); }
    void OnRequest(const CReqFileCopy& m) override { Keep(m, eReqFileCopy, 'Q'); }
    void OnReply(const CAckFileCopy& m) override { Keep(m, eAckFileCopy, 'R'); }
    void OnRequest(const CReqFileMove& m) override { Keep(m, eReqFileMove, 'Q'); }
    void OnReply(const CAckFileMove& m) override { Keep(m, eAckFileMove, 'R'); }
    void OnRequest(const CReqFileSwap& m) override { Keep(m, eReqFileSwap, 'Q'); }
    void OnReply(const CAckFileSwap& m) override { Keep(m, eAckFileSwap, 'R'); }
    void OnRequest(const CReqFileRename& m) override { Keep(m, eReqFileRename, 'Q'); }
    void OnReply(const CAckFileRename& m) override { Keep(m, eAckFileRename, 'R'); }
    void OnRequest(const CQryFileInfo& m) override { Keep(m, eQryFileInfo, 'Q'); }
    void OnReply(const CRpyFileInfo& m) override { Keep(m, eRpyFileInfo, 'R'); }
    void OnRequest(const CQryFileIterate& m) override { Keep(m, eQryFileIterate, 'Q'); }
    void OnReply(const CRpyFileIterate& m) override { Keep(m, eRpyFileIterate, 'R'); }
    void OnRequest(const CReqEraseBlock& m) override { Keep(m, eReqEraseBlock, 'Q'); }
    void OnReply(const CAckEraseBlock& m) override { Keep(m, eAckEraseBlock, 'R'); }
    void OnRequest(const CReqEraseAll& m) override { Keep(m, eReqEraseAll, 'Q'); }
    void OnReply(const CAckEraseAll& m) override { Keep(m, eAckEraseAll, 'R'); }
    void OnRequest(const CQryEraseStatus& m) override { Keep(m, eQryEraseStatus, 'Q'); }
    void OnReply(const CRpyEraseStatus& m) override { Keep(m, eRpyEraseStatus, 'R'); }
    void OnRequest(const CQryFileGetDependency& m) override { Keep(m, eQryFileGetDependency, 'Q'); }
    void OnReply(const CRpyFileGetDependency& m) override { Keep(m, eRpyFileGetDependency, 'R'); }
    // Notifications come through OnInvalidate and have no reply handler beside them.
    void OnInvalidate(const CInvalidatePart& m) override { Keep(m, eInvalidatePart, 'I'); }
    void OnInvalidate(const CInvalidateBank& m) override { Keep(m, eInvalidateBank, 'I'); }
    void OnInvalidate(const CInvalidateFile& m) override { Keep(m, eInvalidateFile, 'I'); }
    void OnRequest(const CReqInvalidateEnable& m) override { Keep(m, eReqInvalidateEnable, 'Q'); }
    void OnReply(const CAckInvalidateEnable& m) override { Keep(m, eAckInvalidateEnable, 'R'); }
    void OnRequest(const CReqFileSetFocus& m) override { Keep(m, eReqFileSetFocus, 'Q'); }
    void OnReply(const CAckFileSetFocus& m) override { Keep(m, eAckFileSetFocus, 'R'); }
    void OnRequest(const CQryFileGetFocus& m) override { Keep(m, eQryFileGetFocus, 'Q'); }
    void OnReply(const CRpyFileGetFocus& m) override { Keep(m, eRpyFileGetFocus, 'R'); }
    void OnRequest(const CReqFileSetCategory& m) override { Keep(m, eReqFileSetCategory, 'Q'); }
    void OnReply(const CAckFileSetCategory& m) override { Keep(m, eAckFileSetCategory, 'R'); }
    void OnRequest(const CReqFileSetDependency& m) override { Keep(m, eReqFileSetDependency, 'Q'); }
    void OnReply(const CAckFileSetDependency& m) override { Keep(m, eAckFileSetDependency, 'R'); }
    void OnRequest(const CReqEraseCancel& m) override { Keep(m, eReqEraseCancel, 'Q'); }
    void OnReply(const CAckEraseCancel& m) override { Keep(m, eAckEraseCancel, 'R'); }
    void OnRequest(const CReqReset& m) override { Keep(m, eReqReset, 'Q'); }
    void OnReply(const CAckReset& m) override { Keep(m, eAckReset, 'R'); }
    void OnRequest(const CReqFileConvert& m) override { Keep(m, eReqFileConvert, 'Q'); }
    void OnReply(const CAckFileConvert& m) override { Keep(m, eAckFileConvert, 'R'); }
    void OnRequest(const CQryContentVersion& m) override { Keep(m, eQryContentVersion, 'Q'); }
    void OnReply(const CRpyContentVersion& m) override { Keep(m, eRpyContentVersion, 'R'); }
};

// Sender and receiver of one version, each on a port of its own.
struct SLink
{
    explicit SLink(unsigned version) : sender(&senderPort, version), receiver(&receiverPort, version) {}

    // The ports must stay declared before the recorders. Members are built in this order, and each
    // recorder registers with its port while it is being constructed; on destruction the recorders
    // go first.
    CTestPort senderPort;
    CTestPort receiverPort;
    CRecorder sender;
    CRecorder receiver;
};

// Writes a message into an exact-size frame.
inline Bytes WriteFrame(const Port::CMsgBase& m, unsigned bufferSize = 8192)
{
    Bytes buffer(bufferSize);
    // The stream takes its size in bits, so the default 8192 bytes become 65536.
    CBitStreamO out(buffer.data(), bufferSize * 8);
    // A message that does not fit gives 0, and the caller then gets an empty vector.
    const unsigned n = m.Write(&out);
    buffer.resize(n);
    return buffer;
}

// Cuts off the 16 header bytes and the 2 CRC bytes, so a 22-byte frame leaves 4. The frame must
// have at least 18 bytes; the empty result of a failed WriteFrame must not be passed in.
inline Bytes Payload(const Bytes& frame)
{
    return Bytes(frame.begin() + 16, frame.end() - 2);
}

// A frame of protocol 12 around any payload, with a correct length and CRC.
inline Bytes MakeFrame(unsigned version, unsigned id, const Bytes& payload)
{
    Bytes f;
    // Most significant byte first: 22 becomes 00 00 00 16.
    auto u32 = [&f](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            f.push_back(uint8_t(v >> s));
    };
    // The length counts the whole frame, header and CRC included: a 4-byte payload gives 4 + 18 =
    // 22.
    u32(uint32_t(payload.size() + 18));
    u32(12);
    u32(version);
    u32(id);
    f.insert(f.end(), payload.begin(), payload.end());
    // Taken before the CRC bytes are appended, so it covers the header and the payload but not
    // itself.
    const uint16_t crc = CRC::CCRC16(f.data(), unsigned(f.size())).Get();
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}

// Feeds a frame as one received transfer (it must stay alive as long as the
// recorded message points into it).
inline int Feed(Port::CPortBase& port, const Bytes& frame)
{
    // The stream is gone when Feed returns, while the bytes belong to the caller's frame.
    CBitStreamI in(frame.data(), unsigned(frame.size() * 8));
    return port.OnReceive(in);
}

// Big-endian payload builder.
struct SPayload
{
    // Returns the builder itself, as the other calls do, so that fields can be chained in wire
    // order.
    SPayload& U32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(v >> s));
        return *this;
    }
    SPayload& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // Adds no count. Together with U32 it can build a text or chunk whose count disagrees with its
    // bytes.
    SPayload& Raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    SPayload& Text(const std::string& s)
    {
        // The count is the full length, with no limit at kTextMax, so texts too long for the
        // receiver's field can be built. "AB" becomes 00000002 4142.
        U32(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Bytes bytes;
};
}  // namespace FtTestSupport
