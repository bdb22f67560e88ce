// Feeds arbitrary payloads to the control, display, instrument-control and
// note-forwarding message readers. Input byte 0 picks the protocol (bits 0-1),
// the MIDI framing (bit 2) and instrument-control version 3 (bit 3); byte 1
// the message id (255 stands for the stroke report, 256); the rest is the
// payload of a frame with a valid CRC, so the port hands it to the protocol.
// Every message that reaches a handler is written again, following each of
// its fields.
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/PortMIDIBase.h"
#include "instrument-protocol/Port/PortUSBBase.h"
#include "instrument-protocol/Protocol/Ctrl/Messages.h"
#include "instrument-protocol/Protocol/InstrCtrl/Messages.h"
#include "instrument-protocol/Protocol/MIDIX/Messages.h"
#include "instrument-protocol/Protocol/UI/Messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Pellix;

namespace SmallProtocolsFuzz
{
// Two control bytes choose a protocol, a framing, a version and a message id, and the remaining
// bytes become the payload of a USB or MIDI frame. Run builds a matching port and protocol,
// registers one with the other and feeds the frame in, whereupon the port calls the typed
// handlers. They all end in Touch, which serialises the message again and aborts if nothing was
// written. The port and protocol live for one input only, so no state of theirs reaches the next.
template <class Base>
class CPort : public Base
{
public:
    using Base::Base;
    // As template members these stubs serve both port kinds. They discard the stream and return 0,
    // so no device is needed.
    unsigned Send(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    unsigned SendAsync(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    void Reply(Port::CProtocolBase*, const CBitStreamO&) override {}
    unsigned ReplyAsync(Port::CProtocolBase*, const CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const Port::SResult&) override { return ""; }
};

using CUSBPort = CPort<Port::CPortUSBBase>;
// Fixes the device argument so that this port, like the USB one, can be created without arguments
// in Run.
class CMIDIPort : public CPort<Port::CPortMIDIBase>
{
public:
    CMIDIPort() : CPort<Port::CPortMIDIBase>(Port::CPortMIDIBase::kAllDevices) {}
};

// Taking the common message base lets one function serve the handlers of all four protocols.
void Touch(const Port::CMsgBase& m)
{
    // A message read from a frame never needs more than a few kilobytes.
    std::vector<uint8_t> out(8192);
    // The size is in bits, 8192 * 8 = 65536. The largest accepted input carries 4094 payload
    // bytes, so about half the buffer remains for fields that a rewrite adds.
    CBitStreamO stream(out.data(), unsigned(out.size() * 8));
    if (m.Write(&stream) == 0)
        std::abort();
}

namespace C = Protocol::Ctrl;
// Inherits the base constructors, so Run can build it from the port alone. A request and its reply
// are separate messages here: either can arrive first or alone, as only the id decides.
class CCtrl : public C::CCtrlBase
{
public:
    using CCtrlBase::CCtrlBase;
    void OnRequest(const C::CQryVersion& m) override { Touch(m); }
    void OnRequest(const C::CQryProtocol& m) override { Touch(m); }
    void OnRequest(const C::CReqReboot& m) override { Touch(m); }
    void OnRequest(const C::CReqBoot& m) override { Touch(m); }
    void OnRequest(const C::CQryVersionSpec& m) override { Touch(m); }
    void OnRequest(const C::CReqSetSerial& m) override { Touch(m); }
    void OnReply(const C::CRpyVersion& m) override { Touch(m); }
    void OnReply(const C::CRpyProtocol& m) override { Touch(m); }
    void OnReply(const C::CRpyVersionSpec& m) override { Touch(m); }
    void OnReply(const C::CAckSetSerial& m) override { Touch(m); }
};

namespace U = Protocol::UI;
// Built like the control protocol above; progress requests are rewritten too, though no reply to
// them is handled here.
class CUI : public U::CUIBase
{
public:
    using CUIBase::CUIBase;
    void OnRequest(const U::CReqBegin& m) override { Touch(m); }
    void OnRequest(const U::CReqEnd& m) override { Touch(m); }
    void OnRequest(const U::CQryInfo& m) override { Touch(m); }
    void OnRequest(const U::CReqText& m) override { Touch(m); }
    void OnRequest(const U::CReqProgress& m) override { Touch(m); }
    void OnReply(const U::CAckBegin& m) override { Touch(m); }
    void OnReply(const U::CAckEnd& m) override { Touch(m); }
    void OnReply(const U::CRpyInfo& m) override { Touch(m); }
};

namespace I = Protocol::InstrCtrl;
// Unlike the other three, this one is constructed with a version as well as the port, which Run
// forwards through its extra arguments.
class CInstr : public I::CInstrCtrlBase
{
public:
    using CInstrCtrlBase::CInstrCtrlBase;
    void OnRequest(const I::CReqSetInstr& m) override { Touch(m); }
    void OnRequest(const I::CQryGetInstr& m) override { Touch(m); }
    void OnRequest(const I::CReqSetInstrParam& m) override { Touch(m); }
    void OnRequest(const I::CQryGetInstrParam& m) override { Touch(m); }
    void OnRequest(const I::CReqSetNoteParam& m) override { Touch(m); }
    void OnRequest(const I::CQryGetNoteParam& m) override { Touch(m); }
    void OnRequest(const I::CReqSetNoteParamMap& m) override { Touch(m); }
    void OnRequest(const I::CQryGetNoteParamMap& m) override { Touch(m); }
    void OnRequest(const I::CReqStrokeEnable& m) override { Touch(m); }
    void OnReply(const I::CAckSetInstr& m) override { Touch(m); }
    void OnReply(const I::CRpyGetInstr& m) override { Touch(m); }
    void OnReply(const I::CAckSetInstrParam& m) override { Touch(m); }
    void OnReply(const I::CRpyGetInstrParam& m) override { Touch(m); }
    void OnReply(const I::CAckSetNoteParam& m) override { Touch(m); }
    void OnReply(const I::CRpyGetNoteParam& m) override { Touch(m); }
    void OnReply(const I::CAckSetNoteParamMap& m) override { Touch(m); }
    void OnReply(const I::CRpyGetNoteParamMap& m) override { Touch(m); }
    void OnReply(const I::CAckStrokeEnable& m) override { Touch(m); }
    // The stroke report has its own handler name and is selected by id 256, which a single input
    // byte cannot express directly.
    void OnStroke(const I::CStroke& m) override { Touch(m); }
};

namespace X = Protocol::MIDIX;
// Notes occur both as plain messages and as request and reply pairs, so each form needs its own
// override.
class CMIDIX : public X::CMIDIXBase
{
public:
    using CMIDIXBase::CMIDIXBase;
    void OnRequest(const X::CReqUpstreamEnable& m) override { Touch(m); }
    void OnReply(const X::CAckUpstreamEnable& m) override { Touch(m); }
    void OnNoteOn(const X::CNoteOn& m) override { Touch(m); }
    void OnRequest(const X::CReqNoteOn& m) override { Touch(m); }
    void OnReply(const X::CAckNoteOn& m) override { Touch(m); }
    void OnNoteOff(const X::CNoteOff& m) override { Touch(m); }
    void OnRequest(const X::CReqNoteOff& m) override { Touch(m); }
    void OnReply(const X::CAckNoteOff& m) override { Touch(m); }
};

// Writes the most significant byte first: 256 becomes 00 00 01 00. The signed counter lets the
// loop end at -8.
void PutU32(std::vector<uint8_t>& f, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        f.push_back(uint8_t(v >> s));
}

// The length field counts the whole frame, 16 header bytes and 2 CRC bytes included, so 2 payload
// bytes give 20. The CRC is taken before its own bytes are appended and goes out high byte first.
std::vector<uint8_t> UsbFrame(uint32_t protocol, uint32_t version, uint32_t id, const uint8_t* p, size_t n)
{
    std::vector<uint8_t> f;
    PutU32(f, uint32_t(n + 18));
    PutU32(f, protocol);
    PutU32(f, version);
    PutU32(f, id);
    f.insert(f.end(), p, p + n);
    const uint16_t crc = CRC::CCRC16(f.data(), unsigned(f.size())).Get();
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}

// Wraps the message as a MIDI system exclusive message, which starts with 0xF0 and ends with 0xF7.
// Protocol, version and id take one byte each, where the USB frame uses four.
std::vector<uint8_t> MidiFrame(uint32_t protocol, uint32_t version, uint32_t id, const uint8_t* p, size_t n)
{
    std::vector<uint8_t> f = {0xF0, Port::CPortMIDIBase::kDefaultManufacturerId, 0x7F, 0x7F, uint8_t(protocol),
                              uint8_t(version), uint8_t(id)};
    f.insert(f.end(), p, p + n);
    // Only the top 7 bits of the CRC are sent, because MIDI data bytes must stay below 0x80:
    // 0xABCD >> 9 is 0x55. It covers everything from 0xF0 to the end of the payload.
    f.push_back(uint8_t(CRC::CCRC16(f.data(), unsigned(f.size())).Get() >> 9));
    f.push_back(0xF7);
    return f;
}

// The result of OnReceive is ignored, so a frame that the port refuses simply ends the input.
void Feed(Port::CPortBase& port, const std::vector<uint8_t>& frame)
{
    // An exact-size copy, so a read past the frame is caught.
    std::vector<uint8_t> copy(frame);
    // The frame was grown byte by byte and may have spare capacity, which would hide a short
    // overrun from a memory checker.
    copy.shrink_to_fit();
    port.OnReceive(CBitStreamI(copy.data(), unsigned(copy.size() * 8)));
}

// The branches repeat the same steps because the port types differ. The protocol is declared after
// its port, so it is destroyed first and its port pointer stays valid throughout its life. The
// trailing arguments go only to the protocol's constructor.
template <class P, class... A>
void Run(bool midi, uint32_t protocol, uint32_t version, uint32_t id, const uint8_t* p, size_t n, A... args)
{
    if (midi)
    {
        CMIDIPort port;
        P proto(&port, args...);
        port.RegisterProtocol(&proto);
        Feed(port, MidiFrame(protocol, version, id, p, n));
    }
    else
    {
        CUSBPort port;
        P proto(&port, args...);
        port.RegisterProtocol(&proto);
        Feed(port, UsbFrame(protocol, version, id, p, n));
    }
}
}  // namespace SmallProtocolsFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SmallProtocolsFuzz;
    // Two bytes are the minimum because both are read as control bytes; the payload may then be
    // empty.
    if (size < 2 || size > 4096)
        return 0;
    // For example, 0x0E selects family 2 (instrument control), MIDI framing and version 3. Bits 4
    // to 7 are ignored.
    const unsigned family = data[0] & 3;
    const bool midi = (data[0] & 4) != 0;
    const I::EVersion instrVersion = (data[0] & 8) ? I::eVersion3 : I::eVersion2;
    // Byte 255 is given up as an id of its own to make 256 reachable; 0 to 254 pass unchanged.
    const uint32_t id = data[1] == 255 ? 256 : data[1];
    const uint8_t* payload = data + 2;
    const size_t n = size - 2;
    switch (family)
    {
    case 0: Run<CCtrl>(midi, 7, 0, id, payload, n); break;
    case 1: Run<CUI>(midi, 6, 1, id, payload, n); break;
    // The version is passed twice, for the frame header and for the constructor, so that the two
    // agree.
    case 2: Run<CInstr>(midi, 10, instrVersion, id, payload, n, instrVersion); break;
    // The mask leaves only 0 to 3, so this branch stands for exactly family 3.
    default: Run<CMIDIX>(midi, 13, 0, id, payload, n); break;
    }
    return 0;
}
