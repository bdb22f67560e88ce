#pragma once

#include <cstdint>

namespace Pellix::Protocol::UI
{
// The display protocol speaks one version.
constexpr unsigned kVersion = 1;

enum EMsgID : unsigned
{
    eReqBegin = 0,
    eAckBegin = 1,
    eReqEnd = 2,
    eAckEnd = 3,
    eQryInfo = 4,
    eRpyInfo = 5,
    eReqText = 6,
    eReqProgress = 7,
    eMsgIDLast = eReqProgress,
};

// Displays an attribute reply can describe.
constexpr unsigned kMaxDisplays = 8;
// Bytes of the text field: longer texts are cut, shorter ones terminated.
constexpr unsigned kTextField = 33;
// A received text keeps at most this many bytes, plus its terminator.
constexpr unsigned kTextKeep = 32;

// One display. Each value goes out as one byte: the first is not
// interpreted, the second is the display's kind, the third the number of
// characters it shows.
struct SDispAttr
{
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
};
}  // namespace Pellix::Protocol::UI
