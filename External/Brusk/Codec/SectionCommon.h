#pragma once

// The "hdr" section, second in every file: editor version and build,
// transcoding origin, revision, three names and the flags byte. Generations
// 1 and 2 keep less of this; their names and revision come partly from the
// source file name.
//
//   generations 3, 4 (109 bytes): u8 transcode app, u16 transcode build,
//       u24 editor build, u24 revision, u8 flags, 3 x 33-byte name
//   generation 2 (111 bytes): u24 editor version, u24 editor build,
//       u24 revision, u8 flags, u16 0, 3 x 33-byte name
//   generation 1 (18 bytes): u24 editor version, u24 editor build, u24 0,
//       u8 legacy zone allocation mode, u16 0, u24 0, u24 0

#include "External/Brusk/Codec/Section.h"

#include <string>

namespace Brusk::Codec::TQ1
{
class CSectionCommon : public CSectionGBase
{
public:
    static constexpr unsigned kNameFieldSize = 33;

    // Read direction: keeps a copy of the decoder's source file name.
    CSectionCommon(const SDecodeAttributes& decode, CAttributes* attributes)
        : CSectionGBase(attributes), m_sourceFileName(decode.sourceFileName)
    {
    }
    explicit CSectionCommon(const CAttributes& attributes) : CSectionGBase(attributes) {}

    static const SSectionHeader& GetHdr(const SCodec& codec);
    int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const override;

    // A 33-byte field: up to 32 ASCII characters (others become "_"), then zeros.
    static void S_WriteNameStr(RUzuStream& stream, const std::string& name);
    // At most 32 characters; the field's last byte is skipped.
    static std::string S_ReadNameStr(const RUzuStream& stream);

private:
    std::string m_sourceFileName;
};
}  // namespace Brusk::Codec::TQ1
