// Erase of deleted blocks and format, with the erase-status polling.
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"

#include <wx/utils.h>

#include <algorithm>
#include <cfloat>

namespace Brusk::Protocol::FileTransfer
{
// Starts the erase cycle. CAckEraseBlock moves the state on to eStateErasePoll, then
// CQryEraseStatus is repeated until a reply with m_state 0 ends the cycle in EraseCompleted. The
// request carries only a block count, so the partition check comes before anything else.
EResult CFileTransfer::EraseBlocksAsync(unsigned partition, unsigned blockCount)
{
    const EResult check = CheckBusyAndPartition(partition);
    if (check != eResultSuccess)
        return check;
    m_listener->OnEraseStarted();
    // No rate has been measured yet, so DBL_MAX fills the argument that later carries m_rate.
    m_listener->OnEraseProgress(0, DBL_MAX);
    delete m_erase;
    m_erase = new CErase;
    m_erase->m_format = false;
    m_erase->m_blockSize = CurrentPart().m_props.m_blockSize;
    m_erase->m_startTime = S_Now();
    FT::CReqEraseBlock req(this);
    req.m_blockCnt = blockCount;
    m_state = eStateEraseBlock;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Shares the m_erase bookkeeping and status polling with EraseBlocksAsync but keeps its own
// states, so that each acknowledgement matches only its own command.
EResult CFileTransfer::FormatAsync(unsigned partition)
{
    const EResult check = CheckBusyAndPartition(partition);
    if (check != eResultSuccess)
        return check;
    m_listener->OnEraseStarted();
    delete m_erase;
    m_erase = new CErase;
    m_erase->m_format = true;
    m_erase->m_blockSize = CurrentPart().m_props.m_blockSize;
    m_erase->m_startTime = S_Now();
    FT::CReqEraseAll req(this);
    m_state = eStateFormat;
    SendAsyncTimeout(req);
    return eResultSuccess;
}

// Callers set m_state before calling. The rate is read before m_erase is freed, and the counts
// arrive by value, so callers may pass members of m_erase itself. The pointer is null before the
// listener runs.
void CFileTransfer::EraseCompleted(EResult result, unsigned totalBlocks, unsigned erasedBlocks, const wxString& text)
{
    const double rate = m_erase ? m_erase->m_rate : 0;
    delete m_erase;
    m_erase = nullptr;
    m_listener->OnEraseCompleted(result, totalBlocks, erasedBlocks, rate, text);
}

// If the second timer cannot be started, this blocks for one poll interval and makes the timer's
// call itself, so polling goes on either way.
void CFileTransfer::RequestDelayedEraseStatus()
{
    if (StartTimerSecond(s_kErasePollMs))
        return;
    wxMilliSleep(s_kErasePollMs);
    OnTimeoutSecond();
}

void CFileTransfer::OnTimeoutSecond()
{
    // A tick that arrives after the erase has ended or is being cancelled must not send another
    // query.
    if (m_state != eStateErasePoll && m_state != eStateFormatPoll)
        return;
    FT::CQryEraseStatus req(this);
    SendAsyncTimeout(req);
}

void CFileTransfer::OnReply(const FT::CAckEraseBlock& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateEraseBlock || !m_erase)
        return HandleDefaultCase("CAckEraseBlock");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        EraseCompleted(eResultError, m_erase->m_totalBlocks, m_erase->m_erasedBlocks,
                       FailText("CReqEraseBlock", msg.m_result));
        return;
    }
    m_state = eStateErasePoll;
    RequestDelayedEraseStatus();
}

void CFileTransfer::OnReply(const FT::CAckEraseAll& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateFormat || !m_erase)
        return HandleDefaultCase("CAckEraseAll");
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        EraseCompleted(eResultError, m_erase->m_totalBlocks, m_erase->m_erasedBlocks,
                       FailText("CReqEraseAll", msg.m_result));
        return;
    }
    // Unlike the block erase, a format asks for its first status at once, without waiting a poll
    // interval.
    m_state = eStateFormatPoll;
    FT::CQryEraseStatus req(this);
    SendAsyncTimeout(req);
}

void CFileTransfer::OnReply(const FT::CRpyEraseStatus& msg)
{
    StopTimerIfRunning();
    if ((m_state != eStateErasePoll && m_state != eStateFormatPoll) || !m_erase)
        return HandleDefaultCase("CRpyEraseStatus");
    CErase& e = *m_erase;
    if (msg.m_result != FT::eSuccess)
    {
        m_state = eStateFailed;
        EraseCompleted(eResultError, e.m_totalBlocks, e.m_erasedBlocks, FailText("CQryEraseStatus", msg.m_result));
        return;
    }
    e.m_totalBlocks = msg.m_total;
    // The clamp keeps the percentage at 100 or less: 30 of 120 blocks gives 25, and 130 of 120
    // counts as 120.
    e.m_erasedBlocks = std::min(msg.m_done, msg.m_total);
    e.UpdateRate();
    if (msg.m_state != 0)
    {
        // Nothing to erase counts as all of it erased.
        const double percent = e.m_totalBlocks == 0 ? 100.0 : double(e.m_erasedBlocks) / double(e.m_totalBlocks) * 100.0;
        if (m_listener->OnEraseProgress(percent, e.m_rate) == 1)
        {
            Cancel();
            return;
        }
        // The listener may have ended the erase inside the callback, so state and pointer are
        // tested again before the next poll.
        if ((m_state == eStateErasePoll || m_state == eStateFormatPoll) && m_erase)
            RequestDelayedEraseStatus();
        return;
    }
    m_state = eStateIdle;
    EraseCompleted(eResultSuccess, msg.m_total, msg.m_done, wxString::Format("%s completed successfully.", "Erase"));
}

void CFileTransfer::OnReply(const FT::CAckEraseCancel& msg)
{
    StopTimerIfRunning();
    if (m_state != eStateEraseCancel || !m_erase)
        return HandleDefaultCase("CAckEraseCancel");
    EResult result;
    wxString text;
    if (msg.m_result != FT::eSuccess)
    {
        text = FailText("CReqEraseCancel", msg.m_result);
        m_state = eStateFailed;
        result = eResultError;
    }
    else
    {
        // m_format is read here because EraseCompleted frees m_erase.
        text = wxString::Format("%s was cancelled.", m_erase->m_format ? "Format" : "Clean");
        m_state = eStateIdle;
        result = eResultCancelled;
    }
    EraseCompleted(result, m_erase->m_totalBlocks, m_erase->m_erasedBlocks, text);
}
}  // namespace Brusk::Protocol::FileTransfer
