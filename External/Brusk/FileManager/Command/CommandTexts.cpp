/*
 * Turns the numeric codes of commands, results and states into display text, and decides which
 * commands can be cancelled. Each text function hands its own table and fallback to one shared
 * lookup, which uses the code as the index, so a table's order must follow its enum's values.
 * Codes past a table's end get the fallback instead of a read outside the array.
 */
#include "External/Brusk/FileManager/Command/Command.h"

namespace Brusk::FileManager
{
namespace CommandTextsDetail
{
// Empty entries have no name of their own.
const wxChar* const kCommandNames[] = {
    wxS("Begin"),  wxS("End"),    wxS("Download"),       wxS("Upload"),         wxS("Upload (cached)"),
    wxS("Delete"), wxS("Swap"),   wxS("Move"),           wxS("Rename"),         wxS("Clean"),
    wxS("Format"), wxS(""),       wxS(""),               wxS("Get dependency"), wxS("Set dependency"),
    wxS("Select"), wxS("Get Selected"), wxS("Set category"), wxS("Copy"),       wxS("Convert"),
};

// Indexed by ICallback's EResult, whose numbering differs from ICommand's: 1 is the user's cancel
// here, but "Instrument is not ready" in kCommandErrors.
const wxChar* const kResultTexts[] = {
    wxS("Success"),
    wxS("Cancelled by user"),
    wxS("Unknown error"),
    wxS("Local file error"),
};

// States 1 and 2 share one text, so the text alone cannot tell them apart.
const wxChar* const kStateTexts[] = {
    wxS("Ready"), wxS("Busy"), wxS("Busy"), wxS("Instrument connected."), wxS("Instrument disconnected."),
};

// One entry for each ICommand::EResult from 0 to 19; a new result needs its text at the same
// position.
const wxChar* const kCommandErrors[] = {
    wxS("Success"),
    wxS("Instrument is not ready"),
    wxS("Instrument is up to date"),
    wxS("Cancelled by user"),
    wxS("Generic error"),
    wxS("Input argument error"),
    wxS("File already exists"),
    wxS("Unable to access local file"),
    wxS("File has invalid checksum"),
    wxS("File has unsupported version"),
    wxS("Unable to access local folder"),
    wxS("File is not of the required type"),
    wxS("File operations over several partitions not permitted"),
    wxS("File system is too small for files"),
    wxS("Bank is too small for files"),
    wxS("File system is full"),
    wxS("Partition is not registered"),
    wxS("Partition list is full"),
    wxS("Operation is not allowed"),
    wxS("Instrument is not connected"),
};

// N comes from the array itself, so the bound follows when a table grows. Command 11 is within the
// 20 names but its entry is empty, so it gets the fallback just as 20 does.
template <size_t N>
wxString Lookup(const wxChar* const (&table)[N], uint32_t value, const wxChar* fallback)
{
    if (value >= N || table[value][0] == 0)
        return fallback;
    return table[value];
}
}  // namespace CommandTextsDetail

using namespace CommandTextsDetail;

wxString ICallback::S_GetCommandName(ECommand command)
{
    return Lookup(kCommandNames, command, wxS("Unknown command"));
}

wxString ICallback::S_GetResultString(EResult result)
{
    return Lookup(kResultTexts, result, wxS("Unknown result"));
}

// Unlike the other texts, an unknown state gives an empty string.
wxString ICallback::S_GetStateText(EState state)
{
    return Lookup(kStateTexts, state, wxS(""));
}

wxString ICommand::S_GetCommandErrorString(EResult result)
{
    return Lookup(kCommandErrors, result, wxS("Unknown error"));
}

bool ICommandEx::S_IsCancelSupported(ICallback::ECommand command, int protocolVersion)
{
    switch (command)
    {
    case ICallback::kCommand_Download:
    case ICallback::kCommand_Upload:
    case ICallback::kCommand_UploadCached:
    case ICallback::kCommand_Delete:
    case ICallback::kCommand_Convert:
        return true;
    // The comparison is strict: version 4 gives false, 5 gives true.
    case ICallback::kCommand_Clean:
    case ICallback::kCommand_Format:
        return protocolVersion > 4;
    default:
        return false;
    }
}
}  // namespace Brusk::FileManager
