#pragma once

// Passes each report of the file manager on to the listeners registered for
// the partition it concerns; state reports reach every listener once.

#include "External/Brusk/FileManager/Command/Command.h"

#include <vector>

namespace Brusk::FileManager
{
// GUI thread only. Listeners are not owned and cannot be removed.
class CNotifyer : public ICallback
{
public:
    static constexpr unsigned kRowCnt = 32;

    void OnState(unsigned partition, EState state, wxString const& text) override;
    // The named partition's listeners get the first state, all others the second.
    void OnState(unsigned partition, EState state, EState othersState, wxString const& text) override;
    void OnCommandStarted(unsigned partition, ECommand command, wxString const& text) override;
    // Every listener is asked; true when at least one asks to cancel.
    bool OnCommandProgress(unsigned partition, ECommand command, SInfo const& info) override;
    void OnCommandCompleted(SCmdInfo const& info) override;
    void OnPartitionState(unsigned partition, EResult result, Protocol::FileTransfer::CPartInfo const& info,
                          Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                          bool ownChange) override;
    void OnFileState(unsigned partition, Protocol::FileTransfer::CFile const& file) override;

    // kResult_InputArgument for a partition of 32 or more or a null listener.
    virtual ICommand::EResult RegisterCallback(unsigned partition, ICallback* callback);
    // Successful registrations for the partition (below 32).
    int GetListenerCnt(unsigned partition) const;

private:
    struct SRow
    {
        std::vector<ICallback*> listeners;
        int registrations = 0;
    };

    // A copy, so a listener may register others while it is called; empty for
    // numbers that name no row.
    std::vector<ICallback*> Listeners(unsigned partition) const;
    template <class F> void ForEachOnce(unsigned first, unsigned last, F&& call) const;

    SRow m_rows[kRowCnt];
};
}  // namespace Brusk::FileManager
