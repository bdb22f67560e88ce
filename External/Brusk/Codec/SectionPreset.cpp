/*
 * Stores and loads a sample's preset in one of three record layouts chosen from the file's
 * generation and minor version. GetLayout makes that choice for both Write and Read, which keeps
 * them in step. Write puts just the record that the layout asks for, whereas Read fills that
 * record from the stream and converts it into the other two, so that later code can use whichever
 * it needs.
 */
#include "External/Brusk/Codec/SectionPreset.h"

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

namespace SectionPresetDetail
{
// The record that the payload holds. kNone stands for a section without payload.
enum class ELayout
{
    kPreset5,
    kPreset7,
    kNone,
    kPreset9,
};

// Depends on the minor version as well as the generation, unlike GetHdr. Generation 3 changes
// records between minor 11 and 12, and generation 4 has a payload from minor 4 on.
ELayout GetLayout(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1:
    case kFormat_2: return ELayout::kPreset5;
    case kFormat_3: return codec.minor <= 11 ? ELayout::kPreset5 : ELayout::kPreset7;
    case kFormat_4: return codec.minor < 4 ? ELayout::kNone : ELayout::kPreset9;
    default: return ELayout::kNone;
    }
}

// The 3 x 3 blocks are stored column by column.
const unsigned kBlock65[] = {65, 68, 71, 66, 69, 72, 67, 70, 73};
// The second stored byte is therefore P9[89], not P9[87]. Write9 and Read9 walk the same table, so
// each value returns to its own index.
const unsigned kBlock86[] = {86, 89, 92, 87, 90, 93, 88, 91, 94};

// Both ends are included, so a whole record runs from 0 to its count minus 1. A value of -1 is
// stored as 255 and reads back as 255.
void PutBytes(RUzuStream& stream, const int32_t* values, unsigned first, unsigned last)
{
    for (unsigned i = first; i <= last; ++i)
        stream.PutU8(unsigned(values[i]));
}

void GetBytes(const RUzuStream& stream, int32_t* values, unsigned first, unsigned last)
{
    for (unsigned i = first; i <= last; ++i)
        values[i] = int32_t(stream.GetU8());
}

// Writes 91 bytes and then an extension of 14. P9[22], P9[83] and P9[85] are not stored; flag1 and
// flag2 stand on either side of P9[84].
void Write9(RUzuStream& stream, const SPreset9& p9)
{
    const int32_t* v = p9.value;
    stream.PutU8(unsigned(v[21]));
    stream.PutU8(unsigned(v[23]));
    PutBytes(stream, v, 24, 27);
    PutBytes(stream, v, 28, 64);
    // Full 32-bit values, so this block keeps signs and large numbers that a byte would cut.
    for (unsigned i : kBlock65)
        stream.PutS32(v[i]);
    PutBytes(stream, v, 74, 82);
    stream.PutU8(p9.flag1 ? 1 : 0);
    stream.PutU8(unsigned(v[84]));
    stream.PutU8(p9.flag2 ? 1 : 0);
    // The extension version; Read9 takes the rest only when it is not zero.
    stream.PutU32(1);
    stream.PutU8(p9.flag3 ? 1 : 0);
    for (unsigned i : kBlock86)
        stream.PutU8(unsigned(v[i]));
}

void Read9(const RUzuStream& stream, CScopedSectionReader& reader, SPreset9& p9)
{
    int32_t* v = p9.value;
    v[21] = int32_t(stream.GetU8());
    v[23] = int32_t(stream.GetU8());
    GetBytes(stream, v, 24, 27);
    GetBytes(stream, v, 28, 64);
    for (unsigned i : kBlock65)
        v[i] = stream.GetS32();
    GetBytes(stream, v, 74, 82);
    p9.flag1 = stream.GetU8() != 0;
    v[84] = int32_t(stream.GetU8());
    p9.flag2 = stream.GetU8() != 0;
    // Without the extension, flag3 and the last block keep what the preset held before.
    if (reader.ReadExtensionVersion() != 0)
    {
        p9.flag3 = stream.GetU8() == 1;
        for (unsigned i : kBlock86)
            v[i] = int32_t(stream.GetU8());
    }
}
}  // namespace SectionPresetDetail

const SSectionHeader& CSectionPreset::GetHdr(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return kSecPreset_f1;
    case kFormat_2: return kSecPreset_f2;
    case kFormat_4: return kSecPreset_f4_beta10;
    default: return kSecPreset_f3;
    }
}

// Reads from the current position without seeking, so the stream must already stand at the record.
void CSectionPreset::S_ReadPreset7(const RUzuStream& stream, SPreset7& preset)
{
    SectionPresetDetail::GetBytes(stream, preset.value, 0, SPreset7::kCnt - 1);
}

void CSectionPreset::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    using SectionPresetDetail::ELayout;
    static const SPreset kDefault;
    // A sample without a preset is written with the values of a default-constructed one.
    const SPreset& preset = GetA().HasPreset() ? *GetA().GetPreset() : kDefault;
    CScopedSectionWriter writer(codec, metric, GetHdr(codec), *stream);
    if (codec.format < kFormat_1 || codec.format > kFormat_4)
        return;
    switch (SectionPresetDetail::GetLayout(codec))
    {
    case ELayout::kPreset5: SectionPresetDetail::PutBytes(*stream, preset.preset5.value, 0, SPreset5::kCnt - 1); break;
    case ELayout::kPreset7: SectionPresetDetail::PutBytes(*stream, preset.preset7.value, 0, SPreset7::kCnt - 1); break;
    case ELayout::kPreset9: SectionPresetDetail::Write9(*stream, preset.preset9); break;
    case ELayout::kNone: break;
    }
}

int CSectionPreset::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    using SectionPresetDetail::ELayout;
    CSectionIterator it(codec.format, stream);
    // Only the exact version that GetHdr names is accepted. On failure no preset is added and
    // m_readFormat stays as it was.
    const int result = SeekVersion(it, kTagPreset, GetHdr(codec).version);
    if (result != kSection_Ok)
        return result;
    CScopedSectionReader reader(metric, stream, it.GetSize());
    SPreset* preset = GetA().AddPreset();
    m_readFormat = codec.format;
    switch (SectionPresetDetail::GetLayout(codec))
    {
    case ELayout::kPreset5:
        SectionPresetDetail::GetBytes(stream, preset->preset5.value, 0, SPreset5::kCnt - 1);
        Convert(preset->preset5, preset->preset7);
        Convert(preset->preset5, preset->preset9);
        break;
    case ELayout::kPreset7:
        S_ReadPreset7(stream, preset->preset7);
        Convert(preset->preset7, preset->preset9);
        Convert(preset->preset7, preset->preset5);
        break;
    case ELayout::kPreset9:
        SectionPresetDetail::Read9(stream, reader, preset->preset9);
        // The order matters: the version-5 record is derived from the version-7 record, which must
        // be filled first.
        Convert(preset->preset9, preset->preset7);
        Convert(preset->preset7, preset->preset5);
        break;
    case ELayout::kNone: break;
    }
    return kSection_Ok;
}
}  // namespace Brusk::Codec::TQ1
