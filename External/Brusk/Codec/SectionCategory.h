#pragma once

// The small optional sections: "cat" (the sample category, generations 2 to
// 4), "par" (a program embedded in a generation-1 file) and "meta" (closes
// every generation-3 and -4 file).
//
//   "cat" v7 (generations 3, 4): u8 main, u8 sub, u8 0, u8 0, u32 0
//   "cat" v5 (generation 2): u8 main, u8 sub (older numbering), u8, u8,
//       u8 (low byte of a 32-bit field), u8 L1, L1 bytes, u8 L2, L2 bytes
//   "par" v9: 33-byte name, u24 type, date, location a, location b,
//       category, binary version, binary length L, L bytes
//   "meta" v1: u16 metric id, u32 data size, u32 filler size, filler zeros

#include "External/Brusk/Codec/Section.h"

namespace Brusk::Codec::TQ1
{
class CSectionCategory : public CSectionGBase
{
public:
    explicit CSectionCategory(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionCategory(CAttributes* attributes) : CSectionGBase(attributes) {}

    static const SSectionHeader& GetHdr(const SCodec& codec);
    // Generation 1 has no section and always reads as main category 14, sub 0.
    int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const override;
};

class CSectionProgram : public CSectionGBase
{
public:
    // The largest embedded program binary a file may announce.
    static constexpr uint32_t kMaxBinarySize = 0x100000;

    explicit CSectionProgram(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionProgram(CAttributes* attributes) : CSectionGBase(attributes) {}

    static const SSectionHeader& GetHdr(const SCodec&) { return Pellix::TavloSmp::kSecProgram_f1; }
    int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const override;
};

class CSectionMeta : public CSectionGBase
{
public:
    explicit CSectionMeta(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionMeta(CAttributes* attributes) : CSectionGBase(attributes) {}

    static const SSectionHeader& GetHdr(const SCodec&) { return Pellix::TavloSmp::kSecMeta_f3; }
    // A data size plus filler size beyond the stream's own size gives 4.
    int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) override;
    // With a meta part, zero filler keeps the file at least data size + filler size long.
    void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const override;
};
}  // namespace Brusk::Codec::TQ1
