#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Port/Types.h"
#include "instrument-protocol/Stream/BitStream.h"

#include <cstdint>
#include <cstring>

namespace Pellix::Protocol
{
// Reads the fields of one received message without ever going past the
// payload of its frame. Counts and lengths come from the other side of the
// cable, so every read is checked first; after the first one that does not
// fit the reader is spent: later reads return zero and Finish reports the
// message as malformed.
class CPayloadReader
{
public:
    // Takes the frame's info through the message's prolog (nothing is read).
    CPayloadReader(Port::CMsgBase& msg, const CBitStreamI& stream, unsigned messageId);

    // True when the frame came through the MIDI framing: messages with a
    // 7-bit form read that form.
    bool IsMIDI() const { return m_info.midi; }
    const Port::SInfoI& GetInfo() const { return m_info; }

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    // A field sent in 7-bit MIDI form: 3 bytes for 16 bits, 5 for 32.
    uint16_t MIDI16();
    uint32_t MIDI32();
    // n bytes announced by the sender: the first min(n, keep) are copied to
    // dst, the rest are stepped over. All n must lie inside the payload.
    void Bytes(void* dst, uint32_t n, uint32_t keep);

    // Bytes of payload not read yet.
    uint32_t Remaining() const;
    bool Ok() const { return m_ok; }
    // Moves behind the payload and reads the epilog. Returns the frame's byte
    // count, or 0 when a field did not fit into the payload.
    unsigned Finish();

private:
    bool Take(uint64_t bits);

    Port::CMsgBase& m_msg;
    const CBitStreamI& m_stream;
    Port::SInfoI m_info;
    uint64_t m_end;  // bit position where the payload ends
    bool m_ok = true;
};

// Writes the fields of one message into a stream over a send buffer. A frame
// that would not fit into the buffer (epilog included) is not finished:
// Finish returns 0 and nothing is written past the buffer.
class CPayloadWriter
{
public:
    // Writes the prolog; the port tells whether this is a MIDI frame.
    CPayloadWriter(const Port::CMsgBase& msg, CBitStreamO* stream, unsigned messageId);

    bool IsMIDI() const { return m_info.midi; }

    void U8(uint32_t v);
    void U16(uint32_t v);
    void U32(uint32_t v);
    void S32(int32_t v) { U32(uint32_t(v)); }
    void MIDI16(uint16_t v);
    void MIDI32(uint32_t v);
    void Bytes(const void* src, uint32_t n);
    // Overwrites one byte already written (a count known only at the end).
    void PatchU8(unsigned bitPos, uint32_t v);
    unsigned GetPos() const { return m_stream->GetPos(); }

    bool Ok() const { return m_ok; }
    // Writes the epilog; returns the frame's byte count, or 0 when the frame
    // did not fit.
    unsigned Finish();

private:
    bool Room(uint64_t bits);

    const Port::CMsgBase& m_msg;
    CBitStreamO* m_stream;
    Port::SInfoO m_info;
    uint64_t m_end;  // last bit position the payload may reach
    bool m_ok = true;
};

// A counted text of the small protocols: a 32-bit length and that many bytes,
// no terminator. The text is kept in a fixed field of N bytes; all N may be
// sent, so the field is terminated only when the text is shorter.

// Copies at most N bytes of text into the field; the rest is zeroed.
template <unsigned N>
void SetCountedText(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    if (text)
        std::memcpy(field, text, strnlen(text, N));
}

// The text up to its terminator or the end of the field.
template <unsigned N>
unsigned CountedTextLength(const char (&field)[N])
{
    return unsigned(strnlen(field, N));
}

template <unsigned N>
void WriteCountedText(CPayloadWriter& w, const char (&field)[N])
{
    const unsigned n = CountedTextLength(field);
    w.U32(n);
    w.Bytes(field, n);
}

// The announced length must lie inside the payload; of it the first keep
// bytes (keep < N) are kept and terminated.
template <unsigned N>
void ReadCountedText(CPayloadReader& r, char (&field)[N], uint32_t keep)
{
    std::memset(field, 0, N);
    const uint32_t n = r.U32();
    r.Bytes(field, n, keep);
}

// Reads one received message into a message on the stack and hands it to
// exactly one handler, or to the protocol's OnMalformed when its fields do not
// fit into the payload. The handler is the last thing that runs here: a client
// may delete itself inside it.
template <class M, class Protocol, class H>
void DeliverReceived(Protocol* protocol, const CBitStreamI& stream, const Port::SInfoI& info, H handler)
{
    M msg(protocol);
    if (msg.Read(stream) == 0)
    {
        protocol->OnMalformed(info);
        return;
    }
    handler(msg);
}
}  // namespace Pellix::Protocol
