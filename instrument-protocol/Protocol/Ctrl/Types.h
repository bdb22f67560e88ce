#pragma once

#include <cstdint>

namespace Pellix::Protocol::Ctrl
{
// The control protocol speaks one version.
constexpr unsigned kVersion = 0;

enum EMsgID : unsigned
{
    eQryVersion = 0,
    eRpyVersion = 1,
    eQryProtocol = 2,
    eRpyProtocol = 3,
    eReqReboot = 4,
    eReqBoot = 5,
    eQryVersionSpec = 6,
    eRpyVersionSpec = 7,
    eReqSetSerial = 8,
    eAckSetSerial = 9,
    eMsgIDLast = eAckSetSerial,
};

// Result of a version-spec query. Only the default is ever looked at; the
// other values are this implementation's own.
enum EResult : uint32_t
{
    eResultOK = 0,
    eResultFailed = 1,
    eResultUnknownSelector = 2,
    eResultNone = 3,
};
}  // namespace Pellix::Protocol::Ctrl
