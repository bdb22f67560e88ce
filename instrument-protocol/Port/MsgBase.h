#pragma once

#include "instrument-protocol/Port/Types.h"
#include "instrument-protocol/Stream/BitStream.h"

namespace Pellix::Port
{
class CProtocolBase;

// The base of every protocol message. A concrete message writes itself as
// prolog, its fields in order, epilog, and reads itself back in the same
// order; the framing (prolog and epilog) comes from the port of the protocol
// the message belongs to.
class CMsgBase
{
public:
    explicit CMsgBase(CProtocolBase* protocol) : m_protocol(protocol) {}
    CMsgBase(const CMsgBase&) = default;
    CMsgBase& operator=(const CMsgBase&) = default;
    virtual ~CMsgBase() = default;

    // Writes the whole frame into a fresh stream (position 0) and returns its
    // byte count (the stream position / 8).
    virtual unsigned Write(CBitStreamO* stream) const = 0;
    // Reads the fields from a stream positioned behind the prolog, then the
    // epilog; returns the stream position / 8.
    virtual unsigned Read(const CBitStreamI& stream) = 0;

    CProtocolBase* GetProtocol() const { return m_protocol; }

    void MsgProlog(CBitStreamO* stream, unsigned messageId, SInfoO* info = nullptr) const;
    void MsgEpilog(CBitStreamO* stream) const;
    void MsgProlog(const CBitStreamI& stream, unsigned messageId, SInfoI* info = nullptr);
    void MsgEpilog(const CBitStreamI& stream);

private:
    CProtocolBase* m_protocol;  // not owned
};
}  // namespace Pellix::Port
