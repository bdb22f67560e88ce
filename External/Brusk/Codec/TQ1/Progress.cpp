/*
 * Collects the figures of an encode run in atomics and turns them into percentages for a summary.
 * A batch of block statistics is first reduced to one minimum, one maximum and two local
 * histograms, and only then merged into the shared figures. The getters load each figure by
 * itself, so a reader during a run can see values from slightly different moments. The summary is
 * built through those getters, with both histograms passed through the same share calculation.
 */
#include "External/Brusk/Codec/TQ1/Progress.h"

#include <algorithm>

namespace Brusk::Codec
{
void CProgress::ResetFigures()
{
    m_consumed.store(0);
    m_produced.store(0);
    // A minimum has to start high, so that the first block counted lowers it. Until then
    // GetCodingDensity returns this start value unchanged.
    m_minDensity.store(kNoMinDensity);
    m_maxDensity.store(0.0);
    for (auto& count : m_bitWidth)
        count.store(0);
    for (auto& count : m_fltOrder)
        count.store(0);
}

void CProgress::Reset() { ResetFigures(); }

void CProgress::SetProducedBytes(int n) { m_produced.store(n); }

void CProgress::AddProducedBytes(int n) { m_produced.fetch_add(n); }

void CProgress::AddConsumedBytes(int n) { m_consumed.fetch_add(n); }

int CProgress::GetProducedBytes() const { return m_produced.load(); }

int CProgress::GetConsumedBytes() const { return m_consumed.load(); }

double CProgress::GetCompression() const
{
    // Loaded once, so that the test for zero and the division see the same value while other
    // threads add to it. 250 bytes produced from 1000 consumed give 25.0.
    const int32_t consumed = m_consumed.load();
    return consumed == 0 ? 0.0 : m_produced.load() * 100.0 / consumed;
}

void CProgress::GetCodingDensity(double* min, double* max) const
{
    *min = m_minDensity.load();
    *max = m_maxDensity.load();
}

void CProgress::GetHistFltOrder(unsigned* count, unsigned* values) const
{
    *count = kFltOrderCnt;
    for (unsigned i = 0; i < kFltOrderCnt; ++i)
        values[i] = m_fltOrder[i].load();
}

void CProgress::GetHistBitWidth(unsigned* count, unsigned* values) const
{
    *count = kBitWidthCnt;
    for (unsigned i = 0; i < kBitWidthCnt; ++i)
        values[i] = m_bitWidth[i].load();
}

void CProgress::AddBlockStats(const SBlockStats& stats) { AddBlockStats(&stats, 1); }

void CProgress::AddBlockStats(const SBlockStats* stats, size_t n)
{
    double lo = kNoMinDensity;
    double hi = 0;
    uint32_t widths[kBitWidthCnt] = {};
    uint32_t orders[kFltOrderCnt] = {};
    for (size_t i = 0; i < n; ++i)
    {
        lo = std::min(lo, stats[i].density);
        hi = std::max(hi, stats[i].density);
        // Width w is counted in slot w - 1, so width 5 goes to slot 4. A width outside 1 to 15
        // still moves the density range but enters no slot.
        if (stats[i].width >= 1 && stats[i].width <= int(kBitWidthCnt))
            ++widths[stats[i].width - 1];
        if (stats[i].order >= 0 && stats[i].order < int(kFltOrderCnt))
            ++orders[stats[i].order];
    }
    // A figure another thread moved meanwhile is read again and compared anew.
    for (double seen = m_minDensity.load(); lo < seen && !m_minDensity.compare_exchange_weak(seen, lo);)
    {
    }
    // A failed exchange loads the current value into seen, so the loop ends once this thread has
    // stored hi or another has stored at least as much.
    for (double seen = m_maxDensity.load(); hi > seen && !m_maxDensity.compare_exchange_weak(seen, hi);)
    {
    }
    for (unsigned i = 0; i < kBitWidthCnt; ++i)
        if (widths[i])
            m_bitWidth[i].fetch_add(widths[i]);
    for (unsigned i = 0; i < kFltOrderCnt; ++i)
        if (orders[i])
            m_fltOrder[i].fetch_add(orders[i]);
}

void CProgress::Log(const std::string& text)
{
    // The flag is const from construction on, so it can be read before any lock is taken.
    if (!m_logLocked)
    {
        OnLog(text);
        return;
    }
    std::lock_guard<Brusk::Thread::CBriefLock> guard(m_logLock);
    OnLog(text);
}

namespace Util
{
namespace ProgressDetail
{
void Shares(unsigned count, const unsigned* values, uint32_t* outCount, double* out)
{
    *outCount = count;
    // The output arrays hold 16 entries, so no more shares than that are written, while outCount
    // receives the count as given.
    const unsigned n = std::min(count, 16u);
    double total = 0;
    for (unsigned i = 0; i < n; ++i)
        total += values[i];
    // Counts of 1 and 3 give shares of 25 and 75. A total of zero gives zeros instead of a
    // division by zero.
    for (unsigned i = 0; i < n; ++i)
        out[i] = total > 0 ? values[i] * 100.0 / total : 0.0;
}
}  // namespace ProgressDetail

void GetDetails(const CProgress* sink, SDetails* details)
{
    *details = SDetails{};
    // The record was cleared before this test, so a null sink leaves zeros and no values of an
    // earlier use.
    if (!sink)
        return;
    details->consumedBytes = uint32_t(sink->GetConsumedBytes());
    details->producedBytes = uint32_t(sink->GetProducedBytes());
    details->compression = sink->GetCompression();
    sink->GetCodingDensity(&details->minDensity, &details->maxDensity);
    unsigned count = 0;
    // One array serves both histograms: it has room for the 8 orders and for the 15 widths that
    // overwrite them.
    unsigned values[16] = {};
    sink->GetHistFltOrder(&count, values);
    ProgressDetail::Shares(count, values, &details->fltOrderCnt, details->fltOrder);
    sink->GetHistBitWidth(&count, values);
    ProgressDetail::Shares(count, values, &details->bitWidthCnt, details->bitWidth);
}
}  // namespace Util
}  // namespace Brusk::Codec
