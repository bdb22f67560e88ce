// Results of the USB layer: a result type with the platform's own code, the
// exception that carries it out of the device manager, and their texts.
#pragma once

#include <exception>
#include <string>

namespace Brusk::USB
{
enum EResultType : int
{
    eResult_Success = 0,
    eResult_OpenFailed = 1,
    eResult_DeviceBusy = 2,
    eResult_BulkReadAborted = 3,
    eResult_BulkWriteAborted = 4,
    eResult_ReadPending = 5,
    eResult_InterruptReadAborted = 6,
    eResult_BulkReadFailed = 7,
    eResult_BulkWriteFailed = 8,
    eResult_InterruptReadFailed = 9,
    eResult_Internal = 10,
    // Raised by the message port when the instrument's receive buffer cannot
    // hold a frame with a useful payload; the code carries the reported size.
    eResult_BufferTooSmall = 11,
    eResult_InterfacePlugin = 20,
    eResult_InterfaceQuery = 21,
    eResult_InterfaceOpen = 22,
    eResult_InterfaceEndpoints = 23,
    eResult_DevicePlugin = 24,
    eResult_DeviceQuery = 25,
    eResult_DeviceReset = 26,
    eResult_DeviceConfigCount = 27,
    eResult_DeviceConfig = 28,
    eResult_DeviceSetConfig = 29,
    eResult_InterfaceIterator = 30,
    eResult_NoInterfaces = 31,
    eResult_EventSource = 32,
    eResult_Unset = 34,
};

// The platform's codes as the device layer reports them. The numbers follow
// the user-space USB library's error numbers, so that its answers pass
// through unchanged; an aborted (cancelled) transfer has a code of its own.
enum ESystemCode : int
{
    eSystem_Ok = 0,
    eSystem_IO = -1,
    eSystem_InvalidParam = -2,
    eSystem_Access = -3,
    eSystem_NoDevice = -4,
    eSystem_NotFound = -5,
    eSystem_Busy = -6,
    eSystem_Timeout = -7,
    eSystem_Overflow = -8,
    eSystem_Pipe = -9,
    eSystem_Interrupted = -10,
    eSystem_NoMemory = -11,
    eSystem_NotSupported = -12,
    eSystem_Other = -99,
    eSystem_Aborted = -100,
};

class CResult
{
public:
    CResult() = default;
    CResult(int type, int systemCode) : m_type(type), m_systemCode(systemCode) {}

    int GetType() const { return m_type; }
    int GetSystemCode() const { return m_systemCode; }
    bool IsSuccess() const { return m_type == eResult_Success; }
    bool operator==(const CResult&) const = default;

private:
    int m_type = eResult_Unset;
    int m_systemCode = 0;
};

class XUSBException : public std::exception
{
public:
    XUSBException() = default;
    explicit XUSBException(const CResult& result) : m_result(result) {}
    XUSBException(int type, int systemCode) : m_result(type, systemCode) {}

    const CResult& GetResult() const { return m_result; }
    const char* what() const noexcept override { return "USB exception"; }

private:
    CResult m_result;
};

// "NAME - description" of a platform code; "ok" for 0; the numeric fallback
// for a code outside the table.
std::string SystemErrorName(int code);
// Same, into a caller's buffer; true when the code is in the table.
bool SystemErrorName(int code, char* buffer, unsigned size);
// The user-facing text of a result, with the code's name where the text has one.
std::string GetResultText(const CResult& result);
}  // namespace Brusk::USB
