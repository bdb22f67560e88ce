#pragma once

#include <cstdint>

namespace Pellix::Protocol::MIDIX
{
// The note-forwarding protocol speaks one version.
constexpr unsigned kVersion = 0;

enum EMsgID : unsigned
{
    eReqUpstreamEnable = 0,
    eAckUpstreamEnable = 1,
    eNoteOn = 2,
    eReqNoteOn = 3,
    eAckNoteOn = 4,
    eNoteOff = 5,
    eReqNoteOff = 6,
    eAckNoteOff = 7,
    eMsgIDLast = eAckNoteOff,
};

// An acknowledgement's result: 0 when the instrument accepted. Any other
// value the instrument sends is passed on as it is.
enum EResult : uint32_t
{
    eAccepted = 0,
    eRefused = 1,
};
}  // namespace Pellix::Protocol::MIDIX
