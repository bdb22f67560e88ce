#include "External/Brusk/Codec/DecodeLegacy.h"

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
    delete s_pSelf;
    s_pSelf = nullptr;
}

EZoneMode CDecodeLegacy::GetZoneMode() const { return EZoneMode((m_allocMode == 1 || m_allocMode == 2) ? 1 : 0); }

EAllocatorMode CDecodeLegacy::GetAllocMode(const SMapAttributes& map)
{
    for (const auto& zone : map.GetZoneList())
        if (zone.GetZoneMode() != 2)
            return GetAllocMode(zone.GetZoneMode());
    return EAllocatorMode(0);
}

EAllocatorMode CDecodeLegacy::GetAllocMode(EZoneMode mode) { return EAllocatorMode(mode == 1 ? 1 : 0); }

void CDecodeLegacy::Add(unsigned key, int noteExtendHi, EZoneMode mode) { Add(key, 0, noteExtendHi, mode); }

void CDecodeLegacy::Add(unsigned key, int noteExtendLo, int noteExtendHi, EZoneMode mode)
{
    SZoneTemp temp;
    temp.zone.SetNoteExtend_Lo(noteExtendLo);
    temp.zone.SetNoteExtend_Hi(noteExtendHi);
    temp.zone.SetZoneMode(mode);
    temp.key = key;
    m_zones.push_back(temp);
}

void CDecodeLegacy::Add(unsigned key, int noteExtendHi) { Add(key, 0, noteExtendHi, GetZoneMode()); }

void CDecodeLegacy::SetRootKey(unsigned key, int rootKey)
{
    for (auto& temp : m_zones)
        if (temp.key == key)
        {
            temp.zone.SetRootKey(unsigned(rootKey));
            return;
        }
}

const SMapAttributes::SZoneParams& CDecodeLegacy::GetZone(const SMapAttributes& map, int strokeIndex)
{
    static const SMapAttributes::SZoneParams kDefault;
    if (strokeIndex < 0)
        return kDefault;
    unsigned total = 0;
    for (const auto& zone : map.GetZoneList())
    {
        total += zone.GetStrokeCnt();
        if (total > unsigned(strokeIndex))
            return zone;
    }
    return kDefault;
}

int CDecodeLegacy::Resolve_GetNoteExtendLo(int key) const
{
    const SZoneTemp* below = nullptr;
    for (const auto& temp : m_zones)
    {
        const int root = int(temp.zone.GetRootKey());
        // A zone whose root key never arrived (0) is never taken.
        if (root != 0 && root < key && (!below || root > int(below->zone.GetRootKey())))
            below = &temp;
    }
    return below ? below->zone.GetNoteExtend_Hi() + 1 : 1;
}

void CDecodeLegacy::Resolve(CAttributes* attributes)
{
    for (auto& temp : m_zones)
        if (temp.zone.GetNoteExtend_Lo() == 0)
            temp.zone.SetNoteExtend_Lo(Resolve_GetNoteExtendLo(int(temp.zone.GetRootKey())));
    SMapAttributes& map = attributes->GetMap();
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
