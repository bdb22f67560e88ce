#pragma once

// Key zones of generation-1 and generation-2 files. Their map section gives
// per stroke only the zone's upper key (and mode), and the root key arrives
// with the stroke section of the same key; this collector gathers the pieces
// while the sections are read and turns them into complete zones at the end.
//
// There is one instance per process, so one such file is decoded or encoded
// at a time. The decoder hands it the root keys of all strokes before the
// stroke threads start (CStrokeSectionIndex::SetRootKeys); the stroke reads
// on those threads do not touch it.

#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/Codec.h"

#include <unordered_map>
#include <vector>

namespace Brusk::Codec::TQ1
{
class CDecodeLegacy
{
public:
    struct SZoneTemp
    {
        SMapAttributes::SZoneParams zone;
        unsigned key = 0;  // ties the zone to its stroke
    };

    // Creates the instance, or empties the zone list of the existing one
    // (its descriptor and allocation mode stay).
    static CDecodeLegacy* S_Create(const SCodec& codec);
    static bool S_IsCreated() { return s_pSelf != nullptr; }
    static CDecodeLegacy* S_Get() { return s_pSelf; }
    static void S_Dispose();

    void Reset()
    {
        m_zones.clear();
        m_firstByKey.clear();
    }

    void SetAllocMode(Pellix::TavloSmp::EAllocatorMode mode) { m_allocMode = mode; }
    Pellix::TavloSmp::EAllocatorMode GetAllocMode() const { return m_allocMode; }
    // 1 when the allocation mode is 1 or 2, else 0.
    Pellix::TavloSmp::EZoneMode GetZoneMode() const;

    // The allocation mode a map implies: the mode of its first zone whose mode is not 2.
    static Pellix::TavloSmp::EAllocatorMode GetAllocMode(const SMapAttributes& map);
    static Pellix::TavloSmp::EAllocatorMode GetAllocMode(Pellix::TavloSmp::EZoneMode mode);

    void Add(unsigned key, int noteExtendHi, Pellix::TavloSmp::EZoneMode mode);
    void Add(unsigned key, int noteExtendLo, int noteExtendHi, Pellix::TavloSmp::EZoneMode mode);
    void Add(unsigned key, int noteExtendHi);

    // Sets the root key of the first collected zone with that key.
    void SetRootKey(unsigned key, int rootKey);

    // The zone of a stroke by its index in the stroke list; past the end a default zone.
    static const SMapAttributes::SZoneParams& GetZone(const SMapAttributes& map, int strokeIndex);

    // The upper key + 1 of the collected zone with the greatest root key below key; 1 when none.
    int Resolve_GetNoteExtendLo(int key) const;
    // Completes the lower keys and appends the zones to the map, one stroke each.
    void Resolve(CAttributes* attributes);

    const std::vector<SZoneTemp>& GetZones() const { return m_zones; }
    const SCodec& GetCodec() const { return m_codec; }

    static CDecodeLegacy* s_pSelf;

private:
    explicit CDecodeLegacy(const SCodec& codec) : m_codec(codec) {}

    SCodec m_codec;
    std::vector<SZoneTemp> m_zones;
    // The index of the first collected zone of every key.
    std::unordered_map<unsigned, size_t> m_firstByKey;
    Pellix::TavloSmp::EAllocatorMode m_allocMode{};
};

void DecodeLegacy_Resolve(CAttributes* attributes);
void DecodeLegacy_Dispose();
}  // namespace Brusk::Codec::TQ1
