// Feeds arbitrary payloads to every file-transfer message reader at every
// protocol version. The first input byte picks the message id (ids past the
// last one must be dropped), the rest is the payload of a frame with a valid
// length and CRC, so the port passes it on to the protocol. Every message
// that reaches a handler is written again, which follows each of its fields,
// the data pointer of the file chunks included.
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/PortUSBBase.h"
#include "instrument-protocol/Protocol/FileTransfer/Messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Pellix;
using namespace Pellix::Protocol::FileTransfer;

namespace FtMessagesFuzz
{
// Each input is framed once for each version from 2 to 11 and given to a fresh port and protocol.
// OnReceive calls back into the typed handlers while the frame is still in memory; they all pass
// their message to Touch, which serialises it into a scratch buffer and counts it. Afterwards the
// count must be zero if the version is unsupported or the id too high. The protocol registers
// itself with the port on construction and withdraws on destruction, so the port has to be created
// first and outlive it.
class CPort : public Port::CPortUSBBase
{
public:
    // Outgoing calls drop their stream and return 0, so no device has to be attached.
    unsigned Send(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    unsigned SendAsync(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    void Reply(Port::CProtocolBase*, const CBitStreamO&) override {}
    unsigned ReplyAsync(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const Port::SResult&) override { return ""; }
};

class CProtocol : public CFileTransferBase
{
public:
    // The cast also lets through numbers that are not supported versions, which the entry point
    // needs to check that those handle nothing. Registration passes this object's address to the
    // port, so the object must not be copied or moved while registered.
    CProtocol(Port::CPortBase* port, unsigned version) : CFileTransferBase(port, EVersion(version))
    {
        port->RegisterProtocol(this);
    }
    // Needs a live port, which holds because the caller declares the port before the protocol and
    // locals are destroyed in reverse order.
    ~CProtocol() override { m_port->UnregisterProtocol(this); }

    // Runs inside OnReceive, so the received info belongs to the current frame and the bytes that
    // a message may point into still exist.
    template <class M>
    void Touch(const M& m)
    {
        // 18 is the 16 header bytes plus 2 CRC bytes, the same overhead that Frame adds.
        const unsigned frameSize = m_port->GetReceivedInfo().payloadSize + 18;
        // Large enough for any message rebuilt from a frame of this size: the
        // fixed tables add at most a few kilobytes of defaults.
        std::vector<uint8_t> out(frameSize + 16384);
        // Capacity is given in bits: a payloadSize of 100 makes 118 + 16384 = 16502 bytes, hence
        // 132016 bits.
        CBitStreamO stream(out.data(), unsigned(out.size() * 8));
        // Zero from Write is treated as a failed serialisation and ends the run, so a message that
        // was read must also be writable.
        if (m.Write(&stream) == 0)
            std::abort();
        ++handled;
    }

    // Starts at 0 for every version because the protocol object is rebuilt each time, so the final
    // check concerns a single frame.
    unsigned handled = 0;

    // The message type alone selects the overload. Marking each one override makes the compiler
    // reject a handler whose signature no longer matches a virtual of the base.
    void OnRequest(const CQryPartList& m) override { Touch(m); }
    void OnReply(const CRpyPartList& m) override { Touch(m); }
    void OnRequest(const CQryBankList& m) override { Touch(m); }
    void OnReply(const CRpyBankList& m) override { Touch(m); }
    void OnRequest(const CReqBegin& m) override { Touch(m); }
    void OnReply(const CAckBegin& m) override { Touch(m); }
    void OnRequest(const CReqEnd& m) override { Touch(m); }
    void OnReply(const CAckEnd& m) override { Touch(m); }
    void OnRequest(const CQryPartState& m) override { Touch(m); }
    void OnReply(const CRpyPartState& m) override { Touch(m); }
    void OnRequest(const CReqFileCreate& m) override { Touch(m); }
    void OnReply(const CAckFileCreate& m) override { Touch(m); }
    void OnRequest(const CReqFileOpen& m) override { Touch(m); }
    void OnReply(const CAckFileOpen& m) override { Touch(m); }
    void OnRequest(const CReqFileClose& m) override { Touch(m); }
    void OnReply(const CAckFileClose& m) override { Touch(m); }
    void OnRequest(const CReqFileWrite& m) override { Touch(m); }
    void OnReply(const CAckFileWrite& m) override { Touch(m); }
    void OnRequest(const CReqFileRead& m) override { Touch(m); }
    void OnReply(const CAckFileRead& m) override { Touch(m); }
    void OnRequest(const CReqFileDelete& m) override { Touch(m); }
    void OnReply(const CAckFileDelete& m) override { Touch(m); }
    void OnRequest(const CReqFileCopy& m) override { Touch(m); }
    void OnReply(const CAckFileCopy& m) override { Touch(m); }
    void OnRequest(const CReqFileMove& m) override { Touch(m); }
    void OnReply(const CAckFileMove& m) override { Touch(m); }
    void OnRequest(const CReqFileSwap& m) override { Touch(m); }
    void OnReply(const CAckFileSwap& m) override { Touch(m); }
    void OnRequest(const CReqFileRename& m) override { Touch(m); }
    void OnReply(const CAckFileRename& m) override { Touch(m); }
    void OnRequest(const CQryFileInfo& m) override { Touch(m); }
    void OnReply(const CRpyFileInfo& m) override { Touch(m); }
    void OnRequest(const CQryFileIterate& m) override { Touch(m); }
    void OnReply(const CRpyFileIterate& m) override { Touch(m); }
    void OnRequest(const CReqEraseBlock& m) override { Touch(m); }
    void OnReply(const CAckEraseBlock& m) override { Touch(m); }
    void OnRequest(const CReqEraseAll& m) override { Touch(m); }
    void OnReply(const CAckEraseAll& m) override { Touch(m); }
    void OnRequest(const CQryEraseStatus& m) override { Touch(m); }
    void OnReply(const CRpyEraseStatus& m) override { Touch(m); }
    void OnRequest(const CQryFileGetDependency& m) override { Touch(m); }
    void OnReply(const CRpyFileGetDependency& m) override { Touch(m); }
    // Invalidations have their own handler name but are rewritten and counted like requests and
    // replies.
    void OnInvalidate(const CInvalidatePart& m) override { Touch(m); }
    void OnInvalidate(const CInvalidateBank& m) override { Touch(m); }
    void OnInvalidate(const CInvalidateFile& m) override { Touch(m); }
    void OnRequest(const CReqInvalidateEnable& m) override { Touch(m); }
    void OnReply(const CAckInvalidateEnable& m) override { Touch(m); }
    void OnRequest(const CReqFileSetFocus& m) override { Touch(m); }
    void OnReply(const CAckFileSetFocus& m) override { Touch(m); }
    void OnRequest(const CQryFileGetFocus& m) override { Touch(m); }
    void OnReply(const CRpyFileGetFocus& m) override { Touch(m); }
    void OnRequest(const CReqFileSetCategory& m) override { Touch(m); }
    void OnReply(const CAckFileSetCategory& m) override { Touch(m); }
    void OnRequest(const CReqFileSetDependency& m) override { Touch(m); }
    void OnReply(const CAckFileSetDependency& m) override { Touch(m); }
    void OnRequest(const CReqEraseCancel& m) override { Touch(m); }
    void OnReply(const CAckEraseCancel& m) override { Touch(m); }
    void OnRequest(const CReqReset& m) override { Touch(m); }
    void OnReply(const CAckReset& m) override { Touch(m); }
    void OnRequest(const CReqFileConvert& m) override { Touch(m); }
    void OnReply(const CAckFileConvert& m) override { Touch(m); }
    void OnRequest(const CQryContentVersion& m) override { Touch(m); }
    void OnReply(const CRpyContentVersion& m) override { Touch(m); }
};

// Layout: four 32-bit words (total length, protocol 12, version, id), the payload, then a 16-bit
// CRC. An empty payload is valid and gives an 18-byte frame.
std::vector<uint8_t> Frame(unsigned version, unsigned id, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> f;
    auto u32 = [&f](uint32_t v) {
        // Sends the most significant byte first, so 0x12345678 becomes 12 34 56 78. The counter
        // must be signed, since the loop ends when it drops to -8.
        for (int s = 24; s >= 0; s -= 8)
            f.push_back(uint8_t(v >> s));
    };
    // The length counts the whole frame, itself and the CRC included: 10 payload bytes give 28.
    u32(uint32_t(size + 18));
    u32(12);
    u32(version);
    u32(id);
    f.insert(f.end(), payload, payload + size);
    // Computed before the CRC bytes are appended, so it covers exactly the header and the payload.
    const uint16_t crc = CRC::CCRC16(f.data(), unsigned(f.size())).Get();
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}
}  // namespace FtMessagesFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace FtMessagesFuzz;
    // One byte is enough, as it holds the id and leaves an empty payload; the upper limit is 49152
    // bytes.
    if (size < 1 || size > 0xC000)
        return 0;
    // Six bits give ids 0 to 63 and the top two are ignored, so 0x45 and 0x05 both select id 5.
    const unsigned id = data[0] & 0x3F;
    for (unsigned version = 2; version <= 11; ++version)
    {
        CPort port;
        CProtocol protocol(&port, version);
        const std::vector<uint8_t> frame = Frame(version, id, data + 1, size - 1);
        CBitStreamI in(frame.data(), unsigned(frame.size() * 8));
        // The frame itself is well formed for every version and id, so the port must return 0 even
        // when the message is dropped.
        if (port.OnReceive(in) != 0)
            std::abort();
        // Versions outside the range and ids past the last one reach nothing.
        if ((!IsSupported(version) || id > eMsgIDLast) && protocol.handled != 0)
            std::abort();
    }
    return 0;
}
