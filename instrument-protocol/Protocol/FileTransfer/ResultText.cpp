/*
 * Turns result codes into readable texts and decides which protocol versions are accepted.
 * GetErrorString indexes a constant table by the numeric code, so the order of the texts is the
 * mapping itself.
 */
#include "instrument-protocol/Protocol/FileTransfer/Types.h"

namespace Pellix::Protocol::FileTransfer
{
namespace ResultTextDetail
{
// Position is the code: inserting or dropping a text shifts the meaning of those after it. A list
// that is too short still compiles and leaves null pointers at its end.
const char* const kTexts[eResultLast + 1] = {
    "Success",
    "Not found",
    "Partition error",
    "File error",
    "File exists",
    "File create error",
    "File open error",
    "File close error",
    "File read error",
    "File write error",
    "File delete error",
    "Erase error",
    "Copy error",
    "Move error",
    "Swap error",
    "Add error",
    "Remove error",
    "Iterate error",
    "Internal error",
    "Too many dependencies error",
    "Rename error",
    "Not supported",
    // 22..33 come from the instrument's own file system.
    "FFSFail",
    "FFSInitiationFail",
    "FFSFileExists",
    "FFSNotEnoughSpace",
    "FFSFailedToWriteFile",
    "FFSFileDoesNotExist",
    "FFSFileIsNotOpen",
    "FFSFileIsAlreadyOpen",
    "FFSEraseInProgress",
    "FFSNotEnoughDeletedBlocks",
    "FFSEraseSectorFailed",
    "FFSChecksumError",
    "Unknown error",
    "Unknown error",
    "Unknown error",
    "Unknown error",
    "File close error (File incomplete)",
    // 39..51 name failures of the USB link.
    "USB error",
    "USB CRC error",
    "USB size error",
    "USB unknown protocol",
    "USB unregistered protocol",
    "USB send error",
    "USB unknown message",
    "USB handle data error",
    "USB disconnected",
    "USB timeout",
    "USB overflow",
    "USB reset",
    "USB unknown error",
};
}  // namespace ResultTextDetail

const char* GetErrorString(EResult code)
{
    // The enum can hold any 32-bit value, so 52 and above must be stopped before the lookup.
    if (code > eResultLast)
        return "Unknown error";
    return ResultTextDetail::kTexts[code];
}

bool IsSupported(unsigned version)
{
    // Both ends count: 3 and 10 pass, 2 and 11 do not.
    return version >= eVersionMin && version <= eVersionMax;
}
}  // namespace Pellix::Protocol::FileTransfer
