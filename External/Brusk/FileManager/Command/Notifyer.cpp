/*
 * Fans each report out to the listeners kept in 32 partition rows. Started, progress, completed,
 * partition and file reports go to one row in registration order, once per registration. State
 * reports instead walk a range of rows and skip listeners already called. Both paths iterate over
 * copies of a row, and a partition number without a row reaches nobody.
 */
#include "External/Brusk/FileManager/Command/Notifyer.h"

#include <algorithm>

namespace Brusk::FileManager
{
std::vector<ICallback*> CNotifyer::Listeners(unsigned partition) const
{
    if (partition >= kRowCnt)
        return {};
    return m_rows[partition].listeners;
}

// The rows are copied one at a time as the walk reaches them, so a listener registered during a
// call is still reached if its row comes later, but not through the row being walked. The check
// against kRowCnt keeps a large last from running past the array.
template <class F>
void CNotifyer::ForEachOnce(unsigned first, unsigned last, F&& call) const
{
    std::vector<ICallback*> called;
    for (unsigned row = first; row <= last && row < kRowCnt; ++row)
        for (ICallback* listener : Listeners(row))
        {
            if (!listener || std::find(called.begin(), called.end(), listener) != called.end())
                continue;
            called.push_back(listener);
            call(*listener, row);
        }
}

void CNotifyer::OnState(unsigned partition, EState state, wxString const& text)
{
    // A single partition becomes a range of one row; partition 33 starts beyond the last row, so
    // the loop never runs.
    const bool all = partition == kAllPartitions;
    ForEachOnce(all ? 0 : partition, all ? kRowCnt - 1 : partition,
                [&](ICallback& listener, unsigned row) { listener.OnState(row, state, text); });
}

void CNotifyer::OnState(unsigned partition, EState state, EState othersState, wxString const& text)
{
    // The lowest row holding a listener decides its state: registered in rows 1 and 5 with
    // partition 5 named, it hears othersState for row 1.
    ForEachOnce(0, kRowCnt - 1, [&](ICallback& listener, unsigned row) {
        listener.OnState(row, row == partition ? state : othersState, text);
    });
}

void CNotifyer::OnCommandStarted(unsigned partition, ECommand command, wxString const& text)
{
    for (ICallback* listener : Listeners(partition))
        if (listener)
            listener->OnCommandStarted(partition, command, text);
}

bool CNotifyer::OnCommandProgress(unsigned partition, ECommand command, SInfo const& info)
{
    bool cancel = false;
    // No early exit after a cancel, because the remaining listeners still need their progress
    // report.
    for (ICallback* listener : Listeners(partition))
        if (listener && listener->OnCommandProgress(partition, command, info))
            cancel = true;
    return cancel;
}

void CNotifyer::OnCommandCompleted(SCmdInfo const& info)
{
    for (ICallback* listener : Listeners(info.spec.partition))
        if (listener)
            listener->OnCommandCompleted(info);
}

void CNotifyer::OnPartitionState(unsigned partition, EResult result, Protocol::FileTransfer::CPartInfo const& info,
                                 Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                                 bool ownChange)
{
    for (ICallback* listener : Listeners(partition))
        if (listener)
            listener->OnPartitionState(partition, result, info, files, text, ownChange);
}

void CNotifyer::OnFileState(unsigned partition, Protocol::FileTransfer::CFile const& file)
{
    for (ICallback* listener : Listeners(partition))
        if (listener)
            listener->OnFileState(partition, file);
}

ICommand::EResult CNotifyer::RegisterCallback(unsigned partition, ICallback* callback)
{
    if (partition >= kRowCnt || !callback)
        return ICommand::kResult_InputArgument;
    // Duplicates are kept on purpose of the count: registering twice gives two entries and two
    // calls per partition report.
    m_rows[partition].listeners.push_back(callback);
    ++m_rows[partition].registrations;
    return ICommand::kResult_Success;
}

int CNotifyer::GetListenerCnt(unsigned partition) const
{
    return partition < kRowCnt ? m_rows[partition].registrations : 0;
}
}  // namespace Brusk::FileManager
