/*
 * Converts the common file information, such as editor build, revision and names, between the
 * attributes and the "hdr" section. Both directions switch on the generation and must keep the
 * same field order and widths, since the body carries no field markers. For generations 1 and 2
 * the read also creates the legacy decoder state, and it may turn to the source file name for what
 * the section does not hold. Names pass through fixed 33-byte ASCII fields, so a long or non-ASCII
 * name does not come back unchanged.
 */
#include "External/Brusk/Codec/SectionCommon.h"

#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/SmpName.h"

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

namespace SectionCommonDetail
{
// Placeholder and kNoValue are preset before the split and mark the parts it did not fill. A name
// part that really reads like the placeholder is therefore treated as missing.
const char kPlaceholder[] = "XXXXXXXX";
constexpr unsigned kNoValue = 0xFFFFFFFF;

// Names and revision of generation-1 and -2 files from their file name;
// only the parts the name scheme reached are taken over.
bool S_ParseFileName(const SCodec& codec, const std::string& fileName, SCommonAttributes* common)
{
    if (codec.format != kFormat_1 && codec.format != kFormat_2)
        return false;
    std::string parts[3] = {kPlaceholder, kPlaceholder, kPlaceholder};
    unsigned major = kNoValue;
    unsigned minor = kNoValue;
    // When the name does not follow the scheme, the function leaves here and common is unchanged.
    if (!Util::SmpName_Split(fileName, parts[0], parts[1], parts[2], major, minor))
        return false;
    std::string* names[3] = {&common->name1, &common->name2, &common->name3};
    for (int i = 0; i < 3; ++i)
        if (parts[i] != kPlaceholder)
            *names[i] = parts[i];
    // The minor number of the file name serves as the revision.
    if (minor != kNoValue)
        common->SetRevision(minor);
    return true;
}

// UTF-8 text to ASCII, one "_" for each character without an ASCII form.
std::string ToAscii(const std::string& text)
{
    std::string ascii;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass
        // the ASCII test below. For the bytes C3 A9, the lead byte C3 gives "_" and A9 adds
        // nothing because the byte before it is not ASCII, so the character becomes a single "_".
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            ascii += char(c);
        else if ((c & 0xC0) != 0x80 || i == 0)
            ascii += '_';
        else if ((static_cast<unsigned char>(text[i - 1]) & 0x80) == 0)
            ascii += '_';  // a stray continuation byte after plain ASCII
    }
    return ascii;
}
}  // namespace SectionCommonDetail

const SSectionHeader& CSectionCommon::GetHdr(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return kSecCommon_f1;
    case kFormat_2: return kSecCommon_f2;
    case kFormat_4: return kSecCommon_f4;
    default: return kSecCommon_f3;
    }
}

void CSectionCommon::S_WriteNameStr(RUzuStream& stream, const std::string& name)
{
    // Converted before the cut, so the limit of 32 counts characters and cannot split a multi-byte
    // one.
    const std::string ascii = SectionCommonDetail::ToAscii(name);
    const size_t n = std::min<size_t>(ascii.size(), kNameFieldSize - 1);
    stream.PutBytes(reinterpret_cast<const uint8_t*>(ascii.data()), n);
    // At most 32 characters were written, so at least one zero follows; a name of 4 characters
    // gets 29.
    stream.PutZeros(kNameFieldSize - n);
}

std::string CSectionCommon::S_ReadNameStr(const RUzuStream& stream)
{
    // The buffer starts as zeros and its last byte is not read into, so the string is terminated
    // even if all 32 characters are used. The extra GetU8 consumes byte 33 and leaves the stream
    // at the next field.
    char buffer[kNameFieldSize] = {};
    stream.GetBytes(reinterpret_cast<uint8_t*>(buffer), kNameFieldSize - 1);
    stream.GetU8();
    return std::string(buffer);
}

void CSectionCommon::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    const SCommonAttributes& common = GetA().GetCommon();
    CScopedSectionWriter writer(codec, metric, GetHdr(codec), *stream);
    switch (codec.format)
    {
    case kFormat_3:
    case kFormat_4:
        stream->PutU8(unsigned(common.GetTranscodeApp()));
        stream->PutU16(unsigned(common.GetTranscodeBuild()));
        stream->PutU24(unsigned(common.GetEditorBuild()));
        stream->PutU24(common.GetRevision());
        stream->PutU8(common.GetFlags());
        S_WriteNameStr(*stream, common.GetName1());
        S_WriteNameStr(*stream, common.GetName2());
        S_WriteNameStr(*stream, common.GetName3());
        break;
    case kFormat_2:
        stream->PutU24(unsigned(common.GetEditorVersion()));
        stream->PutU24(unsigned(common.GetEditorBuild()));
        stream->PutU24(common.GetRevision());
        stream->PutU8(common.GetFlags());
        stream->PutU16(0);
        S_WriteNameStr(*stream, common.GetName1());
        S_WriteNameStr(*stream, common.GetName2());
        S_WriteNameStr(*stream, common.GetName3());
        break;
    case kFormat_1:
        stream->PutU24(unsigned(common.GetEditorVersion()));
        stream->PutU24(unsigned(common.GetEditorBuild()));
        // This layout has no room for revision, flags or names: zeros are written instead, and the
        // next byte holds the allocation mode derived from the map.
        stream->PutU24(0);
        stream->PutU8(CDecodeLegacy::GetAllocMode(GetA().GetMap()));
        stream->PutU16(0);
        stream->PutU24(0);
        stream->PutU24(0);
        break;
    default: break;
    }
}

int CSectionCommon::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    CSectionIterator it(codec.format, stream);
    const int result = SeekVersion(it, kTagCommon, GetHdr(codec).version);
    if (result != kSection_Ok)
        return result;
    CScopedSectionReader reader(metric, stream, it.GetSize());
    SCommonAttributes& common = GetA().AddCommon();
    // Has to run before the switch, because the generation 1 case stores its allocation mode in
    // the object that S_Get returns.
    if (codec.format == kFormat_1 || codec.format == kFormat_2)
        CDecodeLegacy::S_Create(codec);

    switch (codec.format)
    {
    case kFormat_3:
    case kFormat_4:
    {
        common.transcodeApp = int(stream.GetU8());
        common.transcodeBuild = int(stream.GetU16());
        common.editorBuild = int(stream.GetU24());
        common.SetRevision(stream.GetU24());
        common.SetFlags(stream.GetU8());
        common.name1 = S_ReadNameStr(stream);
        common.name2 = S_ReadNameStr(stream);
        common.name3 = S_ReadNameStr(stream);
        break;
    }
    case kFormat_2:
    {
        // Version and build are read in separate statements, since the evaluation order of
        // function arguments is not fixed and the two could be swapped.
        const int version = int(stream.GetU24());
        common.SetEditorVersion(version, int(stream.GetU24()));
        common.SetRevision(stream.GetU24());
        common.SetFlags(stream.GetU8());
        stream.Skip(2);
        common.name1 = S_ReadNameStr(stream);
        common.name2 = S_ReadNameStr(stream);
        common.name3 = S_ReadNameStr(stream);
        if (common.GetRevision() == 0)
        {
            // A stored revision of 0 counts as not set, so the file name is tried. Parsing into a
            // separate object keeps the three names just read from the section; only the revision
            // is taken over.
            SCommonAttributes parsed;
            if (SectionCommonDetail::S_ParseFileName(codec, m_sourceFileName, &parsed) && parsed.GetRevision() != common.GetRevision())
                common.SetRevision(parsed.GetRevision());
        }
        break;
    }
    case kFormat_1:
    {
        const int version = int(stream.GetU24());
        common.SetEditorVersion(version, int(stream.GetU24()));
        stream.Skip(3);
        const EAllocatorMode mode = EAllocatorMode(stream.GetU8());
        if (CDecodeLegacy* legacy = CDecodeLegacy::S_Get())
            legacy->SetAllocMode(mode);
        // Passes the u16 and the two u24 zeros, 8 bytes, that end the 18-byte body.
        stream.Skip(2 + 3 + 3);
        // The result is not needed: if the file name does not fit the scheme, names and revision
        // keep the values they had.
        SectionCommonDetail::S_ParseFileName(codec, m_sourceFileName, &common);
        common.UseEmbeddedName(false);
        break;
    }
    default: break;
    }
    return kSection_Ok;
}
}  // namespace Brusk::Codec::TQ1
