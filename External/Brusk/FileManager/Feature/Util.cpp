/*
 * Maps the percentage of the running stage onto one bar whose slices follow the stages' weights.
 * Stages are added after a reset, the first progress query fixes the start and width of each
 * slice, and IncStage moves on to the next one.
 */
#include "External/Brusk/FileManager/Feature/Util.h"

#include <algorithm>
#include <cstring>

namespace Brusk::FileManager::Feature
{
void CProgCalc::Reset()
{
    m_stageCnt = 0;
    m_stage = 0;
    std::memset(m_weights, 0, sizeof(m_weights));
    std::fill(std::begin(m_starts), std::end(m_starts), 0.0);
    std::fill(std::begin(m_shares), std::end(m_shares), 0.0);
    m_computed = false;
}

void CProgCalc::AddStage(EWeight weight)
{
    if (m_stageCnt < s_kMaxStages)
        m_weights[m_stageCnt++] = weight;
}

void CProgCalc::CalculateWeights()
{
    const uint32_t count = std::min(m_stageCnt, s_kMaxStages);
    if (count == 0)
        return;
    double sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += double(m_weights[i]);
    // Weights 2, 10 and 100 sum to 112, giving shares of about 1.79, 8.93 and 89.29 and starts of
    // 0, 1.79 and 10.71.
    const double factor = 100.0 / sum;
    for (uint32_t i = 0; i < count; ++i)
    {
        m_shares[i] = double(m_weights[i]) * factor;
        m_starts[i] = i == 0 ? 0.0 : m_starts[i - 1] + m_shares[i - 1];
    }
}

double CProgCalc::GetTotalProgress(double stagePercent)
{
    if (!m_computed)
    {
        m_computed = true;
        if (m_stageCnt > 0)
            CalculateWeights();
    }
    // Stages beyond those counted own no slice of the bar.
    if (m_stage >= std::min(m_stageCnt, s_kMaxStages))
        return 0.0;
    return stagePercent / 100.0 * m_shares[m_stage] + m_starts[m_stage];
}
}  // namespace Brusk::FileManager::Feature
