#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"

#include "External/Brusk/Port/PortUSB.h"
#include "instrument-protocol/Port/PortBase.h"

#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/time.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <utility>

namespace Brusk::Protocol::FileTransfer
{
namespace FileTransferDetail
{
std::function<long long()>& Clock()
{
    static std::function<long long()> clock;
    return clock;
}

// Every partition number from the instrument indexes the 32-entry table;
// a number outside it gets this entry, which no command ever writes.
CPartInfo& SpareEntry()
{
    static CPartInfo spare;
    return spare;
}
}  // namespace FileTransferDetail

CFileTransfer::CRateBase::CRateBase() : m_rate(DBL_MAX) {}

void CFileTransfer::CRateBase::UpdateRate()
{
    const long long elapsed = S_Now() - m_startTime;
    if (elapsed > 3000)
        m_rate = double(GetBytesCompleted()) / 1024.0 / (double(elapsed) / 1000.0);
}

void CFileTransfer::S_SetClockForTests(std::function<long long()> clock)
{
    FileTransferDetail::Clock() = std::move(clock);
}

long long CFileTransfer::S_Now()
{
    const auto& clock = FileTransferDetail::Clock();
    if (clock)
        return clock();
    return wxGetLocalTimeMillis().GetValue();
}

CFileTransfer::CFileTransfer(Pellix::Port::CPortBase* port, IFileTransfer* listener)
    : FT::CFileTransferBase(port, FT::eVersionMax), m_listener(listener)
{
    if (m_port)
        m_port->RegisterProtocol(this);
}

CFileTransfer::~CFileTransfer()
{
    StopTimerIfRunning();
    StopTimerSecondIfRunning();
    if (m_port)
        m_port->UnregisterProtocol(this);
    delete m_pendingFile;
    m_fileList.Free();
    delete m_erase;
    delete m_download;
    delete m_upload;
}

void CFileTransfer::SetProtocolVersion(int version)
{
    m_version = unsigned(version);
}

bool CFileTransfer::IsDepsSupported() const
{
    const CPartInfo* part = CurrentPartOrNull();
    return part && part->m_props.m_depsSupported;
}

const CFile* CFileTransfer::GetFile(const SFileSpec& address) const
{
    return m_fileList.Find(address);
}

void CFileTransfer::FreeFileList()
{
    delete m_pendingFile;
    m_pendingFile = nullptr;
    m_fileList.Free();
}

unsigned CFileTransfer::ChunkBufferCheckAlignment(unsigned size, unsigned partition) const
{
    // An alignment of 0 from the instrument means no alignment at all.
    const unsigned alignment = partition < FT::kMaxPartitions ? m_partitions[partition].m_props.m_writeAlignment : 0;
    if (alignment == 0)
        return size;
    return size - size % alignment;
}

wxString CFileTransfer::GetFileTransferErrorString(EResult result)
{
    return Brusk::Protocol::FileTransfer::GetFileTransferErrorString(result);
}

const CPartInfo& CFileTransfer::GetPartInfo(unsigned partition) const
{
    if (partition < FT::kMaxPartitions)
        return m_partitions[partition];
    return FileTransferDetail::SpareEntry();
}

CPartInfo& CFileTransfer::CurrentPart()
{
    if (m_currentPartition < FT::kMaxPartitions)
        return m_partitions[m_currentPartition];
    FileTransferDetail::SpareEntry() = CPartInfo();
    return FileTransferDetail::SpareEntry();
}

const CPartInfo* CFileTransfer::CurrentPartOrNull() const
{
    return m_currentPartition < FT::kMaxPartitions ? &m_partitions[m_currentPartition] : nullptr;
}

wxString CFileTransfer::FailText(const char* name, FT::EResult result)
{
    return wxString::Format("%s failed: %s (%d)", name, FT::GetErrorString(result), int(result));
}

namespace
{
// UTF-8 that keeps the bytes of a name that is not valid UTF-8 as characters of
// their own, so that such a name goes back to the instrument as it came.
wxMBConvUTF8 const& NameConv()
{
    static const wxMBConvUTF8 s_conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return s_conv;
}
}  // namespace

wxString CFileTransfer::FromWireName(const char* field)
{
    return wxString(field, NameConv(), strnlen(field, FT::kTextField));
}

wxString CFileTransfer::ToMultiByteName(const wxString& name, char (&field)[FT::kTextField])
{
    std::memset(field, 0, FT::kTextField);
    const wxCharBuffer converted = name.mb_str(NameConv());
    if (converted.data() != nullptr)
        std::strncpy(field, converted.data(), FT::kTextField);
    return name;
}

void CFileTransfer::DropRecords()
{
    delete m_download;
    m_download = nullptr;
    delete m_upload;
    m_upload = nullptr;
    delete m_erase;
    m_erase = nullptr;
    m_lastWriteSendId = -1;
}

EResult CFileTransfer::CheckBusyAndPartition(unsigned partition) const
{
    if (m_state != eStateIdle)
        return eResultBusy;
    if (partition != m_currentPartition)
        return eResultWrongPartition;
    return eResultSuccess;
}

unsigned CFileTransfer::SendAsyncNoTimeout(Pellix::Port::CMsgBase& msg)
{
    if (!m_port || m_sendBuffer.empty())
        return 0xFFFFFFFFu;
    Pellix::CBitStreamO stream(m_sendBuffer.data(), unsigned(m_sendBuffer.size()) * 8);
    // A message that does not fit the instrument's buffer is not sent; its
    // reply timer then ends the command.
    if (msg.Write(&stream) == 0)
        return 0xFFFFFFFFu;
    return SendAsync(stream);
}

unsigned CFileTransfer::SendAsyncTimeout(Pellix::Port::CMsgBase& msg)
{
    const unsigned id = SendAsyncNoTimeout(msg);
    StartTimer(s_kReplyTimeoutMs);
    return id;
}

void CFileTransfer::HandleDefaultCase(const wxString& name)
{
    if (m_state == eStateCancelled)
    {
        Cancel();
        return;
    }
    const wxString text = wxString::Format("Unexpected message: %s (m_state == %d)", name, int(m_state));
    // The request that was waiting fails here; its own reply may still come.
    if (m_receiving != AwaitedReply())
        OweAwaitedReply();
    m_state = eStateFailed;
    m_listener->OnError(text, text);
}

wxString CFileTransfer::GetDeviceProductName() const
{
    const auto* usb = dynamic_cast<const Brusk::Port::CPortUSB*>(m_port);
    const Brusk::USB::CDeviceCap* cap = usb ? usb->GetDeviceCap() : nullptr;
    return cap ? cap->GetProductName() : wxString();
}

void CFileTransfer::Reset()
{
    OweAwaitedReply();
    StopTimerIfRunning();
    StopTimerSecondIfRunning();
    // Whatever was running is abandoned: its records must not steer a later
    // Cancel onto another file.
    DropRecords();
    if (m_state != eStateClosed)
        m_state = eStateIdle;
}

void CFileTransfer::Cancel()
{
    if (m_erase)
    {
        StopTimerSecondIfRunning();
        FT::CReqEraseCancel req(this);
        m_state = eStateEraseCancel;
        SendAsyncTimeout(req);
    }
    else if (m_download)
    {
        FileCloseAsync(m_download->m_file.bank, m_download->m_file.location, eStateDownloadCancelClose);
    }
    else if (m_upload)
    {
        FileCloseAsync(m_upload->m_file.bank, m_upload->m_file.location, eStateUploadCancelClose);
    }
    else
    {
        m_state = eStateCancelled;
    }
}

void CFileTransfer::OnOpen()
{
    StopTimerIfRunning();
    StopTimerSecondIfRunning();
    m_peerRecvBufferSize = m_port ? m_port->GetPeerRecvBufferSize() : 0;
    // The peer's figure sizes every frame we send, so it is held to what one
    // bulk transfer can carry.
    const unsigned peer = std::min(m_peerRecvBufferSize, s_kMaxBulkTransfer);
    m_sendBuffer.assign(peer, 0);
    const unsigned overhead = (m_port ? m_port->GetEpilogSize() + m_port->GetPrologSize() : 0) + s_kWriteOverhead;
    // A buffer too small for a write frame leaves no room for data; the
    // subtraction must not wrap into a huge chunk.
    unsigned maxChunk = peer > overhead ? peer - overhead : 0;
    if (maxChunk >= s_kMaxChunk)
        maxChunk = s_kMaxChunk;
    m_maxChunkSize = maxChunk;
    m_chunkSize = maxChunk;
    m_chunkBuffer.assign(std::max(maxChunk, 1u), 0);
    m_state = eStateIdle;
    m_owed.clear();
    m_writeSent = false;
    FreeFileList();
    m_listener->OnDeviceConnect();
}

void CFileTransfer::OnClose()
{
    m_state = eStateClosed;
    m_owed.clear();
    m_writeSent = false;
    StopTimerIfRunning();
    StopTimerSecondIfRunning();
    FreeFileList();
    DropRecords();
    std::vector<uint8_t>().swap(m_chunkBuffer);
    std::vector<uint8_t>().swap(m_sendBuffer);
    m_listener->OnDeviceDisconnect();
}

void CFileTransfer::OnError(const Pellix::Port::SResult& result)
{
    if (m_state < eStateReset)
        return;
    const wxString text = wxString::FromUTF8(m_port ? m_port->GetErrorString(result) : "");
    m_listener->OnError(text, text);
}

void CFileTransfer::FailWaiting(const wxString& text)
{
    m_state = eStateFailed;
    StopTimerIfRunning();
    StopTimerSecondIfRunning();
    DropRecords();
    m_listener->OnError(text, text);
}

void CFileTransfer::OnTimeout()
{
    OweAwaitedReply();
    FailWaiting("Timeout: No reply from synth");
}

void CFileTransfer::OweAwaitedReply()
{
    // Write acknowledgements are known as late without being owed.
    const unsigned awaited = AwaitedReply();
    if (awaited > FT::eMsgIDLast || awaited == FT::eAckFileWrite)
        return;
    if (m_owed.size() == s_kMaxOwed)
        m_owed.pop_front();
    m_owed.push_back(awaited);
}

bool CFileTransfer::DropLateReply(unsigned replyId)
{
    if (const auto owed = std::find(m_owed.begin(), m_owed.end(), replyId); owed != m_owed.end())
        m_owed.erase(owed);
    else if (replyId != FT::eAckFileWrite || !m_writeSent)
        return false;
    wxLogTrace(s_kTraceMask, "Late reply dropped: message %u came after its request was given up (m_state == %d)",
               replyId, int(m_state));
    return true;
}

// Replies carry nothing that names their request, and the instrument answers
// in order: a reply the running command does not wait for, of a kind owed to
// a request given up before, is that request's late reply. It is dropped, and
// the running command's reply timer goes on. Any other reply is handled as the
// state says, an unexpected one failing the running command.
void CFileTransfer::OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info)
{
    if (info.messageId != AwaitedReply() && DropLateReply(info.messageId))
        return;
    const unsigned outer = std::exchange(m_receiving, info.messageId);
    FT::CFileTransferBase::OnReceive(stream, info);
    m_receiving = outer;
}

unsigned CFileTransfer::AwaitedReply() const
{
    switch (m_state)
    {
    case eStateReset: return FT::eAckReset;
    case eStateContentVersion: return FT::eRpyContentVersion;
    case eStateBegin: return FT::eAckBegin;
    case eStateEnd: return FT::eAckEnd;
    case eStatePartList: return FT::eRpyPartList;
    case eStateBankList: return FT::eRpyBankList;
    case eStatePartStateOnly:
    case eStatePartStateAndList: return FT::eRpyPartState;
    case eStateListIterate: return FT::eRpyFileIterate;
    case eStateListInfo:
    case eStateFileInfo:
    case eStateUploadInfo: return FT::eRpyFileInfo;
    case eStateUploadOpen: return FT::eAckFileOpen;
    case eStateDownloadCreate: return FT::eAckFileCreate;
    case eStateUploadRead: return FT::eAckFileRead;
    case eStateDownloadWrite: return FT::eAckFileWrite;
    case eStateUploadClose:
    case eStateDownloadClose:
    case eStateUploadCancelClose:
    case eStateDownloadCancelClose:
    case eStateDownloadRefusedClose: return FT::eAckFileClose;
    case eStateDelete:
    case eStateDownloadCancelDelete:
    case eStateDownloadRefusedDelete: return FT::eAckFileDelete;
    case eStateEraseBlock: return FT::eAckEraseBlock;
    case eStateErasePoll:
    case eStateFormatPoll: return FT::eRpyEraseStatus;
    case eStateEraseCancel: return FT::eAckEraseCancel;
    case eStateFormat: return FT::eAckEraseAll;
    case eStateMove: return FT::eAckFileMove;
    case eStateRename: return FT::eAckFileRename;
    case eStateSwap: return FT::eAckFileSwap;
    case eStateGetDependency:
    case eStateListDependency:
    case eStateFileInfoDependency: return FT::eRpyFileGetDependency;
    case eStateSetDependency: return FT::eAckFileSetDependency;
    case eStateInvalidateEnable: return FT::eAckInvalidateEnable;
    case eStateSetFocus: return FT::eAckFileSetFocus;
    case eStateGetFocus: return FT::eRpyFileGetFocus;
    case eStateSetCategory: return FT::eAckFileSetCategory;
    case eStateCopy: return FT::eAckFileCopy;
    case eStateConvert: return FT::eAckFileConvert;
    default: return FT::eMsgIDLast + 1;
    }
}

// Nothing else will come for the waiting command: it fails at once instead
// of waiting for its reply timer. A damaged frame of anything else is dropped.
void CFileTransfer::OnMalformed(const Pellix::Port::SInfoI& info)
{
    if (info.messageId != AwaitedReply())
        return;
    FailWaiting(wxString::Format("Damaged reply from synth: message %u could not be read", info.messageId));
}

// --- Session, reset, content version, change notifications -----------------

EResult CFileTransfer::SendResetAsync()
{
    if (m_state != eStateIdle)
        return eResultBusy;
    FT::CReqReset req(this);
    m_state = eStateReset;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CAckReset& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateReset)
        return HandleDefaultCase("CAckReset");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        m_listener->OnResetSent(eResultError, FailText("CReqReset", msg.m_result));
        return;
    }
    m_state = eStateIdle;
    m_listener->OnResetSent(eResultSuccess, "Success");
}

EResult CFileTransfer::GetContentVersionAsync()
{
    if (m_state != eStateIdle)
        return eResultBusy;
    FT::CQryContentVersion req(this);
    m_state = eStateContentVersion;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CRpyContentVersion& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateContentVersion)
        return HandleDefaultCase("CRpyContentVersion");
    m_state = eStateIdle;
    m_listener->OnContentVersion(msg.m_version);
}

EResult CFileTransfer::SendBeginAsync(unsigned partition)
{
    if (m_state != eStateIdle)
        return eResultBusy;
    if (partition >= FT::kMaxPartitions)
        return eResultWrongPartition;
    FT::CReqBegin req(this);
    req.m_partition = partition;
    m_state = eStateBegin;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CAckBegin& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateBegin)
        return HandleDefaultCase("CAckBegin");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        m_currentPartition = FT::kNone;
        m_listener->OnBeginSent(eResultError, msg.m_partition, FailText("CReqBegin", msg.m_result));
        return;
    }
    m_state = eStateIdle;
    // The instrument may open another partition than the one asked for; a
    // number outside the table opens none, so no command can index with it.
    m_currentPartition = msg.m_partition < FT::kMaxPartitions ? msg.m_partition : FT::kNone;
    m_listener->OnBeginSent(eResultSuccess, msg.m_partition, "Success");
}

EResult CFileTransfer::SendEndAsync(unsigned partition)
{
    if (m_state != eStateIdle)
        return eResultBusy;
    if (partition != m_currentPartition)
        return eResultWrongPartition;
    FT::CReqEnd req(this);
    m_state = eStateEnd;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CAckEnd& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateEnd)
        return HandleDefaultCase("CAckEnd");
    const unsigned partition = m_currentPartition;
    // Cleared before the callback, so a listener that begins the next
    // partition from inside it is not undone afterwards.
    m_currentPartition = FT::kNone;
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        m_listener->OnEndSent(eResultError, partition, FailText("CReqEnd", msg.m_result));
        return;
    }
    m_state = eStateIdle;
    m_listener->OnEndSent(eResultSuccess, partition, "Success");
}

EResult CFileTransfer::SendInvalidateEnableAsync(unsigned partition, bool enable)
{
    if (m_state != eStateIdle)
        return eResultBusy;
    FT::CReqInvalidateEnable req(this);
    req.m_partition = partition;
    req.m_enable = enable;
    m_state = eStateInvalidateEnable;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CAckInvalidateEnable& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateInvalidateEnable)
        return HandleDefaultCase("CAckInvalidateEnable");
    m_state = eStateIdle;
    m_listener->OnInvalidateEnableCompleted(msg.m_result != FT::eSuccess ? eResultError : eResultSuccess,
                                            msg.m_partition);
}

void CFileTransfer::OnInvalidate(const FT::CInvalidatePart& msg)
{
    m_listener->OnInvalidatePartition(msg.m_partition);
}

void CFileTransfer::OnInvalidate(const FT::CInvalidateBank& msg)
{
    m_listener->OnInvalidateBank(msg.m_partition, msg.m_bank);
}

void CFileTransfer::OnInvalidate(const FT::CInvalidateFile& msg)
{
    m_listener->OnInvalidateFile(msg.m_partition, msg.m_bank, msg.m_location);
}
}  // namespace Brusk::Protocol::FileTransfer
