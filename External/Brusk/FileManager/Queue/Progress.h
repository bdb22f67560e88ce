#pragma once

// The progress of the file manager's transfer queue: percent of the whole
// queue, weighed by blocks where steps move or erase memory (a step that moves
// none, a delete or a move, weighs one block of its partition, so the bar
// moves through a long run of them), and the seconds left from the rates
// measured during the connection.

#include "External/Brusk/FileManager/Command/Callback.h"
#include "External/Brusk/FileManager/Queue/Queue.h"

#include <wx/string.h>

#include <limits>

namespace Brusk::FileManager::Queue
{
// True for the steps weighed by their blocks: downloads, uploads, erase, format.
bool IsBlockEntry(EType type);

// One object per file manager; it observes every queue the engine runs.
class CProgress : public IProgress
{
public:
    static constexpr unsigned kPartitionCnt = 32;

    enum ERate : uint32_t
    {
        kRate_Upload = 0,
        kRate_Download = 1,
        kRate_Erase = 2,
        kRate_Format = 3,
        kRate_None = 4,
    };
    static constexpr unsigned kRateCnt = 4;

    // Selector of GetCnt.
    enum EBlock : uint32_t
    {
        kBlock_Upload = 0,
        kBlock_Download = 1,
        kBlock_Erase = 2,
        kBlock_Format = 3,
        kBlock_Total = 4,
    };

    // The largest finite double: every test for a known rate compares with it.
    static constexpr double kUnknown = std::numeric_limits<double>::max();

    // Rates in KB (1024 bytes) per second, in ERate order; kUnknown where
    // none is known.
    struct SRate
    {
        double rate[kRateCnt] = {kUnknown, kUnknown, kUnknown, kUnknown};
    };


    CProgress();

    void OnCreate() override;
    void OnAdd(CEntry const& entry) override;
    void OnRemove(CEntry const& entry, bool removed) override;

    // A new instrument: block sizes unknown, measured rates forgotten.
    void OnConnect();
    void OnConnect_SetBlockSize(unsigned partition, unsigned bytes);
    void RateCache_Reset();
    // An erase freed more than its step asked for.
    void Hack_DecreaseEraseBlockCnt(unsigned partition, unsigned blocks);

    bool IsBlockBased() const { return m_blockBased; }
    unsigned GetCnt(EBlock block, unsigned partition) const;
    static wxString GetRateName(ERate rate);
    static ERate GetRate(EType type);

    // Stores a known measured rate of the kind and gives all four rates of
    // the partition, filling gaps from the reference ratios.
    void RateCache_Get(ERate kind, unsigned partition, double measured, SRate& out);

    // A running step at value percent of itself, measuring rate (or kUnknown).
    void Get(CEntry const& step, double value, double rate, ICallback::SInfo& info);
    // Between steps: the progress seen from the partition.
    void Get(unsigned partition, ICallback::SInfo& info) const;
    void Get(CEntry const& step, double value, SRate const& rates, ICallback::SInfo& info) const;
    // A running step that moves no blocks, done to the fraction (0 to 1).
    void GetWithin(double fraction, ICallback::SInfo& info) const;

private:
    void Compute(EType type, SFileSpec const& location, unsigned blocks, double value, SRate const& rates,
                 ICallback::SInfo& info) const;
    double BlockSize(unsigned partition) const;

    bool m_blockBased = false;
    unsigned m_blocks[kType_Copy + 1][kPartitionCnt] = {};
    unsigned m_total[kPartitionCnt] = {};
    // Steps without blocks, in all and still waiting, of a queue weighed by blocks.
    unsigned m_steps[kPartitionCnt] = {};
    unsigned m_stepsWaiting[kPartitionCnt] = {};
    double m_reference[kRateCnt] = {};
    double m_cache[kRateCnt][kPartitionCnt] = {};
    unsigned m_blockSize[kPartitionCnt] = {};
    unsigned m_waiting = 0;
    unsigned m_entries = 0;
    unsigned m_highestPartition = 0;
};
}  // namespace Brusk::FileManager::Queue
