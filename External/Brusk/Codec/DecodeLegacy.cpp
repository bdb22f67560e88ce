/*
 * Gathers zones in one process-wide instance and completes them once the sections are read.
 * S_Create makes or empties the instance, Add appends zones, SetRootKey fills in roots through a
 * key index, and Resolve derives the open lower keys from neighbouring roots before appending to
 * the map. No lock guards this state, so calls must not overlap.
 */
#include "External/Brusk/Codec/DecodeLegacy.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

CDecodeLegacy* CDecodeLegacy::s_pSelf = nullptr;

CDecodeLegacy* CDecodeLegacy::S_Create(const SCodec& codec)
{
    if (s_pSelf)
        s_pSelf->Reset();
    else
        s_pSelf = new CDecodeLegacy(codec);
    return s_pSelf;
}

void CDecodeLegacy::S_Dispose()
{
    // Clearing the pointer lets the next S_Create build a new instance with its own descriptor; a
    // repeated call deletes null, which does nothing.
    delete s_pSelf;
    s_pSelf = nullptr;
}

EZoneMode CDecodeLegacy::GetZoneMode() const { return EZoneMode((m_allocMode == 1 || m_allocMode == 2) ? 1 : 0); }

// A map that is empty or holds just mode 2 zones gives 0.
EAllocatorMode CDecodeLegacy::GetAllocMode(const SMapAttributes& map)
{
    for (const auto& zone : map.GetZoneList())
        if (zone.GetZoneMode() != 2)
            return GetAllocMode(zone.GetZoneMode());
    return EAllocatorMode(0);
}

EAllocatorMode CDecodeLegacy::GetAllocMode(EZoneMode mode) { return EAllocatorMode(mode == 1 ? 1 : 0); }

void CDecodeLegacy::Add(unsigned key, int noteExtendHi, EZoneMode mode) { Add(key, 0, noteExtendHi, mode); }

// A lower key of 0 means still open: Resolve replaces it, and keeps any other value.
void CDecodeLegacy::Add(unsigned key, int noteExtendLo, int noteExtendHi, EZoneMode mode)
{
    SZoneTemp temp;
    temp.zone.SetNoteExtend_Lo(noteExtendLo);
    temp.zone.SetNoteExtend_Hi(noteExtendHi);
    temp.zone.SetZoneMode(mode);
    temp.key = key;
    // The size before push_back is the new zone's index. For a duplicate key emplace changes
    // nothing, so the index stays on the first zone.
    m_firstByKey.emplace(key, m_zones.size());
    m_zones.push_back(temp);
}

void CDecodeLegacy::Add(unsigned key, int noteExtendHi) { Add(key, 0, noteExtendHi, GetZoneMode()); }

void CDecodeLegacy::SetRootKey(unsigned key, int rootKey)
{
    const auto found = m_firstByKey.find(key);
    if (found != m_firstByKey.end())
        m_zones[found->second].zone.SetRootKey(unsigned(rootKey));
}

const SMapAttributes::SZoneParams& CDecodeLegacy::GetZone(const SMapAttributes& map, int strokeIndex)
{
    static const SMapAttributes::SZoneParams kDefault;
    if (strokeIndex < 0)
        return kDefault;
    unsigned total = 0;
    for (const auto& zone : map.GetZoneList())
    {
        // Running total of strokes: with counts 2 and 3, index 2 passes the first zone (2 is not
        // above 2) and stops at the second (5).
        total += zone.GetStrokeCnt();
        if (total > unsigned(strokeIndex))
            return zone;
    }
    return kDefault;
}

namespace DecodeLegacyDetail
{
// Per root key (ascending) the upper key + 1 of the first collected zone with
// that root; zones whose root key never arrived (0) are left out. One table
// answers every lower-key question of a file.
std::vector<std::pair<int, int>> LowerKeyTable(const std::vector<CDecodeLegacy::SZoneTemp>& zones)
{
    std::vector<std::pair<int, int>> table;
    table.reserve(zones.size());
    for (const auto& temp : zones)
        if (const int root = int(temp.zone.GetRootKey()); root != 0)
            table.emplace_back(root, temp.zone.GetNoteExtend_Hi() + 1);
    // The sort must be stable: equal roots stay in collection order, so unique keeps the zone
    // collected first.
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    table.erase(std::unique(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                table.end());
    return table;
}

int LowerKeyBelow(const std::vector<std::pair<int, int>>& table, int key)
{
    // Finds the first root not below key; the entry before it is the nearest lower root. With
    // roots 40 (upper 45) and 50, key 50 gives 46 and key 40 gives 1.
    const auto above = std::lower_bound(table.begin(), table.end(), key, [](const auto& entry, int k) { return entry.first < k; });
    return above == table.begin() ? 1 : std::prev(above)->second;
}
}  // namespace DecodeLegacyDetail

int CDecodeLegacy::Resolve_GetNoteExtendLo(int key) const
{
    return DecodeLegacyDetail::LowerKeyBelow(DecodeLegacyDetail::LowerKeyTable(m_zones), key);
}

void CDecodeLegacy::Resolve(CAttributes* attributes)
{
    // Lower keys do not enter the table, so it stays valid while they are set.
    const auto table = DecodeLegacyDetail::LowerKeyTable(m_zones);
    for (auto& temp : m_zones)
        if (temp.zone.GetNoteExtend_Lo() == 0)
            temp.zone.SetNoteExtend_Lo(DecodeLegacyDetail::LowerKeyBelow(table, int(temp.zone.GetRootKey())));
    SMapAttributes& map = attributes->GetMap();
    // The collected zones stay in place, so a second call would append them to the map again.
    for (const auto& temp : m_zones)
    {
        SMapAttributes::SZoneParams zone(temp.zone.GetRootKey());
        zone.SetNoteExtend_Hi(temp.zone.GetNoteExtend_Hi());
        zone.SetNoteExtend_Lo(temp.zone.GetNoteExtend_Lo());
        zone.SetZoneMode(temp.zone.GetZoneMode());
        zone.strokeCnt = 1;
        map.AddZone(zone);
    }
}

void DecodeLegacy_Resolve(CAttributes* attributes)
{
    if (CDecodeLegacy::s_pSelf)
        CDecodeLegacy::s_pSelf->Resolve(attributes);
}

void DecodeLegacy_Dispose() { CDecodeLegacy::S_Dispose(); }
}  // namespace Brusk::Codec::TQ1
