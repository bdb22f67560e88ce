// Commands on single files of the open partition.
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"

namespace Brusk::Protocol::FileTransfer
{
namespace FileTransferOpsDetail
{
// A template because copy, move and swap have separate request types that share these four field
// names. No partition is among them, so both addresses are read by the instrument as lying in the
// open partition.
template <class TReq>
void SetPair(TReq& req, const SFileSpec& from, const SFileSpec& to)
{
    req.m_srcBank = from.bank;
    req.m_srcLocation = from.location;
    req.m_dstBank = to.bank;
    req.m_dstLocation = to.location;
}
}  // namespace FileTransferOpsDetail

// The listener hears of the start only once the check has passed, so a refused call gives a return
// value and no callback. The acknowledgement shares its handler with the deletes that clean up
// after a broken download; eStateDelete tells them apart.
EResult CFileTransfer::DeleteAsync(const SFileSpec& file)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    m_listener->OnDeleteStarted();
    FT::CReqFileDelete req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    // The state is set before sending, because the reply handler accepts an acknowledgement only
    // in the state that awaits it. The other commands keep this order too.
    m_state = eStateDelete;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Returning eResultSuccess means only that the request was sent. The outcome arrives later through
// OnCopyCompleted, with the destination the instrument reports.
EResult CFileTransfer::CopyAsync(const SFileSpec& from, const SFileSpec& to)
{
    const EResult check = CheckBusyAndPartition(from.partition);
    if (check != eResultSuccess)
        return check;
    // The request carries no partition: a destination elsewhere would land
    // in the open partition instead.
    if (to.partition != from.partition)
        return eResultWrongPartition;
    FT::CReqFileCopy req(this);
    FileTransferOpsDetail::SetPair(req, from, to);
    m_state = eStateCopy;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Follows CopyAsync, including its rule on partitions: from {1, 0, 5} to {2, 0, 5} is refused
// before anything is sent, and the state stays as it was.
EResult CFileTransfer::MoveAsync(const SFileSpec& from, const SFileSpec& to)
{
    const EResult check = CheckBusyAndPartition(from.partition);
    if (check != eResultSuccess)
        return check;
    if (to.partition != from.partition)
        return eResultWrongPartition;
    FT::CReqFileMove req(this);
    FileTransferOpsDetail::SetPair(req, from, to);
    m_state = eStateMove;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

EResult CFileTransfer::SwapAsync(const SFileSpec& a, const SFileSpec& b)
{
    const EResult check = CheckBusyAndPartition(a.partition);
    if (check != eResultSuccess)
        return check;
    FT::CReqFileSwap req(this);
    // The first file fills the source fields and the second the destination fields.
    FileTransferOpsDetail::SetPair(req, a, b);
    m_state = eStateSwap;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

EResult CFileTransfer::RenameAsync(const SFileSpec& file, const wxString& name)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    FT::CReqFileRename req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    // The name is converted into the request's own buffer, so the caller's string is not needed
    // after this call.
    ToMultiByteName(name, req.m_name);
    m_state = eStateRename;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// The category goes to the instrument unchecked; a value it rejects comes back as an error in
// OnSetCategoryCompleted.
EResult CFileTransfer::SetCategoryAsync(const SFileSpec& file, unsigned category)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    FT::CReqFileSetCategory req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    req.m_category = category;
    m_state = eStateSetCategory;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

EResult CFileTransfer::SetFocusAsync(const SFileSpec& file)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    FT::CReqFileSetFocus req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    m_state = eStateSetFocus;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Needs no file: the focused address is the answer, and is built from the bank and location in the
// reply.
EResult CFileTransfer::GetFocusAsync(unsigned partition)
{
    const EResult check = CheckBusyAndPartition(partition);
    if (check != eResultSuccess)
        return check;
    FT::CQryFileGetFocus req(this);
    m_state = eStateGetFocus;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

EResult CFileTransfer::ConvertAsync(const SFileSpec& file)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    // Comes after the check and before the request, so the start is always announced ahead of
    // OnConvertCompleted.
    m_listener->OnConvertStarted();
    FT::CReqFileConvert req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    m_state = eStateConvert;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// The listing sends this same query for each file. eStateGetDependency makes the shared reply
// handler answer through OnGetDependency instead of continuing an iteration.
EResult CFileTransfer::GetDependencyAsync(const SFileSpec& file)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    FT::CQryFileGetDependency req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    m_state = eStateGetDependency;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Entries are sent in the order given. An empty vector is valid and sends a count of 0.
EResult CFileTransfer::SetDependencyAsync(const SFileSpec& file, const std::vector<SDepSpec>& deps)
{
    const EResult check = CheckBusyAndPartition(file.partition);
    if (check != eResultSuccess)
        return check;
    FT::CReqFileSetDependency req(this);
    req.m_bank = file.bank;
    req.m_location = file.location;
    // The request holds eight entries; the instrument learns of no more.
    req.m_depCnt = 0;
    for (const SDepSpec& dep : deps)
    {
        // Tested before the write, so the index stays below kMaxDeps. Of ten dependencies the
        // first eight are sent, and the call still returns eResultSuccess.
        if (req.m_depCnt >= FT::kMaxDeps)
            break;
        req.m_deps[req.m_depCnt++] = dep;
    }
    m_state = eStateSetDependency;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Every reply below follows one pattern: the awaited state, then the result.
#define FT_EXPECT(STATE, NAME)   \
    StopTimerIfRunning();        \
    if (m_state != (STATE))      \
        return HandleDefaultCase(NAME); \
    const bool ok = msg.m_result == FT::eSuccess; \
    m_state = ok ? eStateIdle : eStateFailed; \
    const EResult result = ok ? eResultSuccess : eResultError

// FT_EXPECT supplies ok and result, and may return early. It expands to several statements and
// declares variables, so it must stand at the top level of a handler whose parameter is named msg.
// It also leaves the awaited state before the listener is called, so a listener may start the next
// command from its callback.
void CFileTransfer::OnReply(const FT::CAckFileCopy& msg)
{
    FT_EXPECT(eStateCopy, "CAckFileCopy");
    // The reply holds only bank and location, so the partition is filled in from the open one.
    m_listener->OnCopyCompleted(result, SFileSpec(m_currentPartition, msg.m_dstBank, msg.m_dstLocation),
                                ok ? wxString("Success") : FailText("CReqFileCopy", msg.m_result));
}

// The address reported is the new one, taken from the reply and not from what MoveAsync was given.
void CFileTransfer::OnReply(const FT::CAckFileMove& msg)
{
    FT_EXPECT(eStateMove, "CAckFileMove");
    m_listener->OnMoveCompleted(result, SFileSpec(m_currentPartition, msg.m_dstBank, msg.m_dstLocation),
                                ok ? wxString("Success") : FailText("CReqFileMove", msg.m_result));
}

// Passes on no addresses; a listener that needs them must remember what it asked to swap.
void CFileTransfer::OnReply(const FT::CAckFileSwap& msg)
{
    FT_EXPECT(eStateSwap, "CAckFileSwap");
    m_listener->OnSwapCompleted(result, ok ? wxString("Success") : FailText("CReqFileSwap", msg.m_result));
}

void CFileTransfer::OnReply(const FT::CAckFileRename& msg)
{
    FT_EXPECT(eStateRename, "CAckFileRename");
    m_listener->OnRenameCompleted(result, SFileSpec(m_currentPartition, msg.m_bank, msg.m_location),
                                  ok ? wxString("Success") : FailText("CReqFileRename", msg.m_result));
}

// Reports only the outcome, without the file or its category.
void CFileTransfer::OnReply(const FT::CAckFileSetCategory& msg)
{
    FT_EXPECT(eStateSetCategory, "CAckFileSetCategory");
    m_listener->OnSetCategoryCompleted(result,
                                       ok ? wxString("Success") : FailText("CReqFileSetCategory", msg.m_result));
}

void CFileTransfer::OnReply(const FT::CAckFileSetFocus& msg)
{
    FT_EXPECT(eStateSetFocus, "CAckFileSetFocus");
    m_listener->OnSetFocusCompleted(result, ok ? wxString("Success") : FailText("CReqFileSetFocus", msg.m_result));
}

// The address is passed on even when the query failed, so the listener must look at the result
// before using it.
void CFileTransfer::OnReply(const FT::CRpyFileGetFocus& msg)
{
    FT_EXPECT(eStateGetFocus, "CRpyFileGetFocus");
    m_listener->OnGetFocusCompleted(result, SFileSpec(m_currentPartition, msg.m_bank, msg.m_location),
                                    ok ? wxString("Success") : FailText("CQryFileGetFocus", msg.m_result));
}

void CFileTransfer::OnReply(const FT::CAckFileConvert& msg)
{
    FT_EXPECT(eStateConvert, "CAckFileConvert");
    m_listener->OnConvertCompleted(result, SFileSpec(m_currentPartition, msg.m_bank, msg.m_location),
                                   ok ? wxString("Success") : FailText("CReqFileConvert", msg.m_result));
}

// Success says nothing of entries beyond kMaxDeps, which SetDependencyAsync never sent.
void CFileTransfer::OnReply(const FT::CAckFileSetDependency& msg)
{
    FT_EXPECT(eStateSetDependency, "CAckFileSetDependency");
    m_listener->OnSetDependency(result, SFileSpec(m_currentPartition, msg.m_bank, msg.m_location),
                                ok ? wxString("Success") : FailText("CReqFileSetDependency", msg.m_result));
}

#undef FT_EXPECT
}  // namespace Brusk::Protocol::FileTransfer
