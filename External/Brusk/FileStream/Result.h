#pragma once

#include <wx/string.h>

namespace Brusk::FileStream
{
// Result of every instrument file stream; 0 is success.
enum EResult : int
{
    kResult_Success = 0,
    kResult_Error = 1,
    kResult_Header = 2,
    kResult_Checksum = 3,
    kResult_Argument = 4,
    kResult_File = 5,
    kResult_Internal = 6,
    kResult_Tag = 7,
    kResult_Version = 8,
    kResult_Memory = 9,
    kResult_StreamOpen = 10,
    kResult_StreamRead = 11,
    kResult_Undefined = 12,
    kResult_StreamSeek = 13,
    kResult_StreamEOF = 14,
    kResult_Stream = 15,
    kResult_StreamClose = 16,
    kResult_TooSmall = 17,
    kResult_StreamType = 18,
};

// The fixed English text of a result; values above 18 read "Undefined error".
wxString GetErrorString(EResult result);

enum EStreamType : int
{
    kStreamType_Plain = 0,
    kStreamType_VBIN = 1,
    kStreamType_TSP = 2,
};

enum EVerify : int
{
    kVerify_Check = 0,  // checksums are tested while opening
    kVerify_Skip = 1,   // opened unchecked; a container checks when its CRC is first asked for
};
}  // namespace Brusk::FileStream
