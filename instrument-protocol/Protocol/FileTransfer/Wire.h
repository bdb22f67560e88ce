#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Protocol/FileTransfer/Types.h"
#include "instrument-protocol/Stream/BitStream.h"

#include <cstdint>

namespace Pellix::Protocol::FileTransfer
{
// Reads the fields of one received message and never goes past the payload
// of its frame. Counts and lengths come from the instrument, so each read is
// checked first; after the first one that does not fit, the reader is spent:
// every later read returns zero and the message counts as malformed.
class CFieldReader
{
public:
    // Reads the prolog (nothing is consumed) and takes the payload size the
    // port reported for the frame being dispatched.
    CFieldReader(Port::CMsgBase& msg, const CBitStreamI& stream, unsigned messageId);

    uint32_t U32();
    uint8_t U8();
    // A flag byte: true when it is not zero.
    bool Flag() { return U8() != 0; }
    // A counted text; bytes beyond kTextMax are consumed and dropped.
    void Text(char (&dst)[kTextField]);
    // n bytes left where they are in the frame: returns where they start.
    const uint8_t* Data(uint32_t n);

    // Version-dependent fields follow the local protocol, never the frame.
    unsigned Version() const;

    bool Ok() const { return m_ok; }
    // Reads the epilog behind the payload. Returns the frame's byte count, or
    // 0 when a field did not fit into the payload.
    unsigned Finish();

private:
    bool Take(uint64_t bits);

    Port::CMsgBase& m_msg;
    const CBitStreamI& m_stream;
    uint64_t m_end;  // bit position where the payload ends
    bool m_ok = true;
};

// Writes the fields of one message. The frame must fit into the stream's
// buffer, the epilog included; a message whose variable part does not fit is
// not written at all (Finish returns 0) rather than run over the buffer.
class CFieldWriter
{
public:
    // Writes the prolog.
    CFieldWriter(const Port::CMsgBase& msg, CBitStreamO* stream, unsigned messageId);

    void U32(uint32_t v);
    void U8(uint8_t v);
    void Flag(bool b) { U8(b ? 1 : 0); }
    // Counted text: the length up to the first zero byte of the field.
    void Text(const char (&src)[kTextField]);
    void Data(const uint8_t* data, uint32_t n);

    unsigned Version() const;

    // Whether bits more would still fit behind the current position.
    bool Fits(uint64_t bits) const;
    bool Ok() const { return m_ok; }
    // Writes the epilog; returns the frame's byte count, or 0 when the frame
    // did not fit.
    unsigned Finish();

private:
    bool Room(uint64_t bits);

    const Port::CMsgBase& m_msg;
    CBitStreamO* m_stream;
    uint64_t m_end;  // last bit position the payload may reach
    bool m_ok = true;
};
}  // namespace Pellix::Protocol::FileTransfer
