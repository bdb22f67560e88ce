#pragma once

// The statistics sink of one encode run: bytes consumed and produced, the
// range of coding densities, histograms of block widths and predictor
// orders, and the quit flag the encoder polls. One sink serves every stroke
// thread of a run. Its figures are atomic, so no update waits for another:
// a thread that sleeps on a lock can take milliseconds to be woken on a
// busy or virtual machine, longer than the update it waited for.

#include "External/Brusk/Thread/BriefLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace Brusk::Codec
{
class CProgress
{
public:
    static constexpr unsigned kBitWidthCnt = 15;
    static constexpr unsigned kFltOrderCnt = 8;

    // What the encoder reports for every block it plans.
    struct SBlockStats
    {
        double density = 0;  // samples per coded word, header word included
        int32_t order = 0;
        int32_t width = 0;
    };

    CProgress() { ResetFigures(); }
    virtual ~CProgress() = default;
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    virtual void OnProgress(double) {}
    virtual void OnLog(const std::string&) {}

    // Everything but the quit flag back to its initial value.
    void Reset();
    void Quit() { m_quit.store(true); }
    bool IsQuit() const { return m_quit.load(); }

    void SetProducedBytes(int n);
    void AddProducedBytes(int n);
    void AddConsumedBytes(int n);
    int GetProducedBytes() const;
    int GetConsumedBytes() const;
    // Produced x 100 / consumed, 0 while nothing was consumed.
    double GetCompression() const;
    void GetCodingDensity(double* min, double* max) const;
    void GetHistFltOrder(unsigned* count, unsigned* values) const;
    void GetHistBitWidth(unsigned* count, unsigned* values) const;
    void AddBlockStats(const SBlockStats& stats);
    // The same for n blocks, counted first and then added at once, so that
    // stroke threads reporting whole segments touch the shared figures once.
    void AddBlockStats(const SBlockStats* stats, size_t n);

    // Logs under a lock of its own, so lines of stroke threads do not mix
    // and statistics never wait for a line to be handed on.
    void Log(const std::string& text);

protected:
    // For a sink whose OnLog keeps the lines of several threads apart by
    // itself: lines reach it without the lock, so that what it does with a
    // line before its own hand-over runs on every stroke thread at once.
    struct SLogsApart
    {
    };
    explicit CProgress(SLogsApart) : m_logLocked(false) { ResetFigures(); }

private:
    // The lowest density while no block is counted.
    static constexpr double kNoMinDensity = 4294967295.0;

    void ResetFigures();

    Brusk::Thread::CBriefLock m_logLock;
    const bool m_logLocked = true;
    std::atomic<int32_t> m_consumed{0};
    std::atomic<int32_t> m_produced{0};
    std::atomic<double> m_minDensity{0};
    std::atomic<double> m_maxDensity{0};
    std::atomic<uint32_t> m_bitWidth[kBitWidthCnt] = {};
    std::atomic<uint32_t> m_fltOrder[kFltOrderCnt] = {};
    // Polled by every stroke thread all the time: apart from what the updates write.
    alignas(64) std::atomic<bool> m_quit{false};
};

namespace Util
{
// The summary of one encoded file; all zero means no statistics.
struct SDetails
{
    uint32_t consumedBytes = 0;
    uint32_t producedBytes = 0;
    double compression = 0;
    double minDensity = 0;
    double maxDensity = 0;
    uint32_t fltOrderCnt = 0;
    double fltOrder[16] = {};
    uint32_t bitWidthCnt = 0;
    double bitWidth[16] = {};
};

// Fills the summary from a sink; a missing sink gives an all-zero record.
// Shares are percent of the counted blocks; with no block counted every
// share is 0.
void GetDetails(const CProgress* sink, SDetails* details);
}  // namespace Util
}  // namespace Brusk::Codec
