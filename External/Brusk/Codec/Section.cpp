/*
 * Walks, writes and checks the tagged sections a sample stream is made of, in two header layouts
 * chosen by generation. CSectionIterator goes forward from the start of the stream, and the
 * CSectionBase lookups turn its findings into result codes. CScopedSectionWriter puts out a header
 * at once and fills in the real size when it is destroyed. Iterators, writers and readers move the
 * stream they are given, so code that reads a body relies on the position they leave.
 */
#include "External/Brusk/Codec/Section.h"

#include <algorithm>

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

namespace SectionDetail
{
bool IsTQS(EFormat format) { return format == kFormat_1 || format == kFormat_2; }
bool IsTSMP(EFormat format) { return format == kFormat_3 || format == kFormat_4; }

// Body offset of the stroke count in a generation-1 or -2 map section.
constexpr uint64_t kOldMapCountOffset = 783;
// The 783 bytes before the stroke count plus the 3 bytes of the count itself.
constexpr uint64_t kOldMapFixedBody = 786;
}  // namespace SectionDetail

// Tag, version and size take 3 + 2 + 4 or 4 + 4 + 4 bytes. Callers take 0 to mean that there are
// no headers to read or patch.
unsigned GetSectionHeaderSize(EFormat format)
{
    if (SectionDetail::IsTQS(format))
        return 9;
    if (SectionDetail::IsTSMP(format))
        return 12;
    return 0;
}

bool IsDecodeMetaDataEnabled(const SCodec& codec) { return SectionDetail::IsTSMP(codec.format); }

// The first byte ends up highest: 00 0B gives 11. With a count above 4 the leading bytes would be
// shifted out.
uint32_t GetBigEndian(const uint8_t* bytes, unsigned count)
{
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// ---- iterator

CSectionIterator::CSectionIterator(EFormat format, const RUzuStream& stream)
    : m_stream(stream), m_format(format), m_startPos(stream.Tell()), m_streamSize(stream.GetSize())
{
    // The walk begins at the start of the stream, wherever the stream stood before.
    m_stream.Seek(0);
    m_header = Read_();
    m_bodyStart = m_stream.Tell();
}

// Both ways of reading leave the stream just behind the header, which callers record as the start
// of the body. For an unknown generation nothing is read and the header keeps its default values.
SSectionHeader CSectionIterator::Read_() const
{
    SSectionHeader header;
    // A header held in memory is read in place: a walk over the sections
    // of a payload then copies no window of the stream for each of them.
    const uint64_t at = m_stream.Tell();
    const unsigned bytes = GetSectionHeaderSize(m_format);
    if (const uint8_t* direct = bytes ? m_stream.GetDirect(at, bytes) : nullptr)
    {
        if (SectionDetail::IsTSMP(m_format))
        {
            header.tag = GetBigEndian(direct, 4);
            header.version = GetBigEndian(direct + 4, 4);
            header.size = GetBigEndian(direct + 8, 4);
        }
        else
        {
            header.tag = GetBigEndian(direct, 3);
            header.version = GetBigEndian(direct + 3, 2);
            header.size = GetBigEndian(direct + 5, 4);
        }
        // Reading in place took no bytes from the stream, so the position is moved by hand.
        m_stream.Seek(at + bytes);
        return header;
    }
    if (SectionDetail::IsTSMP(m_format))
    {
        header.tag = m_stream.GetU32();
        header.version = m_stream.GetU32();
        header.size = m_stream.GetU32();
    }
    else if (SectionDetail::IsTQS(m_format))
    {
        header.tag = m_stream.GetU24();
        header.version = m_stream.GetU16();
        header.size = m_stream.GetU32();
    }
    return header;
}

bool CSectionIterator::Next()
{
    // An unknown generation has no headers to walk.
    if (GetSectionHeaderSize(m_format) == 0)
        return false;
    const uint64_t next = m_bodyStart + m_header.size;
    // On failure the iterator stays on its current section, header and body start unchanged.
    if (next >= m_streamSize)
        return false;
    m_stream.Seek(next);
    m_header = Read_();
    m_bodyStart = m_stream.Tell();
    // Needs the new m_bodyStart, and has to run before the size is used to find the following
    // section.
    FixOldMapBug();
    return true;
}

// The same sum as in Next: a body at 12 with size 4 ends at 16, so a stream of 16 bytes has no
// further section.
bool CSectionIterator::IsAtEnd() const { return m_bodyStart + m_header.size >= m_streamSize; }

// Moves on before it compares, so the current section is not considered and a repeated call finds
// the next one with the same tag. After a failed search the iterator is on the last section it
// reached; going back takes a new iterator.
bool CSectionIterator::Seek(uint32_t tag)
{
    while (Next())
        if (m_header.tag == tag)
            return true;
    return false;
}

// Takes 3 bytes per stroke off the declared size of a version 8 map in generation 1, as Next would
// otherwise land beyond the following header. With 40 strokes the excess is 120: a size of 1000 is
// at least 786 + 120 and becomes 880, while 800 is left alone.
void CSectionIterator::FixOldMapBug()
{
    if (m_format != kFormat_1 || m_header.tag != kTagMap || m_header.version != 8)
        return;
    m_stream.Seek(m_bodyStart + SectionDetail::kOldMapCountOffset);
    const uint64_t excess = 3ull * m_stream.GetU24();
    // Only a section large enough to have carried the excess is corrected;
    // a smaller one is a damaged file, left as its size says.
    if (uint64_t(m_header.size) >= SectionDetail::kOldMapFixedBody + excess)
        m_header.size -= uint32_t(excess);
    // Reading the count moved the stream; callers expect it at the body.
    m_stream.Seek(m_bodyStart);
}

// ---- writer

CScopedSectionWriter::CScopedSectionWriter(const SCodec& codec, const SMetric& metric, const SSectionHeader& header, RUzuStream& stream)
    : m_metric(metric), m_codec(codec), m_header(header), m_stream(stream)
{
    WriteHeader();
}

// The size written here is provisional, since the destructor replaces it.
void CScopedSectionWriter::WriteHeader()
{
    if (SectionDetail::IsTSMP(m_codec.format))
    {
        m_stream.PutU32(m_header.tag);
        m_stream.PutU32(m_header.version);
        m_stream.PutU32(m_header.size);
    }
    else if (SectionDetail::IsTQS(m_codec.format))
    {
        m_stream.PutU24(m_header.tag);
        m_stream.PutU16(m_header.version);
        m_stream.PutU32(m_header.size);
    }
    m_bodyStart = m_stream.Tell();
}

// Pads by position in the stream, not in the body: at 18 with an alignment of 4 it writes 2 zeros.
// The alignment must not be 0.
unsigned CScopedSectionWriter::WritePadAlign()
{
    const uint64_t align = uint64_t(m_metric.align);
    const uint64_t rest = m_stream.Tell() % align;
    if (rest == 0)
        return 0;
    const unsigned pad = unsigned(align - rest);
    m_stream.PutZeros(pad);
    return pad;
}

// Padding comes first, so that the stored size includes it and the next header starts right after
// it. The body must be complete by the time the writer goes out of scope.
CScopedSectionWriter::~CScopedSectionWriter()
{
    WritePadAlign();
    if (GetSectionHeaderSize(m_codec.format) == 0)
        return;
    const uint64_t end = m_stream.Tell();
    // The size is the last 4 bytes of the header in both layouts. A section at 0 with a 12-byte
    // header has its size patched at 8.
    m_stream.Seek(m_bodyStart - 4);
    m_stream.PutU32(uint32_t(end - m_bodyStart));
    // Back to the end, or the next section would overwrite this body.
    m_stream.Seek(end);
}

// ---- reader

CScopedSectionReader::CScopedSectionReader(const SMetric& metric, const RUzuStream& stream, uint64_t size)
    : m_metric(metric), m_stream(stream), m_size(size), m_bodyStart(stream.Tell())
{
}

// Skips what WritePadAlign added. Both count from the start of the stream, so a section must be
// read at the same alignment it was written at.
void CScopedSectionReader::ReadPadAlign()
{
    const uint64_t align = uint64_t(m_metric.align);
    const uint64_t rest = m_stream.Tell() % align;
    if (rest != 0)
        m_stream.Skip(align - rest);
}

uint64_t CScopedSectionReader::BytesLeft() const
{
    // A declared size never reaches past the bytes the stream holds.
    const uint64_t end = std::min(m_bodyStart + m_size, m_stream.GetSize());
    const uint64_t pos = m_stream.Tell();
    // A position outside the body counts as nothing left; the unsigned subtraction below would
    // wrap for one past the end.
    if (pos < m_bodyStart || pos >= end)
        return 0;
    return end - pos;
}

// Asks for the 4 bytes of the version and at least one more. With fewer left it gives 0 and the
// stream does not move.
uint32_t CScopedSectionReader::ReadExtensionVersion() { return BytesLeft() >= 5 ? m_stream.GetU32() : 0; }

// ---- lookups

int CSectionBase::SeekVersionRange(CSectionIterator& it, uint32_t tag, uint32_t minVersion, uint32_t maxVersion, uint32_t size)
{
    return SeekVersionRange(it, tag, minVersion, maxVersion, size, nullptr);
}

// Judges only the first section found with the tag, version before size. *version is written on
// success alone, so on other results the caller's value stands.
int CSectionBase::SeekVersionRange(CSectionIterator& it, uint32_t tag, uint32_t minVersion, uint32_t maxVersion, uint32_t size, uint32_t* version)
{
    if (!it.Seek(tag))
        return kSection_Absent;
    if (it.GetVersion() < minVersion || it.GetVersion() > maxVersion)
        return kSection_WrongVersion;
    if (size != SSectionHeader::kAnySize && size != it.GetSize())
        return kSection_WrongSize;
    if (version)
        *version = it.GetVersion();
    return kSection_Ok;
}

// Leaves the size unchecked, unlike Seek below.
int CSectionBase::SeekVersion(CSectionIterator& it, uint32_t tag, uint32_t version)
{
    if (!it.Seek(tag))
        return kSection_Absent;
    return it.GetVersion() == version ? kSection_Ok : kSection_WrongVersion;
}

int CSectionBase::Seek(CSectionIterator& it, const SSectionHeader& header)
{
    if (!it.Seek(header.tag))
        return kSection_Absent;
    if (it.GetVersion() != header.version)
        return kSection_WrongVersion;
    if (header.size != SSectionHeader::kAnySize && header.size != it.GetSize())
        return kSection_WrongSize;
    return kSection_Ok;
}

// ---- first section

const SSectionHeader& CSectionTSMP::GetHdr(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return kSecTavloSmp_f1;
    case kFormat_2: return kSecTavloSmp_f2;
    case kFormat_4: return kSecTavloSmp_f4_Beta;
    // Takes generation 3 and also values that name no known generation.
    default: return kSecTavloSmp_f3;
    }
}

void CSectionTSMP::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    // The size is filled in when writer is destroyed on return, after the fields below are
    // written.
    CScopedSectionWriter writer(codec, metric, GetHdr(codec), *stream);
    if (SectionDetail::IsTSMP(codec.format))
    {
        stream->PutU16(metric.metric);
        stream->PutU16(unsigned(codec.minor));
    }
}

int CSectionTSMP::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    const SSectionHeader& expected = GetHdr(codec);
    // Reads the header at the start of the stream and leaves the stream at the body, where the
    // metric is read next.
    CSectionIterator it(codec.format, stream);
    if (it.GetTag() != expected.tag)
        return kSection_Absent;
    if (it.GetVersion() != expected.version)
        return kSection_WrongVersion;
    if (SectionDetail::IsTSMP(codec.format))
    {
        // A file for another metric is reported as a wrong version.
        if (stream.GetU16() != unsigned(metric.metric))
            return kSection_WrongVersion;
        // The minor version is read only to step past it.
        stream.GetU16();
    }
    return it.GetSize() == expected.size ? kSection_Ok : kSection_WrongSize;
}
}  // namespace Brusk::Codec::TQ1
