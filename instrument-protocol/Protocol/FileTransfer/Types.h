#pragma once

#include <cstdint>

namespace Pellix::Protocol::FileTransfer
{
// Protocol versions this side speaks. The local object's version decides which
// version-dependent fields a message writes and reads; the version in a
// received frame only decides whether the frame is accepted.
enum EVersion : unsigned
{
    eVersionMin = 3,
    eVersion4 = 4,   // file-info reply: file status
    eVersion5 = 5,   // partition record: erase and dependency flags
    eVersion6 = 6,   // the client uses dependency lists from here on
    eVersion9 = 9,   // dependency entry: reference kind, bank, location
    eVersion10 = 10, // partition record: CRC flag; file-info reply: CRC
    eVersionMax = 10,
};

bool IsSupported(unsigned version);

// Stands for "none" or "unknown" in every partition, bank, location and
// category number.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Texts on the wire are a 32-bit count and the bytes; in memory they live in
// a field of this size, so at most kTextMax characters survive.
constexpr unsigned kTextField = 128;
constexpr unsigned kTextMax = kTextField - 1;

// Fixed capacities of received messages.
constexpr unsigned kMaxPartitions = 32;
constexpr unsigned kMaxBanks = 32;
constexpr unsigned kMaxDeps = 8;

// The reply to message n has the id n + 1; 42..44 are unasked notifications.
enum EMsgID : unsigned
{
    eQryPartList = 0,
    eRpyPartList = 1,
    eQryBankList = 2,
    eRpyBankList = 3,
    eReqBegin = 4,
    eAckBegin = 5,
    eReqEnd = 6,
    eAckEnd = 7,
    eQryPartState = 8,
    eRpyPartState = 9,
    eReqFileCreate = 10,
    eAckFileCreate = 11,
    eReqFileOpen = 12,
    eAckFileOpen = 13,
    eReqFileClose = 14,
    eAckFileClose = 15,
    eReqFileWrite = 16,
    eAckFileWrite = 17,
    eReqFileRead = 18,
    eAckFileRead = 19,
    eReqFileDelete = 20,
    eAckFileDelete = 21,
    eReqFileCopy = 22,
    eAckFileCopy = 23,
    eReqFileMove = 24,
    eAckFileMove = 25,
    eReqFileSwap = 26,
    eAckFileSwap = 27,
    eReqFileRename = 28,
    eAckFileRename = 29,
    eQryFileInfo = 30,
    eRpyFileInfo = 31,
    eQryFileIterate = 32,
    eRpyFileIterate = 33,
    eReqEraseBlock = 34,
    eAckEraseBlock = 35,
    eReqEraseAll = 36,
    eAckEraseAll = 37,
    eQryEraseStatus = 38,
    eRpyEraseStatus = 39,
    eQryFileGetDependency = 40,
    eRpyFileGetDependency = 41,
    eInvalidatePart = 42,
    eInvalidateBank = 43,
    eInvalidateFile = 44,
    eReqInvalidateEnable = 45,
    eAckInvalidateEnable = 46,
    eReqFileSetFocus = 47,
    eAckFileSetFocus = 48,
    eQryFileGetFocus = 49,
    eRpyFileGetFocus = 50,
    eReqFileSetCategory = 51,
    eAckFileSetCategory = 52,
    eReqFileSetDependency = 53,
    eAckFileSetDependency = 54,
    eReqEraseCancel = 55,
    eAckEraseCancel = 56,
    eReqReset = 57,
    eAckReset = 58,
    eReqFileConvert = 59,
    eAckFileConvert = 60,
    eQryContentVersion = 61,
    eRpyContentVersion = 62,
    eMsgIDLast = eRpyContentVersion,
};

// Result of a reply, unsigned 32-bit on the wire. Only the codes the system
// gives a meaning of its own are named; GetErrorString has the text of each.
enum EResult : uint32_t
{
    eSuccess = 0,
    eNotFound = 1,  // also the ordinary end of an iteration
    eInternalError = 18,
    eTooManyDependencies = 19,
    eFileIncomplete = 38,
    eResultLast = 51,
};

const char* GetErrorString(EResult code);

// The state of a file as the instrument reports it in its file information.
enum EFileStatus : uint32_t
{
    eFileStatusOK = 0,
    eFileStatusUnknown = 1,
    eFileStatusInvalidChecksum = 2,
    eFileStatusUnsupportedVersion = 3,
    eFileStatusUnsupportedType = 4,
};
}  // namespace Pellix::Protocol::FileTransfer
