#pragma once

// The "map" section: how the strokes lie over the keyboard. Levels are
// stored as u24 DSP levels and detunes as s24 DSP detunes (see DSP.h).
//
// Generations 1, 2 (versions 8, 9, 10): u24 global level, s24 global detune,
// 9 reserved bytes, 128 x (u24 level, s24 detune), u24 stroke count N, then
// N stroke entries: u24 id, u24 level, s24 detune, u8 upper key of its zone,
// u16 strength; generation 2 adds u8 zone mode and u16 0. The zones are
// rebuilt by the legacy zone collector (DecodeLegacy.h).
//
// Generations 3, 4 (versions 12 to 21, V): u24 global level, s24 global
// detune, 128 note records (u24 level, s24 detune; V >= 21 also u8 unison 0,
// unison 1, random 0, random 1), V >= 21 the unison and random block (31
// bytes: u8 mode, u8 top key, u16 detune max 1..3, u16 same detune min, u8
// pan max 1..3, u8 voices 1..3 and same, u24 gain 1..3 and same, u8 random
// mode, u8 random with sustain pedal), u8
// zone count, the zones, and for V >= 21 a u32 extension version (1) with
// u8 unison block mode. A zone: u8 root key, u8 upper key, u8 lower key
// (V >= 13), u8 zone mode, u8 playback (V >= 13 read, V >= 14 written),
// u8 one-shot (V >= 14), u16 stroke count K, K x (u32 id, u16 strength,
// V >= 14 u8 lowest and u8 highest velocity).

#include "External/Brusk/Codec/Section.h"

namespace Brusk::Codec::TQ1
{
class CSectionMap : public CSectionGBase
{
public:
    explicit CSectionMap(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionMap(CAttributes* attributes) : CSectionGBase(attributes) {}

    static const SSectionHeader& GetHdr(const SCodec& codec);
    int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) override;
    // Counts beyond the widths of the format (255 zones, 65535 strokes per
    // zone, 16777215 strokes in generations 1 and 2) throw
    // CSmpEncode::kException_InvalidMap before anything is written; every
    // count written matches the entries that follow it.
    void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const override;
};
}  // namespace Brusk::Codec::TQ1
