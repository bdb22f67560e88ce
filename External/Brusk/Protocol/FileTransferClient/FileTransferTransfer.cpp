// Downloads (computer to instrument) and uploads (instrument to computer).
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"

#include <algorithm>

namespace Brusk::Protocol::FileTransfer
{
namespace FileTransferTransferDetail
{
// Seconds since 1970; dates the field cannot hold travel as "none".
uint32_t WireDate(const wxDateTime& date)
{
    if (!date.IsValid())
        return 0xFFFFFFFFu;
    const long long ms = date.GetValue().GetValue();
    // Tested before the division, which rounds toward zero: -500 ms would otherwise become second
    // 0 and pass as a real date.
    if (ms < 0)
        return 0xFFFFFFFFu;
    const long long seconds = ms / 1000;
    // The last second sent as a date is 2147483646. Fractions are cut off, so 1500000000999 ms
    // travels as 1500000000.
    if (seconds >= 0x7FFFFFFF)
        return 0xFFFFFFFFu;
    return uint32_t(seconds);
}

const char* const kBufferTooSmall = "the instrument's receive buffer is too small";
}  // namespace FileTransferTransferDetail

// Must run after the partition check, since the result depends on the open partition. It can be 0,
// which the chunk functions of both directions handle.
void CFileTransfer::SetChunkSizeForPartition()
{
    m_chunkSize = ChunkBufferCheckAlignment(m_maxChunkSize, m_currentPartition);
}

// The state given is the real instruction: the shared close handler reads it to decide whether to
// report success, report a cancel or delete the file.
void CFileTransfer::FileCloseAsync(unsigned bank, unsigned location, EState state)
{
    FT::CReqFileClose req(this);
    req.m_bank = bank;
    req.m_location = location;
    m_state = state;
    SendAsyncTimeout(req);
}

// The one place where a download is released. Callers set m_state first, since this function does
// not. File and rate are copied out before the object goes, and without a download the listener
// gets a default address and rate 0.
void CFileTransfer::DownloadCompleted(EResult result, const wxString& text)
{
    SFileSpec file;
    double rate = 0;
    if (m_download)
    {
        file = m_download->m_file;
        rate = m_download->m_rate;
        delete m_download;
        m_download = nullptr;
    }
    // Send ids are compared with this value, so a late OnSendDone no longer matches.
    m_lastWriteSendId = -1;
    m_listener->OnDownloadCompleted(result, file, rate, text);
}

// Counterpart of DownloadCompleted: it frees the upload before the listener is told. The caller's
// stream and target are only referred to, never deleted.
void CFileTransfer::UploadCompleted(EResult result, const wxString& text)
{
    SFileSpec file;
    double rate = 0;
    if (m_upload)
    {
        file = m_upload->m_file;
        rate = m_upload->m_rate;
        delete m_upload;
        m_upload = nullptr;
    }
    m_listener->OnUploadCompleted(result, file, rate, text);
}

// --- Download ---------------------------------------------------------------

EResult CFileTransfer::DownloadAsync(const CFile& file, Brusk::Stream::IInput& input)
{
    const EResult check = CheckBusyAndPartition(file.GetPartition());
    if (check != eResultSuccess)
        return check;
    SetChunkSizeForPartition();
    m_lastWriteSendId = -1;
    m_lastWriteError.clear();
    m_listener->OnDownloadStarted();

    delete m_download;
    m_download = new CDownload;
    m_download->m_file = SFileSpec(file.GetPartition(), file.GetBank(), file.GetEntry());
    m_download->m_size = file.GetSize();
    // Only the address of the stream is kept. The caller must keep it alive until
    // OnDownloadCompleted, whereas the CFile is read only during this call.
    m_download->m_input = &input;

    FT::CReqFileCreate req(this);
    req.m_bank = file.GetBank();
    req.m_location = file.GetEntry();
    req.m_size = file.GetSize();
    req.m_fileType = file.GetFileType().GetType();
    req.m_date = FileTransferTransferDetail::WireDate(file.GetDate());
    req.m_category = file.GetCategory();
    ToMultiByteName(file.GetName(), req.m_name);
    m_state = eStateDownloadCreate;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CAckFileCreate& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateDownloadCreate || !m_download)
        return HandleDefaultCase("CAckFileCreate");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        DownloadCompleted(eResultError, FailText("CReqCreateFile", msg.m_result));
        return;
    }
    const SFileSpec actual(m_currentPartition, msg.m_bank, msg.m_location);
    // The instrument may create the file at another address than the one asked for. All later
    // requests use the address it reported, or they would write, close or delete the wrong file.
    if (actual != m_download->m_file)
        m_listener->OnDownloadFileCreateLocationChange(m_download->m_file, actual);
    if (!m_download)
        return;  // the listener reset the client from inside the callback
    m_download->m_file = actual;
    m_download->m_bytesCompleted = 0;
    m_download->m_startTime = S_Now();
    // An empty file has no chunk to send and so no write acknowledgement to wait for; it goes
    // straight to the close.
    if (m_download->m_size == 0)
    {
        Download_FileClose();
        return;
    }
    m_state = eStateDownloadWrite;
    Download_SendNextChunkAsyncNoTimeout();
}

// Needs m_download and at least one byte left. With 250 bytes and a chunk size of 100, successive
// calls send 100, 100 and 50. No reply timer is started here, since the acknowledgement is due
// only after the last chunk; OnSendDone drives the loop.
void CFileTransfer::Download_SendNextChunkAsyncNoTimeout()
{
    CDownload& d = *m_download;
    const unsigned length = std::min(d.m_size - d.m_bytesCompleted, m_chunkSize);
    if (length == 0)
    {
        // Without room for data the file can never be completed: it is
        // removed again like one whose write the instrument refused.
        m_lastWriteError =
            wxString::Format("CReqFileWrite failed: %s", FileTransferTransferDetail::kBufferTooSmall);
        FileCloseAsync(d.m_file.bank, d.m_file.location, eStateDownloadRefusedClose);
        return;
    }
    // The buffer must hold m_chunkSize bytes, the most that length can be.
    d.m_input->Read(m_chunkBuffer.data(), length);
    if (d.m_input->LastRead() < length)
    {
        // The instrument holds an incomplete file now; it is closed and
        // deleted before the read error is reported.
        m_lastWriteError = "Read from stream failed";
        FileCloseAsync(d.m_file.bank, d.m_file.location, eStateDownloadRefusedClose);
        return;
    }
    // The bytes count as completed only in OnSendDone, so the length is kept until then.
    d.m_lastChunkLength = length;
    FT::CReqFileWrite req(this);
    req.m_bank = d.m_file.bank;
    req.m_location = d.m_file.location;
    req.m_offset = d.m_bytesCompleted;
    req.m_length = length;
    // The request points into m_chunkBuffer. Within a download the buffer is refilled only after
    // OnSendDone has reported this chunk.
    req.m_data = m_chunkBuffer.data();
    m_writeSent = true;
    m_lastWriteSendId = int(SendAsyncNoTimeout(req));
}

void CFileTransfer::OnSendDone(int sendId)
{
    // Ignores reports of other sends, such as a chunk from a download that has ended.
    if (m_state != eStateDownloadWrite || !m_download || sendId != m_lastWriteSendId)
        return;
    CDownload& d = *m_download;
    d.m_bytesCompleted += d.m_lastChunkLength;
    const double percent = double(d.m_bytesCompleted) / double(d.m_size) * 100.0;
    d.UpdateRate();
    // A return of 1 asks for a cancel. Cancel may change or free the download, so d is not used
    // afterwards.
    if (m_listener->OnDownloadProgress(percent, d.m_rate) == 1)
    {
        Cancel();
        return;
    }
    // Comparing with the address of d also catches a download that was replaced during the
    // callback.
    if (m_state != eStateDownloadWrite || m_download != &d)
        return;  // the listener changed the client from inside the callback
    if (d.m_bytesCompleted < d.m_size)
    {
        Download_SendNextChunkAsyncNoTimeout();
        return;
    }
    // Everything has left: only the write acknowledgement is missing now, and
    // a silent instrument must end in the time-out rather than hang.
    StartTimer(s_kReplyTimeoutMs);
}

void CFileTransfer::OnReply(const FT::CAckFileWrite& msg)
{
    // The instrument acknowledges a file's writes once its last byte is in,
    // or at once for a chunk it refuses: an acknowledgement of another file,
    // or a success before the last chunk has left, is a late one of writes
    // sent before.
    if (m_state == eStateDownloadWrite && m_download)
    {
        const CDownload& d = *m_download;
        // The last chunk is added because its acknowledgement may overtake OnSendDone. With 250
        // bytes in chunks of 100, a success during the second gives 100 + 100 and is late; during
        // the third, 200 + 50 reaches the size and counts.
        const bool ours = SFileSpec(m_currentPartition, msg.m_bank, msg.m_location) == d.m_file &&
                          (msg.m_result != FT::eSuccess || d.m_bytesCompleted + d.m_lastChunkLength >= d.m_size);
        if (!ours && DropLateReply(FT::eAckFileWrite))
            return;
    }
    // Stopped only after the late replies are sorted out, so a dropped one leaves the running
    // time-out alone.
    StopTimerIfRunning();
    if (m_state != eStateDownloadWrite || !m_download)
        return HandleDefaultCase("CAckFileWrite");
    if (msg.m_result == FT::eSuccess)
    {
        m_state = eStateIdle;
        Download_FileClose();
        return;
    }
    // Kept in a member because the close and the delete still lie ahead; the listener gets this
    // text at the end of them.
    m_lastWriteError = FailText("CReqFileWrite", msg.m_result);
    FileCloseAsync(m_download->m_file.bank, m_download->m_file.location, eStateDownloadRefusedClose);
}

void CFileTransfer::Download_FileClose()
{
    // Refreshed here because DownloadCompleted reports the stored rate.
    m_download->UpdateRate();
    FileCloseAsync(m_download->m_file.bank, m_download->m_file.location, eStateDownloadClose);
}

// --- Upload -----------------------------------------------------------------

EResult CFileTransfer::UploadAsync(const SFileSpec& file, CFile* target, Brusk::Stream::IOutput* output)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    SetChunkSizeForPartition();
    delete m_upload;
    m_upload = new CUpload;
    m_upload->m_file = file;
    // Stream and target are kept as plain pointers and must outlive the upload. A null target is
    // allowed and means that the file's properties are not wanted.
    m_upload->m_output = output;
    m_upload->m_target = target;
    GetFileInfoAsync(file, eStateUploadInfo);
    return eResultSuccess;
}

void CFileTransfer::Upload_OnFileInfo(const FT::CRpyFileInfo& msg)
{
    if (!m_upload)
        return HandleDefaultCase("CRpyFileInfo");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        UploadCompleted(eResultError, FailText("CRpyFileInfo", msg.m_result));
        return;
    }
    // The target is filled before any data moves, so after a later failure it describes a file
    // whose contents are incomplete.
    if (CFile* t = m_upload->m_target)
    {
        t->SetPartition(m_currentPartition);
        t->SetBank(msg.m_bank);
        t->SetEntry(msg.m_location);
        t->SetName(FromWireName(msg.m_name));
        t->SetCRC(S_GetCRC(msg, CurrentPart()));
        const wxDateTime date(wxLongLong(msg.m_date) * 1000);
        t->SetDate(date);
        t->SetVersion(msg.m_version);
        t->SetCategory(msg.m_category);
        t->SetFileType(FileSystem::CFileType(unsigned(msg.m_fileType)));
        t->SetSize(msg.m_size);
        t->SetStatus(msg.m_status);
    }
    m_listener->OnUploadStarted();
    // The listener may have ended the upload from inside OnUploadStarted.
    if (!m_upload)
        return;
    // This size governs the whole read loop: when it ends, how large the last chunk is and what
    // the percentage means.
    m_upload->m_size = msg.m_size;
    m_upload->m_bytesCompleted = 0;
    FT::CReqFileOpen req(this);
    req.m_bank = m_upload->m_file.bank;
    req.m_location = m_upload->m_file.location;
    m_state = eStateUploadOpen;
    SendAsyncTimeout(req);
}

void CFileTransfer::OnReply(const FT::CAckFileOpen& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateUploadOpen || !m_upload)
        return HandleDefaultCase("CAckFileOpen");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        UploadCompleted(eResultError, FailText("CReqOpenFile", msg.m_result));
        return;
    }
    // Timing starts with the open file, so the queries before it do not lower the rate.
    m_upload->m_startTime = S_Now();
    // An empty file has nothing to read: it is closed at once, which makes it
    // a zero-length file on the computer.
    if (m_upload->m_size == 0)
    {
        FileCloseAsync(m_upload->m_file.bank, m_upload->m_file.location, eStateUploadClose);
        return;
    }
    Upload_RequestNextChunkAsync();
}

// Asks for one chunk at a time, the next only after the last has been written out. With 70 bytes
// and a chunk size of 32 the lengths are 32, 32 and 6.
void CFileTransfer::Upload_RequestNextChunkAsync()
{
    CUpload& u = *m_upload;
    const unsigned length = std::min(u.m_size - u.m_bytesCompleted, m_chunkSize);
    // Callers come here only with bytes left, so a length of 0 means that the chunk size is 0.
    if (length == 0)
    {
        m_state = eStateFailed;
        UploadCompleted(eResultError,
                        wxString::Format("CReqFileRead failed: %s", FileTransferTransferDetail::kBufferTooSmall));
        return;
    }
    FT::CReqFileRead req(this);
    req.m_bank = u.m_file.bank;
    req.m_location = u.m_file.location;
    req.m_offset = u.m_bytesCompleted;
    req.m_length = length;
    m_state = eStateUploadRead;
    SendAsyncTimeout(req);
}

void CFileTransfer::OnReply(const FT::CAckFileRead& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateUploadRead || !m_upload)
        return HandleDefaultCase("CAckFileRead");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        UploadCompleted(eResultError, FailText("CReqFileRead", msg.m_result));
        return;
    }
    CUpload& u = *m_upload;
    // Bytes beyond the file's size are not the file's; a chunk without
    // bytes would ask for the same chunk for ever.
    const unsigned take = std::min(msg.m_length, u.m_size - u.m_bytesCompleted);
    if (take == 0 || msg.m_data == nullptr)
    {
        m_state = eStateFailed;
        UploadCompleted(eResultError, FailText("CReqFileRead", FT::EResult(8)));
        return;
    }
    // Counts what arrived, not what was asked for. If 32 bytes were requested and 20 came, the
    // next offset moves on by 20 and nothing is skipped.
    u.m_bytesCompleted += take;
    u.UpdateRate();
    const double percent = double(u.m_bytesCompleted) / double(u.m_size) * 100.0;
    // The callback precedes the write, so a cancel here leaves this chunk out of the stream. The
    // size is not 0 at this point, as empty files were closed without a read.
    if (m_listener->OnUploadProgress(percent, u.m_rate) == 1)
    {
        Cancel();
        return;
    }
    // The callback may have ended or replaced the upload, which would leave u referring to a freed
    // object.
    if (m_state != eStateUploadRead || m_upload != &u)
        return;
    u.m_output->Write(msg.m_data, take);
    if (u.m_output->LastWrite() < take)
    {
        m_state = eStateFailed;
        UploadCompleted(eResultError, "Unable to write to stream");
        return;
    }
    if (u.m_bytesCompleted < u.m_size)
    {
        Upload_RequestNextChunkAsync();
        return;
    }
    FileCloseAsync(u.m_file.bank, u.m_file.location, eStateUploadClose);
}

// --- Close and delete of both directions ------------------------------------

void CFileTransfer::OnReply(const FT::CAckFileClose& msg)
{
    StopTimerIfRunning();
    const bool ok = msg.m_result == FT::eSuccess;
    // One acknowledgement ends five kinds of close; the state chosen in FileCloseAsync or on
    // cancelling tells which.
    switch (m_state)
    {
    case eStateUploadClose:
        m_state = ok ? eStateIdle : eStateFailed;
        UploadCompleted(ok ? eResultSuccess : eResultError, ok ? wxString("Success") : FailText("CReqFileClose", msg.m_result));
        return;
    case eStateDownloadClose:
        m_state = ok ? eStateIdle : eStateFailed;
        DownloadCompleted(ok ? eResultSuccess : eResultError,
                          ok ? wxString("Success") : FailText("CReqFileClose", msg.m_result));
        return;
    case eStateUploadCancelClose:
        if (ok)
        {
            m_state = eStateIdle;
            UploadCompleted(eResultCancelled, "Upload was cancelled");
            return;
        }
        m_state = eStateFailed;
        UploadCompleted(eResultError, "CancelRead: " + FailText("CReqFileClose", msg.m_result));
        return;
    case eStateDownloadCancelClose:
    case eStateDownloadRefusedClose:
    {
        // Read before m_state changes, because it picks both the delete state and the text of a
        // failure.
        const bool cancel = m_state == eStateDownloadCancelClose;
        // An incomplete file is what a broken download leaves behind, so that result also allows
        // the delete.
        if ((ok || msg.m_result == FT::eFileIncomplete) && m_download)
        {
            FT::CReqFileDelete req(this);
            req.m_bank = m_download->m_file.bank;
            req.m_location = m_download->m_file.location;
            m_state = cancel ? eStateDownloadCancelDelete : eStateDownloadRefusedDelete;
            SendAsyncTimeout(req);
            return;
        }
        m_state = eStateFailed;
        // For a refused write the first error is reported, not that of the failed close, since it
        // is the cause.
        DownloadCompleted(eResultError,
                          cancel ? "CancelWrite: " + FailText("CReqFileClose", msg.m_result) : m_lastWriteError);
        return;
    }
    default:
        return HandleDefaultCase("CAckFileClose");
    }
}

void CFileTransfer::OnReply(const FT::CAckFileDelete& msg)
{
    StopTimerIfRunning();
    switch (m_state)
    {
    case eStateDelete:
        if (msg.m_result != FT::eSuccess)
        {
            m_state = eStateFailed;
            m_listener->OnDeleteCompleted(eResultError, FailText("CReqFileDelete", msg.m_result));
            return;
        }
        m_state = eStateIdle;
        m_listener->OnDeleteCompleted(eResultSuccess, "Success");
        return;
    case eStateDownloadCancelDelete:
        // Not found is as good as deleted here: the partial file is gone, so the cancel has
        // succeeded.
        if (msg.m_result == FT::eSuccess || msg.m_result == FT::eNotFound)
        {
            m_state = eStateIdle;
            DownloadCompleted(eResultCancelled, "Download cancelled");
            return;
        }
        m_state = eStateFailed;
        DownloadCompleted(eResultError, "CancelDownload: " + FailText("CReqFileDelete", msg.m_result));
        return;
    // The result of this delete is not examined. The download has failed either way, and the
    // listener receives the error that caused the clean-up.
    case eStateDownloadRefusedDelete:
        m_state = eStateFailed;
        DownloadCompleted(eResultError, m_lastWriteError);
        return;
    default:
        return HandleDefaultCase("CAckFileDelete");
    }
}
}  // namespace Brusk::Protocol::FileTransfer
