#pragma once

// What the file manager reports to its one listener: state changes, the
// start, progress and completion of commands, partition listings and the
// transfer state of single files.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <cstdint>

namespace Brusk::Protocol::FileTransfer
{
class CFile;
class CFilePtrList;
class CPartInfo;
}  // namespace Brusk::Protocol::FileTransfer

namespace Brusk::FileManager
{
using Pellix::Protocol::FileTransfer::SFileSpec;

// The detail text of completions that carry none.
inline const wxString kNoInfo;

// Partition number of state reports that concern the whole instrument.
constexpr unsigned kAllPartitions = 0xFFFFFFFE;

class ICallback
{
public:
    // The kind of a reported command; its name begins every completion text.
    enum ECommand : uint32_t
    {
        kCommand_Begin = 0,
        kCommand_End = 1,
        kCommand_Download = 2,
        kCommand_Upload = 3,
        kCommand_UploadCached = 4,
        kCommand_Delete = 5,
        kCommand_Swap = 6,
        kCommand_Move = 7,
        kCommand_Rename = 8,
        kCommand_Clean = 9,
        kCommand_Format = 10,
        kCommand_Unused = 11,
        kCommand_Queue = 12,  // progress of the transfer queue as a whole
        kCommand_GetDependency = 13,
        kCommand_SetDependency = 14,
        kCommand_Select = 15,
        kCommand_GetSelected = 16,
        kCommand_SetCategory = 17,
        kCommand_Copy = 18,
        kCommand_Convert = 19,
    };

    enum EState : uint32_t
    {
        kState_Ready = 0,
        kState_Busy = 1,
        kState_BusyDownloading = 2,
        kState_Connected = 3,
        kState_Disconnected = 4,
        kState_Error = 5,          // sent with the error's short text
        kState_Unrecoverable = 6,  // the clean-up after an error failed
    };

    enum EResult : uint32_t
    {
        kResult_Success = 0,
        kResult_Cancelled = 1,
        kResult_UnknownError = 2,
        kResult_LocalFile = 3,
    };

    // What completed, passed by reference while the report lasts.
    struct SCmdInfo
    {
        ECommand command = kCommand_Begin;
        EResult result = kResult_Success;
        SFileSpec spec;  // (partition, none, none) for commands on a whole partition
        wxString text;
        wxString detail;  // the local file's path for downloads, else mostly kNoInfo
    };

    // Progress of the running step and of the whole transfer queue.
    struct SInfo
    {
        double value = 0.0;
        double percent = 0.0;  // of the whole queue, 0 to 100
        bool estimateValid = false;
        double secondsLeft = 0.0;
        double rate = 0.0;
    };

    // "Unknown command" for 11, 12 and values above 19.
    static wxString S_GetCommandName(ECommand command);
    // "Unknown result" above 3.
    static wxString S_GetResultString(EResult result);
    // The fixed text sent with states 0 to 4; empty for the others, whose
    // text is the error's.
    static wxString S_GetStateText(EState state);

    virtual void OnState(unsigned partition, EState state, wxString const& text) = 0;
    virtual void OnState(unsigned partition, EState state, EState othersState, wxString const& text) {}
    virtual void OnCommandStarted(unsigned partition, ECommand command, wxString const& text) = 0;
    // True asks the file manager to cancel the running command.
    virtual bool OnCommandProgress(unsigned partition, ECommand command, SInfo const& info) = 0;
    virtual void OnCommandCompleted(SCmdInfo const& info) = 0;
    // ownChange: the file manager changed its cached image itself (not an
    // instrument reply).
    virtual void OnPartitionState(unsigned partition, EResult result, Protocol::FileTransfer::CPartInfo const& info,
                                  Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                                  bool ownChange) = 0;
    virtual void OnFileState(unsigned partition, Protocol::FileTransfer::CFile const& file) = 0;
    virtual void OnContentVersion(unsigned version) {}
    virtual ~ICallback() = default;
};
}  // namespace Brusk::FileManager
