/*
 * Stores and loads three small sections of a sample file: its category, an embedded program and a
 * closing meta record. A write opens a scoped section writer, which puts the header, then fills
 * the body in the layout of the codec's generation; leaving the function pads the section and
 * patches its size. Where a section is expected, the read searches the stream from its start with
 * a new iterator, so it does not depend on where an earlier read stopped. The attribute part is
 * added only after that lookup succeeds, so an absent section leaves the attributes as they were.
 */
#include "External/Brusk/Codec/SectionCategory.h"

#include <algorithm>
#include <cstring>

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

namespace SectionCategoryDetail
{
void WriteText(RUzuStream& stream, const std::string& text)
{
    // The length byte and the byte count below use the same cut value, so an overlong text loses
    // its end but the reader still finds the next field.
    const size_t n = std::min<size_t>(text.size(), SCategoryAttributes::kMaxTextLen);
    stream.PutU8(unsigned(n));
    stream.PutBytes(reinterpret_cast<const uint8_t*>(text.data()), n);
}

std::string ReadText(const RUzuStream& stream)
{
    // The limit of WriteText is not applied here: the stored length byte alone decides, and 0
    // gives an empty string.
    const unsigned n = stream.GetU8();
    std::string text(n, '\0');
    stream.GetBytes(reinterpret_cast<uint8_t*>(text.data()), n);
    return text;
}
}  // namespace SectionCategoryDetail

// ---- category

const SSectionHeader& CSectionCategory::GetHdr(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return kSecCategory_f1;
    case kFormat_2: return kSecCategory_f2;
    default: return kSecCategory_f3;
    }
}

void CSectionCategory::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    // Stands in when the attributes have no category, so the section is still written, with
    // default values.
    static const SCategoryAttributes kDefault;
    const SCategoryAttributes& category = GetA().HasCategory() ? *GetA().GetCategory() : kDefault;
    CScopedSectionWriter writer(codec, metric, GetHdr(codec), *stream);
    if (codec.format == kFormat_3 || codec.format == kFormat_4)
    {
        stream->PutU8(category.mainCategory);
        stream->PutU8(category.subCategory);
        stream->PutU16(0);
        stream->PutU32(0);
    }
    else if (codec.format == kFormat_2)
    {
        stream->PutU8(ConvertCategoryMain7to5(category.mainCategory));
        // The sub category is converted from the original main category, not from the value just
        // written, because both arguments must be in the same numbering.
        stream->PutU8(ConvertCategorySub7to5(category.mainCategory, category.subCategory));
        stream->PutU8(category.extra1);
        stream->PutU8(category.extra2);
        stream->PutU8(category.extra3);
        SectionCategoryDetail::WriteText(*stream, category.text1);
        SectionCategoryDetail::WriteText(*stream, category.text2);
    }
}

int CSectionCategory::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    // Returns before an iterator is built, so the stream is not touched and the result cannot be
    // kSection_Absent.
    if (codec.format == kFormat_1)
    {
        SCategoryAttributes* category = GetA().AddCategory();
        category->mainCategory = kMainCat_Misc;
        category->subCategory = 0;
        return kSection_Ok;
    }
    CSectionIterator it(codec.format, stream);
    const int result = SeekVersion(it, kTagCategory, GetHdr(codec).version);
    if (result != kSection_Ok)
        return result;
    CScopedSectionReader reader(metric, stream, it.GetSize());
    SCategoryAttributes* category = GetA().AddCategory();
    if (codec.format == kFormat_3 || codec.format == kFormat_4)
    {
        // Only two of the eight body bytes are taken. The zeros after them can stay unread, since
        // the next section lookup rewinds the stream.
        category->mainCategory = EMainCat(stream.GetU8());
        category->subCategory = uint8_t(stream.GetU8());
    }
    else if (codec.format == kFormat_2)
    {
        // Kept in the older numbering as stored.
        category->mainCategory = EMainCat(stream.GetU8());
        category->subCategory = uint8_t(stream.GetU8());
        category->extra1 = uint8_t(stream.GetU8());
        category->extra2 = uint8_t(stream.GetU8());
        category->extra3 = stream.GetU8();
        category->text1 = SectionCategoryDetail::ReadText(stream);
        category->text2 = SectionCategoryDetail::ReadText(stream);
    }
    return kSection_Ok;
}

// ---- program

void CSectionProgram::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    // Generations 3 and 4 get no section, and Read reports success for them without a lookup, so a
    // caller may run both methods for either generation.
    if (codec.format != kFormat_1 && codec.format != kFormat_2)
        return;
    static const SProgramAttributes kDefault;
    const SProgramAttributes& program = GetA().HasProgram() ? *GetA().GetProgram() : kDefault;
    CScopedSectionWriter writer(codec, metric, GetHdr(codec), *stream);
    // The fixed part is 33 name bytes plus seven 24-bit numbers, 54 bytes in all; a binary of 100
    // bytes makes a body of 154 before padding. Read must take the fields in this same order.
    stream->PutBytes(reinterpret_cast<const uint8_t*>(program.name), sizeof program.name);
    stream->PutU24(program.type);
    stream->PutU24(unsigned(program.date));
    stream->PutU24(unsigned(program.sourceLocation[0]));
    stream->PutU24(unsigned(program.sourceLocation[1]));
    stream->PutU24(unsigned(program.category));
    stream->PutU24(unsigned(program.binaryVersion));
    stream->PutU24(unsigned(program.binary.size()));
    stream->PutBytes(program.binary.data(), program.binary.size());
}

int CSectionProgram::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    if (codec.format == kFormat_3 || codec.format == kFormat_4)
        return kSection_Ok;
    if (codec.format != kFormat_1 && codec.format != kFormat_2)
        return kSection_WrongFormat;
    CSectionIterator it(codec.format, stream);
    const int result = SeekVersion(it, kTagProgram, GetHdr(codec).version);
    if (result != kSection_Ok)
        return result;
    CScopedSectionReader reader(metric, stream, it.GetSize());
    SProgramAttributes* program = GetA().AddProgram();
    stream.GetBytes(reinterpret_cast<uint8_t*>(program->name), sizeof program->name);
    // The stored name may fill the whole field without a zero, so the last byte is forced to
    // terminate it.
    program->name[SProgramAttributes::kNameLen] = '\0';
    program->SetType(stream.GetU24());
    program->SetDate(int(stream.GetU24()));
    // Read in its own statement because C++ does not fix the order in which function arguments are
    // evaluated; two reads inside one call could swap the locations.
    const int a = int(stream.GetU24());
    program->SetSourceLocation(a, int(stream.GetU24()));
    program->SetCategory(int(stream.GetU24()));
    program->SetBinaryVersion(int(stream.GetU24()));
    // Checked before the buffer is allocated. BytesLeft counts from here and includes the padding:
    // with a section size of 60 and 54 bytes consumed, a length of 6 passes and 7 gives
    // kSection_WrongSize. The program part stays added in that case, with the fields above set but
    // no binary taken from the stream.
    const uint32_t length = stream.GetU24();
    // The binary must fit the limit and the section that carries it.
    if (length > kMaxBinarySize || length > reader.BytesLeft())
    {
        reader.ReadPadAlign();
        return kSection_WrongSize;
    }
    std::vector<uint8_t> binary(length);
    stream.GetBytes(binary.data(), length);
    program->SetBinary(binary.data(), binary.size());
    return kSection_Ok;
}

// ---- meta

void CSectionMeta::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    // Must be taken before the writer puts its header: it is the number of bytes in front of this
    // section.
    const uint64_t start = stream->Tell();
    CScopedSectionWriter writer(codec, metric, GetHdr(codec), *stream);
    if (const SMetaAttributes* meta = GetA().GetMeta())
    {
        stream->PutU16(meta->metricId);
        stream->PutU32(meta->dataSize);
        stream->PutU32(meta->fillerSize);
        // Summed in 64 bits so that two large 32-bit values cannot wrap. With data size 1000,
        // filler size 24 and a start of 900, 124 zeros are written; with a start of 1024 or more,
        // none.
        const uint64_t keep = uint64_t(meta->dataSize) + meta->fillerSize;
        if (keep > start)
            stream->PutZeros(keep - start);
    }
    else
    {
        stream->PutU16(metric.metric);
        // Without a meta part, everything in front of this section counts as data and no filler is
        // declared.
        stream->PutU32(uint32_t(start));
        stream->PutU32(0);
    }
}

int CSectionMeta::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    CSectionIterator it(codec.format, stream);
    const int result = Seek(it, GetHdr(codec));
    if (result != kSection_Ok)
        return result;
    // Filled locally first, so a rejected section adds no meta part to the attributes.
    SMetaAttributes values;
    values.metricId = stream.GetU16();
    values.dataSize = stream.GetU32();
    values.fillerSize = stream.GetU32();
    // A file written with these values is at least this long; larger values
    // would make a re-encoded file carry filler the source never had, so the
    // meta part is not kept.
    if (uint64_t(values.dataSize) + values.fillerSize > stream.GetSize())
        return kSection_WrongSize;
    *GetA().AddMeta() = values;
    return kSection_Ok;
}
}  // namespace Brusk::Codec::TQ1
