#pragma once

// Converts programs on the instrument that still refer to their sounds by
// location into programs with dependency links; the instrument does the
// conversion, one convert step per program.

#include "External/Brusk/FileManager/Feature/Feature.h"

#include <cstdint>
#include <vector>

namespace Brusk::FileManager::Feature
{
class CProgramConvert : public CFeatureBase
{
public:
    enum EPhase : int32_t
    {
        kPhase_Idle = 0,
        kPhase_Synchronizing = 1,
        kPhase_Converting = 2,
        kPhase_Completed = 3,
        kPhase_Cancelled = 4,
    };

    CProgramConvert(ICommandEx& command, IFeature& owner) : CFeatureBase(command, owner) {}

    void OnState(unsigned partition, ICallback::EState state, const wxString& text) override;
    using ICallback::OnState;
    void OnCommandStarted(unsigned partition, ECommand command, const wxString& text) override;
    bool OnCommandProgress(unsigned partition, ECommand command, const SInfo& info) override;
    void OnCommandCompleted(const SCmdInfo& info) override;
    void OnPartitionState(unsigned, EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}

    void OnReady() override;
    void OnBusy() override {}
    void OnClose() override {}
    void OnError(const wxString& text) override { OnError(text, text); }

    // 0 the re-reading of the partitions started, 2 a conversion runs, 3 the
    // list is empty, 4 the re-reading was refused.
    int Convert(const std::vector<uint32_t>& partitions);
    // Queues the convert steps once the partitions have been re-read.
    void Convert();
    void Reset();
    int32_t GetState() const { return m_state; }

private:
    void OnDone(const wxString& text);
    // The end once every queued conversion has completed.
    void Finish();
    void OnError(const wxString& status, const wxString& detail);
    void OnCommandError(const wxString& text);

    int32_t m_state = kPhase_Idle;
    int32_t m_remaining = 0;
    std::vector<SFileSpec> m_converted;
    std::vector<uint32_t> m_partitions;
    // Programs of the partitions whose information the re-read could not
    // get, so that whether they are due is unknown: each fails the conversion.
    wxString m_unread;
};
}  // namespace Brusk::FileManager::Feature
