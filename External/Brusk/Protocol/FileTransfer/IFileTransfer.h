#pragma once

#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
// The outcome of a file-transfer command as the client reports it.
enum EResult : uint32_t
{
    eResultSuccess = 0,
    eResultError = 1,
    eResultCancelled = 2,
    eResultBusy = 3,            // another command is outstanding
    eResultWrongPartition = 4,  // not the partition opened with Begin
    eResultNoSuchFile = 5,      // file information only
};

wxString GetFileTransferErrorString(EResult result);

// The one listener of the file-transfer client. Every accepted command ends in
// exactly one completion callback (or OnError after a time-out or an
// unexpected reply). References passed in are valid only during the call:
// a listener keeps copies. All calls come on the GUI thread.
class IFileTransfer
{
public:
    virtual void OnDownloadStarted() = 0;
    // Returning 1 cancels the download; any other value lets it go on.
    virtual int OnDownloadProgress(double percent, double rate) = 0;
    virtual void OnDownloadFileCreateLocationChange(const SFileSpec& requested, const SFileSpec& actual) = 0;
    virtual void OnDownloadCompleted(EResult result, const SFileSpec& file, double rate, const wxString& text) = 0;
    virtual void OnUploadStarted() = 0;
    // Returning 1 cancels the upload.
    virtual int OnUploadProgress(double percent, double rate) = 0;
    virtual void OnUploadCompleted(EResult result, const SFileSpec& file, double rate, const wxString& text) = 0;
    virtual void OnDeleteStarted() = 0;
    virtual void OnDeleteCompleted(EResult result, const wxString& text) = 0;
    virtual void OnConvertStarted() = 0;
    virtual void OnConvertCompleted(EResult result, const SFileSpec& file, const wxString& text) = 0;
    virtual void OnEraseStarted() = 0;
    // Returning 1 cancels the erase.
    virtual int OnEraseProgress(double percent, double rate) = 0;
    virtual void OnEraseCompleted(EResult result, unsigned totalBlocks, unsigned erasedBlocks, double rate,
                                  const wxString& text) = 0;
    virtual void OnResetSent(EResult result, const wxString& text) = 0;
    virtual void OnContentVersion(unsigned version) = 0;
    virtual void OnBeginSent(EResult result, unsigned partition, const wxString& text) = 0;
    virtual void OnEndSent(EResult result, unsigned partition, const wxString& text) = 0;
    virtual void OnMoveCompleted(EResult result, const SFileSpec& destination, const wxString& text) = 0;
    virtual void OnRenameCompleted(EResult result, const SFileSpec& file, const wxString& text) = 0;
    virtual void OnSwapCompleted(EResult result, const wxString& text) = 0;
    virtual void OnCopyCompleted(EResult result, const SFileSpec& destination, const wxString& text) = 0;
    virtual void OnPartitionList(EResult result, const CPartInfo* table, int count, const wxString& text) = 0;
    virtual void OnPartitionState(EResult result, const CPartInfo& partition, const wxString& text) = 0;
    virtual void OnPartitionState(EResult result, const CFilePtrList& files, const CPartInfo& partition,
                                  const wxString& text) = 0;
    // During a partition's listing: the files read so far of the total its state reported.
    virtual void OnListProgress(unsigned /*read*/, unsigned /*total*/) {}
    virtual void OnFileInfoCompleted(EResult result, const CFile& file, const wxString& text) = 0;
    virtual void OnGetDependency(EResult result, const SFileSpec& file, const std::vector<SDepSpec>& deps,
                                 const wxString& text) = 0;
    virtual void OnSetDependency(EResult result, const SFileSpec& file, const wxString& text) = 0;
    virtual void OnError(const wxString& text, const wxString& detail) = 0;
    virtual void OnDeviceConnect() = 0;
    virtual void OnDeviceDisconnect() = 0;
    virtual void OnInvalidateEnableCompleted(EResult result, unsigned partition) = 0;
    virtual void OnInvalidatePartition(unsigned partition) = 0;
    virtual void OnInvalidateBank(unsigned partition, unsigned bank) = 0;
    virtual void OnInvalidateFile(unsigned partition, unsigned bank, unsigned location) = 0;
    virtual void OnSetFocusCompleted(EResult result, const wxString& text) = 0;
    virtual void OnSetCategoryCompleted(EResult result, const wxString& text) = 0;
    virtual void OnGetFocusCompleted(EResult result, const SFileSpec& file, const wxString& text) = 0;

    virtual ~IFileTransfer() = default;
};
}  // namespace Brusk::Protocol::FileTransfer
