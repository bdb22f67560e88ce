#include "External/Brusk/Protocol/FileTransfer/IFileTransfer.h"

namespace Brusk::Protocol::FileTransfer
{
wxString GetFileTransferErrorString(EResult result)
{
    switch (result)
    {
    case eResultSuccess:
        return "Success";
    case eResultError:
        return "Error";
    case eResultBusy:
        return "Busy";
    case eResultWrongPartition:
        return "Partition error";
    default:
        // Cancelled and a missing file carry their own texts in the
        // completion callbacks; the code alone says nothing more.
        return "Unknown error";
    }
}
}  // namespace Brusk::Protocol::FileTransfer
