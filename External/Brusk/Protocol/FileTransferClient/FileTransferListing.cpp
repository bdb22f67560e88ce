// Partition list, bank lists, partition state, file listing and file information.
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"

#include <algorithm>

namespace Brusk::Protocol::FileTransfer
{
namespace FileTransferListingDetail
{
// Copies the used entries into a vector of their own, so the result does not depend on the
// message's lifetime. GetUsedCnt must stay within m_deps, since the loop has no bound of its own.
std::vector<SDepSpec> CopyDeps(const FT::CRpyFileGetDependency& msg)
{
    std::vector<SDepSpec> deps;
    const unsigned n = msg.GetUsedCnt();
    deps.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        deps.push_back(msg.m_deps[i]);
    return deps;
}
}  // namespace FileTransferListingDetail

// From eVersion5 on the record's own flag decides. Below that the answer is inferred: a partition
// with known usage counts as erasable, and one with unknown usage only for a single product and
// partition name. The port is tested first, so without one the product name is never asked for and
// the answer is false.
bool CFileTransfer::Hack_IsEraseSupported(const FT::CRpyPartList::SInfo& info) const
{
    if (m_version >= FT::eVersion5)
        return info.eraseSupported;
    if (!info.usageUnknown)
        return true;
    return m_port != nullptr && GetDeviceProductName() == "Tavlo Quenta" && wxString::FromUTF8(info.name) == "Program";
}

// Both conditions are needed: the flag in the record counts only from eVersion6 on.
bool CFileTransfer::Hack_IsDepsSupported(const FT::CRpyPartList::SInfo& info) const
{
    return info.depsSupported && m_version >= FT::eVersion6;
}

// Partitions without CRC support yield 0xFFFFFFFF whatever the reply holds. Listing and upload
// both go through here, so the two agree on a file's CRC.
unsigned CFileTransfer::S_GetCRC(const FT::CRpyFileInfo& reply, const CPartInfo& partition)
{
    return partition.m_props.m_crcSupported ? reply.m_crc : 0xFFFFFFFFu;
}

// First step of a chain: the partition table arrives in one reply, then one bank list is requested
// per partition. OnPartitionList is called once the last bank list is in, or as soon as a step
// fails.
EResult CFileTransfer::GetPartitionListAsync()
{
    if (m_state != eStateIdle)
        return eResultBusy;
    FT::CQryPartList req(this);
    m_state = eStatePartList;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CRpyPartList& msg)
{
    StopTimerIfRunning();
    if (m_state != eStatePartList)
        return HandleDefaultCase("CRpyPartList");
    if (msg.m_result != FT::eSuccess)
    {
        // A failed query leaves no partitions counted, so the count agrees with the 0 given to the
        // listener.
        m_partitionCnt = 0;
        m_state = eStateFailed;
        m_listener->OnPartitionList(eResultError, m_partitions, 0, FailText("CRpyPartList", msg.m_result));
        return;
    }
    // The message never holds more records than the table.
    m_partitionCnt = std::min<unsigned>(msg.m_count, FT::kMaxPartitions);
    for (unsigned i = 0; i < m_partitionCnt; ++i)
    {
        const FT::CRpyPartList::SInfo& r = msg.m_info[i];
        CPartInfo& p = m_partitions[i];
        p.m_partition = i;
        p.m_props.m_blockSize = r.blockSize;
        p.m_props.m_fileOverhead = r.fileOverhead;
        p.m_props.m_writeAlignment = r.writeAlignment;
        p.m_props.m_nameLimit = r.nameLimit;
        p.m_props.m_hidden = r.hidden;
        p.m_props.m_flag1 = r.flag1;
        p.m_props.m_flag2 = r.flag2;
        p.m_props.m_flag3 = r.flag3;
        p.m_props.m_flag4 = r.flag4;
        p.m_props.m_flag5 = r.flag5;
        p.m_props.m_renameSupported = r.renameSupported;
        p.m_props.m_namesMayRepeat = r.namesMayRepeat;
        p.m_props.m_flag8 = r.flag8;
        p.m_props.m_crcSupported = r.crcSupported;
        p.m_props.m_usageUnknown = r.usageUnknown;
        // These two properties are worked out from record and version together; the others are
        // taken over from the record as they are.
        p.m_props.m_eraseSupported = Hack_IsEraseSupported(r);
        p.m_props.m_depsSupported = Hack_IsDepsSupported(r);
        p.m_props.m_name = wxString::FromUTF8(r.name);
    }
    m_state = eStateIdle;
    // With no partitions there is no bank list to wait for, so the result is reported here.
    // GetBankLists would ask for partition 0 regardless.
    if (m_partitionCnt == 0)
    {
        m_listener->OnPartitionList(eResultSuccess, m_partitions, 0, "Success");
        return;
    }
    GetBankLists();
}

void CFileTransfer::GetBankLists()
{
    FT::CQryBankList req(this);
    req.m_partition = 0;
    m_state = eStateBankList;
    SendAsyncTimeout(req);
}

// Continues the chain that GetBankLists began. It refuses to run unless the state is idle, so the
// reply handler has to leave eStateBankList before calling it.
EResult CFileTransfer::GetNextBankList(unsigned partition)
{
    if (m_state != eStateIdle)
        return eResultBusy;
    FT::CQryBankList req(this);
    req.m_partition = partition;
    m_state = eStateBankList;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CRpyBankList& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateBankList)
        return HandleDefaultCase("CRpyBankList");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        m_listener->OnPartitionList(eResultError, m_partitions, int(m_partitionCnt),
                                    wxString::Format("CRpyBankList failed: %d", int(msg.m_result)));
        return;
    }
    const unsigned p = msg.m_partition;
    // A partition number beyond the table cannot be stored; the sequence then
    // ends as the table stands, since there is no next partition to ask for.
    if (p >= m_partitionCnt)
    {
        m_state = eStateFailed;
        m_listener->OnPartitionList(eResultError, m_partitions, int(m_partitionCnt),
                                    wxString::Format("CRpyBankList failed: %d", int(FT::eInternalError)));
        return;
    }
    CPartProps& props = m_partitions[p].m_props;
    // The count is cut to the size of the bank table before the loop uses it as its bound.
    props.m_bankCnt = std::min<unsigned>(msg.m_count, FT::kMaxBanks);
    for (unsigned i = 0; i < props.m_bankCnt; ++i)
    {
        props.m_banks[i].SetEntryCnt(msg.m_banks[i].entryCnt);
        props.m_banks[i].SetBankName(wxString::FromUTF8(msg.m_banks[i].name));
    }
    // Idle must be set before GetNextBankList, which would otherwise return eResultBusy and end
    // the chain without a report. With three partitions, the replies for 0 and 1 request 1 and 2;
    // the reply for 2 fails the test 3 < 3 and reaches the listener.
    m_state = eStateIdle;
    if (p + 1 < m_partitionCnt)
    {
        GetNextBankList(p + 1);
        return;
    }
    m_listener->OnPartitionList(eResultSuccess, m_partitions, int(m_partitionCnt), "Success");
}

EResult CFileTransfer::GetPartitionStateOnlyAsync(unsigned partition)
{
    return GetStateAsync(partition, eStatePartStateOnly);
}

EResult CFileTransfer::GetPartitionStateAndFileListAsync(unsigned partition)
{
    return GetStateAsync(partition, eStatePartStateAndList);
}

// Both public queries send the same request. The state passed in is what tells the reply handler
// whether a file list must follow.
EResult CFileTransfer::GetStateAsync(unsigned partition, EState state)
{
    const EResult check = CheckBusyAndPartition(partition);
    if (check != eResultSuccess)
        return check;
    FT::CQryPartState req(this);
    req.m_partition = partition;
    m_state = state;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

void CFileTransfer::OnReply(const FT::CRpyPartState& msg)
{
    StopTimerIfRunning();
    if (m_state != eStatePartStateOnly && m_state != eStatePartStateAndList)
        return HandleDefaultCase("CRpyPartState");
    CPartInfo& part = CurrentPart();
    if (msg.m_result != FT::eSuccess)
    {
        // The state is remembered before it is overwritten, because it selects which
        // OnPartitionState overload the caller is waiting for.
        const EState was = m_state;
        m_state = eStateFailed;
        const wxString text = FailText("CRpyPartState", msg.m_result);
        if (was == eStatePartStateAndList)
        {
            // The list still held is that of the partition read before; none of it belongs to this one.
            FreeFileList();
            m_listener->OnPartitionState(eResultError, m_fileList, part, text);
        }
        else
            m_listener->OnPartitionState(eResultError, part, text);
        return;
    }
    part.m_fileCnt = msg.m_fileCnt;
    part.m_freeBlocks = msg.m_freeBlocks;
    part.m_usedBlocks = msg.m_usedBlocks;
    part.m_deletedBlocks = msg.m_deletedBlocks;
    part.m_value5 = msg.m_value5;
    const EState was = m_state;
    // GetFileListAsync begins with the busy check and its result is not looked at here, so the
    // state must be idle before the call. The listener hears nothing yet: its report comes with
    // the finished list.
    m_state = eStateIdle;
    if (was == eStatePartStateOnly)
    {
        m_listener->OnPartitionState(eResultSuccess, part, "Success");
        return;
    }
    GetFileListAsync(m_currentPartition);
}

// Runs a loop of replies: iterate to find an address, read that file's information, read its
// dependencies where supported, then iterate on from the same address. The old list is dropped
// only after the check, so a refused call leaves it intact.
EResult CFileTransfer::GetFileListAsync(unsigned partition)
{
    const EResult check = CheckBusyAndPartition(partition);
    if (check != eResultSuccess)
        return check;
    FreeFileList();
    FT::CQryFileIterate req(this);
    req.m_bank = 0;
    // kNone as location starts a bank from its beginning; later requests pass the location of the
    // file just handled.
    req.m_location = FT::kNone;
    req.m_option = 0;
    m_state = eStateListIterate;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Leaves m_state alone: callers must already be in eStateListIterate, or the reply is treated as
// unexpected.
void CFileTransfer::FileIterateNext(unsigned bank, unsigned location)
{
    FT::CQryFileIterate req(this);
    req.m_bank = bank;
    req.m_location = location;
    req.m_option = 0;
    SendAsyncTimeout(req);
}

void CFileTransfer::OnReply(const FT::CRpyFileIterate& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateListIterate)
        return HandleDefaultCase("CRpyFileIterate");
    const CPartInfo& part = CurrentPart();
    // Not found means that this bank holds no further file, not that the listing failed. With
    // three banks, the ends of banks 0 and 1 lead to 1 and 2, and the end of bank 2 completes the
    // list.
    if (msg.m_result == FT::eNotFound)
    {
        // The bank count from the instrument is bounded by the bank table.
        const unsigned bankCnt = std::min<unsigned>(part.m_props.m_bankCnt, FT::kMaxBanks);
        if (msg.m_bank < FT::kMaxBanks && msg.m_bank + 1 < bankCnt)
        {
            FileIterateNext(msg.m_bank + 1, FT::kNone);
            return;
        }
        m_state = eStateIdle;
        m_listener->OnPartitionState(eResultSuccess, m_fileList, part, "Success");
        return;
    }
    if (msg.m_result == FT::eSuccess)
    {
        // The file information comes back as CRpyFileInfo, whose handler resumes the iteration.
        GetFileInfoAsync(SFileSpec(m_currentPartition, msg.m_bank, msg.m_location), eStateListInfo);
        return;
    }
    m_state = eStateFailed;
    // Files collected before the failure stay in the list and are handed over with the error.
    m_listener->OnPartitionState(eResultError, m_fileList, part, FailText("CRpyFileIterate", msg.m_result));
}

EResult CFileTransfer::GetFileInfoAsync(const SFileSpec& file)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    GetFileInfoAsync(file, eStateFileInfo);
    return eResultSuccess;
}

// Makes no busy check, because listing and upload call it in the middle of their own sequences.
// The state given decides where the reply goes.
void CFileTransfer::GetFileInfoAsync(const SFileSpec& file, EState state)
{
    FT::CQryFileInfo req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    m_state = state;
    SendAsyncTimeout(req);
}

// Ends a single-file query, with or without dependencies. State and m_pendingFile are cleared
// before the callback, so a new query started by the listener neither finds the client busy nor
// touches this file.
void CFileTransfer::OnSingleFileInfoCompleted()
{
    m_state = eStateIdle;
    CFile* file = m_pendingFile;
    m_pendingFile = nullptr;
    // The file is the listener's to look at only during the call.
    m_listener->OnFileInfoCompleted(m_fileInfoResult, file ? *file : CFile(), "Success");
    delete file;
}

// Serves three askers, told apart by m_state: an upload, a listing and a query for a single file.
void CFileTransfer::OnReply(const FT::CRpyFileInfo& msg)
{
    StopTimerIfRunning();
    if (m_state == eStateUploadInfo)
    {
        Upload_OnFileInfo(msg);
        return;
    }
    if (m_state != eStateListInfo && m_state != eStateFileInfo)
        return HandleDefaultCase("CRpyFileInfo");
    // Only the single query gives up here. In a listing the same result still produces an entry,
    // so one unreadable file does not end the list.
    if (msg.m_result >= 2 && m_state == eStateFileInfo)
    {
        m_state = eStateFailed;
        m_listener->OnFileInfoCompleted(eResultError, CFile(), FailText("CRpyFileInfo", msg.m_result));
        return;
    }
    const SFileSpec address(m_currentPartition, msg.m_bank, msg.m_location);
    // Frees a file left over from a query that never reached its end.
    delete m_pendingFile;
    if (msg.m_result == FT::eSuccess)
    {
        const CPartInfo& part = CurrentPart();
        // wxDateTime takes milliseconds. The product is formed in wxLongLong because 1000000000
        // seconds already become 1000000000000, beyond 32 bits.
        const wxDateTime date(wxLongLong(msg.m_date) * 1000);
        m_pendingFile = new CFile(address, FromWireName(msg.m_name), S_GetCRC(msg, part), msg.m_size,
                                  FileSystem::CFileType(unsigned(msg.m_fileType)), date, msg.m_version,
                                  msg.m_category, msg.m_attrUser, msg.m_status);
        m_fileInfoResult = eResultSuccess;
    }
    else
    {
        // A file whose information could not be read is represented by its address, a fixed name
        // and the invalid-checksum status.
        m_pendingFile = new CFile(address);
        m_pendingFile->SetName(kUnreadFileName);
        m_pendingFile->SetStatus(FT::eFileStatusInvalidChecksum);
        m_fileInfoResult = msg.m_result == FT::eNotFound ? eResultNoSuchFile : eResultSuccess;
    }

    // A file that does not exist has no dependencies to ask for; an unreadable one is still asked
    // about.
    const bool askDeps = IsDepsSupported() && m_fileInfoResult != eResultNoSuchFile;
    if (m_state == eStateListInfo)
    {
        // Ownership moves from m_pendingFile to the list. If Add refuses the file it is deleted at
        // once, so the pointer must not be used after this step.
        CFile* file = m_pendingFile;
        m_pendingFile = nullptr;
        if (!m_fileList.Add(file))
            delete file;  // an address the instrument listed twice
        m_listener->OnListProgress(m_fileList.GetCnt(), CurrentPart().m_fileCnt);
        if (askDeps)
        {
            FT::CQryFileGetDependency req(this);
            req.m_bank = msg.m_bank;
            req.m_location = msg.m_location;
            m_state = eStateListDependency;
            SendAsyncTimeout(req);
        }
        else
        {
            m_state = eStateListIterate;
            FileIterateNext(msg.m_bank, msg.m_location);
        }
        return;
    }
    if (askDeps)
    {
        FT::CQryFileGetDependency req(this);
        req.m_bank = msg.m_bank;
        req.m_location = msg.m_location;
        m_state = eStateFileInfoDependency;
        SendAsyncTimeout(req);
        return;
    }
    OnSingleFileInfoCompleted();
}

void CFileTransfer::OnReply(const FT::CRpyFileGetDependency& msg)
{
    StopTimerIfRunning();
    const SFileSpec address(m_currentPartition, msg.m_bank, msg.m_location);
    switch (m_state)
    {
    case eStateListDependency:
    {
        // The reply is matched to its file by address. If the list holds no such file, the result
        // is dropped and the listing goes on.
        if (CFile* file = m_fileList.Find(address))
        {
            if (msg.m_result != FT::eSuccess)
            {
                file->SetDepState(eDepStateFailed);
            }
            else
            {
                file->SetDeps(FileTransferListingDetail::CopyDeps(msg));
                file->SetDepState(eDepStateValid);
            }
        }
        // A failed dependency query marks only its own file; the iteration continues in either
        // case.
        m_state = eStateListIterate;
        FileIterateNext(msg.m_bank, msg.m_location);
        return;
    }
    // Dependencies are an extra here: if they cannot be read, the file is still delivered, with
    // its dependency state left as it was.
    case eStateFileInfoDependency:
        if (msg.m_result == FT::eSuccess && m_pendingFile)
        {
            m_pendingFile->SetDeps(FileTransferListingDetail::CopyDeps(msg));
            m_pendingFile->SetDepState(eDepStateValid);
        }
        OnSingleFileInfoCompleted();
        return;
    case eStateGetDependency:
    {
        // The dependencies go straight to the listener; the entry in m_fileList is not updated
        // from them.
        if (msg.m_result == FT::eSuccess)
        {
            m_state = eStateIdle;
            m_listener->OnGetDependency(eResultSuccess, address, FileTransferListingDetail::CopyDeps(msg), "Success");
            return;
        }
        if (CFile* file = m_fileList.Find(address))
            file->SetDepState(eDepStateFailed);
        m_state = eStateIdle;
        m_listener->OnGetDependency(eResultError, address, std::vector<SDepSpec>(),
                                    FailText("CQryFileGetDependency", msg.m_result));
        return;
    }
    default:
        return HandleDefaultCase("CRpyFileGetDependency");
    }
}
}  // namespace Brusk::Protocol::FileTransfer
