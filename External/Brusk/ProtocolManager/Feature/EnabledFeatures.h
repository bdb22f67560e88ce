#pragma once

// Which user-level features exist: one bit each; the bit's position is the
// feature's slot in the feature handler.

#include <cstdint>

namespace Brusk::ProtocolManager
{
enum EFeatureSpec : uint32_t
{
    eFeature_None = 1,  // slot 0 never holds a feature
    eFeature_Backup = 2,
    eFeature_Bundle = 4,
    eFeature_Replace = 8,
    eFeature_Export = 16,
    eFeature_ProgramConvert = 32,
    eFeature_Bank = 64,
};

// The set of enabled features (the application enables all six).
class CFeatureSpec
{
public:
    static constexpr uint32_t s_kAll = eFeature_Backup | eFeature_Bundle | eFeature_Replace | eFeature_Export |
                                       eFeature_ProgramConvert | eFeature_Bank;

    explicit CFeatureSpec(uint32_t mask = s_kAll) : m_mask(mask) {}
    uint32_t Get() const { return m_mask; }

private:
    uint32_t m_mask;
};
}  // namespace Brusk::ProtocolManager
