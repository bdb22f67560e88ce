#pragma once

#include <cstdint>

namespace Pellix::Protocol::InstrCtrl
{
enum EVersion : unsigned
{
    eVersion2 = 2,
    eVersion3 = 3,  // stroke reports carry one byte more
};

// True for the versions this protocol implementation speaks.
bool IsSupported(EVersion version);

enum EMsgID : unsigned
{
    eReqSetInstr = 0,
    eAckSetInstr = 1,
    eQryGetInstr = 2,
    eRpyGetInstr = 3,
    eReqSetInstrParam = 4,
    eAckSetInstrParam = 5,
    eQryGetInstrParam = 6,
    eRpyGetInstrParam = 7,
    eReqSetNoteParam = 8,
    eAckSetNoteParam = 9,
    eQryGetNoteParam = 10,
    eRpyGetNoteParam = 11,
    eReqSetNoteParamMap = 12,
    eAckSetNoteParamMap = 13,
    eQryGetNoteParamMap = 14,
    eRpyGetNoteParamMap = 15,
    eReqStrokeEnable = 16,
    eAckStrokeEnable = 17,
    eStroke = 256,
};

// Results a client reports: an acknowledgement's own non-zero result byte
// may stand in their place.
enum EResult : uint32_t
{
    eSuccess = 0,
    ePortError = 1,
    eTimeout = 8,
};

// Instrument parameter 0 is the focus; note parameters 0 and 1 tune and level.
constexpr unsigned kParamFocus = 0;
constexpr unsigned kNoteParamTune = 0;
constexpr unsigned kNoteParamLevel = 1;

constexpr unsigned kNoteCount = 128;
// The instrument string: up to 64 characters kept, 65 sent at most.
constexpr unsigned kInstrField = 65;
constexpr unsigned kInstrKeep = 64;
// The result byte an acknowledgement or reply holds until one is read.
constexpr uint32_t kResultNone = 3;
}  // namespace Pellix::Protocol::InstrCtrl
