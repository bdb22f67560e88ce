// Gathers the instrument's change reports for a short time, drops those
// already covered, and offers the whole pending list to its owner at once.
#pragma once

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/timer.h>

#include <bitset>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Brusk::ProtocolManager
{
struct SInvalidate
{
    // A whole partition: bank and location stay unset.
    explicit SInvalidate(uint32_t partition) : wholePartition(true), spec(partition) {}
    explicit SInvalidate(const Pellix::Protocol::FileTransfer::SFileSpec& file) : wholePartition(false), spec(file) {}

    bool wholePartition;
    Pellix::Protocol::FileTransfer::SFileSpec spec;
};

class IInvalidate
{
public:
    // True: the owner took the list and called Reset. False: offer it later.
    virtual bool Invalidate_OnSend(const std::vector<SInvalidate>& pending) = 0;
    virtual ~IInvalidate() = default;
};

class CInvalidate : public wxTimer
{
public:
    static constexpr unsigned kCollectMs = 50;
    static constexpr unsigned kRetryMs = 500;
    // The partition number that stands for every registered partition.
    static constexpr uint32_t kEveryPartition = 33;

    explicit CInvalidate(IInvalidate& owner);
    ~CInvalidate() override;

    void Enqueue(uint32_t partition);
    void Enqueue(const Pellix::Protocol::FileTransfer::SFileSpec& file);
    bool IsEnqueued(uint32_t partition) const;
    // File items only.
    bool IsEnqueued(const Pellix::Protocol::FileTransfer::SFileSpec& file) const;
    bool IsPending() const { return !m_pending.empty(); }
    const std::vector<SInvalidate>& GetPending() const { return m_pending; }

    // Restarts the timer as a one-shot.
    void Delayed(unsigned ms);
    // Offers the list now; false when it is empty or the owner refused.
    bool Send();
    void Notify() override;
    void Reset();

    // Test hook: the collecting and retry delays used instead of the real
    // ones; 0 restores a real one.
    static void S_SetIntervalsForTests(unsigned collectMs, unsigned retryMs);

private:
    IInvalidate& m_owner;
    std::vector<SInvalidate> m_pending;
    // What m_pending holds, so that a long run of reports is taken in
    // without a walk of the list for each.
    std::bitset<kEveryPartition + 1> m_wholePartitions;
    std::unordered_set<Pellix::Protocol::FileTransfer::SFileSpec, Pellix::Protocol::FileTransfer::SFileSpecHash>
        m_files;
};
}  // namespace Brusk::ProtocolManager
