#pragma once

// One progress bar over a feature's steps of very different lengths: each
// step (stage) owns a slice of the bar in proportion to its weight.

#include <cstdint>

namespace Brusk::FileManager::Feature
{
class CProgCalc
{
public:
    enum EWeight : uint32_t
    {
        kWeightSmall = 2,
        kWeightMedium = 10,
        kWeightLarge = 100,  // a transfer with the instrument
    };

    static constexpr uint32_t s_kMaxStages = 128;

    CProgCalc() { Reset(); }

    void Reset();
    // Ignored once the table is full.
    void AddStage(EWeight weight);
    void IncStage() { ++m_stage; }
    void CalculateWeights();
    // The total percentage for the current stage at stagePercent. The shares
    // are computed by the first call after a reset; stages added later count
    // only after the next reset.
    double GetTotalProgress(double stagePercent);

private:
    uint32_t m_stageCnt;
    uint32_t m_stage;
    uint32_t m_weights[s_kMaxStages];
    double m_starts[s_kMaxStages];
    double m_shares[s_kMaxStages];
    bool m_computed;
};
}  // namespace Brusk::FileManager::Feature
