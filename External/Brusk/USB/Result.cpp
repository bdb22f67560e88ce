/*
 * Builds the text shown for a USB result. GetResultText picks a sentence by result type and, where
 * that sentence has a "%s", puts the name of the system code there; SystemErrorName supplies the
 * name from a second table or, for a code without a row, from a numeric breakdown. Both tables are
 * constant, so the functions share no changing state.
 */
#include "External/Brusk/USB/Result.h"

#include <cstdio>

namespace Brusk::USB
{
namespace ResultDetail
{
struct SCodeName
{
    int code;
    const char* text;
};

// Searched by value, so the row order carries no meaning. Code 0 has no row because
// SystemErrorName answers "ok" before it searches.
const SCodeName kCodeNames[] = {
    {eSystem_IO, "LIBUSB_ERROR_IO - input/output error"},
    {eSystem_InvalidParam, "LIBUSB_ERROR_INVALID_PARAM - invalid parameter"},
    {eSystem_Access, "LIBUSB_ERROR_ACCESS - access denied (insufficient permissions)"},
    {eSystem_NoDevice, "LIBUSB_ERROR_NO_DEVICE - no such device (it may have been disconnected)"},
    {eSystem_NotFound, "LIBUSB_ERROR_NOT_FOUND - entity not found"},
    {eSystem_Busy, "LIBUSB_ERROR_BUSY - resource busy"},
    {eSystem_Timeout, "LIBUSB_ERROR_TIMEOUT - I/O Timeout"},
    {eSystem_Overflow, "LIBUSB_ERROR_OVERFLOW - data overrun"},
    {eSystem_Pipe, "LIBUSB_ERROR_PIPE - Pipe has stalled, error needs to be cleared"},
    {eSystem_Interrupted, "LIBUSB_ERROR_INTERRUPTED - system call interrupted"},
    {eSystem_NoMemory, "LIBUSB_ERROR_NO_MEM - insufficient memory"},
    {eSystem_NotSupported, "LIBUSB_ERROR_NOT_SUPPORTED - operation not supported on this platform"},
    {eSystem_Other, "LIBUSB_ERROR_OTHER - other error"},
    {eSystem_Aborted, "LIBUSB_TRANSFER_CANCELLED - operation aborted"},
};

struct STypeText
{
    int type;
    const char* text;  // "%s" takes the name of the system code
};

// A row without "%s" leaves the system code out of the text. For eResult_BufferTooSmall, whose
// code is a size, this keeps the number from being looked up as an error name.
const STypeText kTypeTexts[] = {
    {eResult_Success, "Success"},
    {eResult_OpenFailed, "Unable to open device: %s"},
    {eResult_DeviceBusy, "Device already opened by another application"},
    {eResult_BulkReadAborted, "Bulk pipe read cancelled"},
    {eResult_BulkWriteAborted, "Bulk pipe write cancelled"},
    {eResult_ReadPending, "Unknown error"},
    {eResult_InterruptReadAborted, "Interrupt pipe read cancelled"},
    {eResult_BulkReadFailed, "Bulk pipe read failed: %s"},
    {eResult_BulkWriteFailed, "Bulk pipe write failed: %s"},
    {eResult_InterruptReadFailed, "Interrupt pipe read failed: %s"},
    {eResult_Internal, "Unknown internal error"},
    {eResult_BufferTooSmall, "The instrument reports a receive buffer too small to use"},
    {eResult_InterfacePlugin, "Unable to create interface plugin: %s"},
    {eResult_InterfaceQuery, "Unable to query interface: %s"},
    {eResult_InterfaceOpen, "Unable to open interface: %s"},
    {eResult_InterfaceEndpoints, "Unable to get interface endpoints: %s"},
    {eResult_DevicePlugin, "Unable to create device plugin: %s"},
    {eResult_DeviceQuery, "Unable to query device: %s"},
    {eResult_DeviceReset, "Unable to resume device: %s"},
    {eResult_DeviceConfigCount, "Unable to get device number of configs: %s"},
    {eResult_DeviceConfig, "Unable to get device config: %s"},
    {eResult_DeviceSetConfig, "Unable to set device config: %s"},
    {eResult_InterfaceIterator, "Unable to create interface iterator: %s"},
    {eResult_NoInterfaces, "Device has no interfaces"},
    {eResult_EventSource, "Unable to create event source: %s"},
    {eResult_Unset, "Unknown error"},
};
}  // namespace ResultDetail

bool SystemErrorName(int code, char* buffer, unsigned size)
{
    // snprintf cuts a long text to fit and still ends it with a zero, which needs at least one
    // byte of room.
    if (!buffer || size == 0)
        return false;
    if (code == 0)
    {
        std::snprintf(buffer, size, "ok");
        return true;
    }
    for (const auto& row : ResultDetail::kCodeNames)
        if (row.code == code)
        {
            std::snprintf(buffer, size, "%s", row.text);
            return true;
        }
    // Unsigned, so that the shifts bring in zeros for a negative code. The 32 bits split into 14,
    // 12 and 6: code -50 is 0xFFFFFFCE and gives "Unknown Error:16334 Sub:4095 System:63".
    const unsigned u = unsigned(code);
    std::snprintf(buffer, size, "Unknown Error:%d Sub:%d System:%d", int(u & 0x3FFF), int((u >> 14) & 0xFFF),
                  int(u >> 26));
    return false;
}

std::string SystemErrorName(int code)
{
    // Longer than any table text or the numeric fallback, so nothing is cut. The bool can be
    // dropped because the buffer is filled either way.
    char buffer[128];
    SystemErrorName(code, buffer, sizeof buffer);
    return buffer;
}

std::string GetResultText(const CResult& result)
{
    // Stays in use for a type that has no row.
    const char* format = "Unknown error";
    for (const auto& row : ResultDetail::kTypeTexts)
        if (row.type == result.GetType())
            format = row.text;
    std::string text = format;
    // Type eResult_OpenFailed with code -6 becomes "Unable to open device: LIBUSB_ERROR_BUSY -
    // resource busy".
    const auto at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, SystemErrorName(result.GetSystemCode()));
    if (result.GetType() == eResult_OpenFailed && result.GetSystemCode() == eSystem_Access)
        text += ". You need read and write permission on the instrument's USB device node: install the udev rule "
                "from the README (/etc/udev/rules.d/70-korvalo.rules), then plug the instrument in again";
    return text;
}
}  // namespace Brusk::USB
