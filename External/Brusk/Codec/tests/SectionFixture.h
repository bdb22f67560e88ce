#pragma once

// Hand-built section streams for the section tests: big-endian bytes laid
// out field by field from the format, independent of the section writers.

#include "External/Brusk/Codec/Section.h"
#include "External/Brusk/Codec/UzuStream.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace SectionFixture
{
using Bytes = std::vector<uint8_t>;
using namespace Pellix::TavloSmp;

inline Brusk::Codec::SCodec Codec(EFormat format, int minor = 0, ESubFormat sub = kSubFormat_Normal, EMetric metric = kMetric_Sharc)
{
    if (format == kFormat_1 || format == kFormat_2)
        metric = kMetric_Freescale;
    return {format, sub, metric, minor};
}

inline void Put(Bytes& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutAll(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

inline void Pad(Bytes& out, unsigned align)
{
    while (out.size() % align)
        out.push_back(0);
}

// One header in the widths of the generation.
inline void PutHeader(Bytes& out, EFormat format, uint32_t tag, uint32_t version, uint32_t size)
{
    if (format == kFormat_1 || format == kFormat_2)
    {
        Put(out, tag, 3);
        Put(out, version, 2);
    }
    else
    {
        Put(out, tag, 4);
        Put(out, version, 4);
    }
    Put(out, size, 4);
}

// The first section of a generation, padded.
inline Bytes FirstSection(EFormat format, unsigned metricId = 2, unsigned minor = 0, unsigned align = 4)
{
    Bytes out;
    switch (format)
    {
    case kFormat_1: PutHeader(out, format, kTagTQS, 8, 0); break;
    case kFormat_2: PutHeader(out, format, kTagTQS, 11, 0); break;
    case kFormat_3: PutHeader(out, format, kTagTSMP, 30, 4); break;
    default: PutHeader(out, format, kTagTSMP, 40, 4); break;
    }
    if (format == kFormat_3 || format == kFormat_4)
    {
        Put(out, metricId, 2);
        Put(out, minor, 2);
    }
    // Generations 1 and 2 use the 3-byte word of their processor.
    Pad(out, align);
    return out;
}

// Appends a section: header, body, padding; the size counts body and padding.
inline void AddSection(Bytes& out, EFormat format, uint32_t tag, uint32_t version, const Bytes& body, unsigned align)
{
    Bytes padded = body;
    const size_t headerSize = (format == kFormat_1 || format == kFormat_2) ? 9 : 12;
    while ((out.size() + headerSize + padded.size()) % align)
        padded.push_back(0);
    PutHeader(out, format, tag, version, uint32_t(padded.size()));
    out.insert(out.end(), padded.begin(), padded.end());
}

inline void Load(Brusk::Codec::RUzuStreamMemory& stream, const Bytes& bytes) { stream.AssignCopy(bytes.data(), bytes.size()); }

inline Bytes Content(const Brusk::Codec::RUzuStreamMemory& stream)
{
    const uint64_t size = stream.GetSize();
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + size);
}

// The body of the first section with the tag, as the bytes say.
inline Bytes BodyOf(const Bytes& bytes, EFormat format, uint32_t tag)
{
    Brusk::Codec::RUzuStreamMemory stream;
    Load(stream, bytes);
    Brusk::Codec::TQ1::CSectionIterator it(format, stream);
    if (!it.Seek(tag))
        return {};
    const uint64_t start = it.GetBodyStart();
    return Bytes(bytes.begin() + long(start), bytes.begin() + long(std::min<uint64_t>(start + it.GetSize(), bytes.size())));
}
}  // namespace SectionFixture
