#pragma once

// The "sty" section: the sample's preset in the record version that the
// file's generation and minor version call for.
//
//   generations 1, 2, and 3 up to minor 11: 9 bytes, the version-5 record
//   generation 3 from minor 12: 24 bytes, the version-7 record
//   generation 4 below minor 4: no payload
//   generation 4 from minor 4: bytes P9[21], P9[23], P9[24..27], 37 bytes
//       P9[28..64], 9 x s32 (the 3 x 3 block P9[65..73] column by column),
//       9 bytes P9[74..82], flag 1, P9[84], flag 2, then the extension:
//       u32 marker 1, flag 3, 9 bytes P9[86..94] column by column
//
// A byte holds the low 8 bits of a value.

#include "External/Brusk/Codec/Section.h"

namespace Brusk::Codec::TQ1
{
class CSectionPreset : public CSectionGBase
{
public:
    explicit CSectionPreset(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionPreset(CAttributes* attributes) : CSectionGBase(attributes) {}

    static const SSectionHeader& GetHdr(const SCodec& codec);
    // Adds a preset to the attributes. The record of the file's version
    // keeps the values as read; the other two are derived from it.
    int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const override;

    // The generation of the file whose preset was read (0 when none was).
    Pellix::TavloSmp::EFormat GetConvertedFromFormat() const { return m_readFormat; }

    static void S_ReadPreset7(const RUzuStream& stream, Pellix::TavloSmp::SPreset7& preset);

private:
    Pellix::TavloSmp::EFormat m_readFormat = Pellix::TavloSmp::kFormat_None;
};
}  // namespace Brusk::Codec::TQ1
