#include "External/Brusk/Codec/TQ1/Progress.h"

#include <algorithm>

namespace Brusk::Codec
{
void CProgress::ResetLocked()
{
    m_consumed = 0;
    m_produced = 0;
    m_minDensity = 4294967295.0;
    m_maxDensity = 0.0;
    std::fill(std::begin(m_bitWidth), std::end(m_bitWidth), 0u);
    std::fill(std::begin(m_fltOrder), std::end(m_fltOrder), 0u);
}

void CProgress::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ResetLocked();
}

void CProgress::SetProducedBytes(int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_produced = n;
}

void CProgress::AddProducedBytes(int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_produced += n;
}

void CProgress::AddConsumedBytes(int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_consumed += n;
}

int CProgress::GetProducedBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_produced;
}

int CProgress::GetConsumedBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_consumed;
}

double CProgress::GetCompression() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_consumed == 0 ? 0.0 : m_produced * 100.0 / m_consumed;
}

void CProgress::GetCodingDensity(double* min, double* max) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    *min = m_minDensity;
    *max = m_maxDensity;
}

void CProgress::GetHistFltOrder(unsigned* count, unsigned* values) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    *count = kFltOrderCnt;
    std::copy(std::begin(m_fltOrder), std::end(m_fltOrder), values);
}

void CProgress::GetHistBitWidth(unsigned* count, unsigned* values) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    *count = kBitWidthCnt;
    std::copy(std::begin(m_bitWidth), std::end(m_bitWidth), values);
}

void CProgress::AddBlockStats(const SBlockStats& stats) { AddBlockStats(&stats, 1); }

void CProgress::AddBlockStats(const SBlockStats* stats, size_t n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < n; ++i)
        AddBlockStatsLocked(stats[i]);
}

void CProgress::AddBlockStatsLocked(const SBlockStats& stats)
{
    m_minDensity = std::min(m_minDensity, stats.density);
    m_maxDensity = std::max(m_maxDensity, stats.density);
    if (stats.width >= 1 && stats.width <= int(kBitWidthCnt))
        ++m_bitWidth[stats.width - 1];
    if (stats.order >= 0 && stats.order < int(kFltOrderCnt))
        ++m_fltOrder[stats.order];
}

void CProgress::Log(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_logLock);
    OnLog(text);
}

namespace Util
{
namespace ProgressDetail
{
void Shares(unsigned count, const unsigned* values, uint32_t* outCount, double* out)
{
    *outCount = count;
    const unsigned n = std::min(count, 16u);
    double total = 0;
    for (unsigned i = 0; i < n; ++i)
        total += values[i];
    for (unsigned i = 0; i < n; ++i)
        out[i] = total > 0 ? values[i] * 100.0 / total : 0.0;
}
}  // namespace ProgressDetail

void GetDetails(const CProgress* sink, SDetails* details)
{
    *details = SDetails{};
    if (!sink)
        return;
    details->consumedBytes = uint32_t(sink->GetConsumedBytes());
    details->producedBytes = uint32_t(sink->GetProducedBytes());
    details->compression = sink->GetCompression();
    sink->GetCodingDensity(&details->minDensity, &details->maxDensity);
    unsigned count = 0;
    unsigned values[16] = {};
    sink->GetHistFltOrder(&count, values);
    ProgressDetail::Shares(count, values, &details->fltOrderCnt, details->fltOrder);
    sink->GetHistBitWidth(&count, values);
    ProgressDetail::Shares(count, values, &details->bitWidthCnt, details->bitWidth);
}
}  // namespace Util
}  // namespace Brusk::Codec
