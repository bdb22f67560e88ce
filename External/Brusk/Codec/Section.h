#pragma once

// Framing of the sample section stream shared by every section and every
// generation: tagged, length-prefixed, big-endian sections, each padded to
// the word size (`align`) of the target processor. Positions are absolute
// stream positions; the first section always stands at position 0.
//
//   generations 1, 2: 24-bit tag, 16-bit version, 32-bit size (9 bytes)
//   generations 3, 4: 32-bit tag, 32-bit version, 32-bit size (12 bytes)
//
// The size counts the bytes after the header up to and including the
// section's padding. Readers never trust it further than the stream: the
// iterator stops where a size would lead at or past the end.

#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/UzuStream.h"
#include "instrument-protocol/TavloSmp/SectionHeader.h"

#include <cstdint>

namespace Brusk::Codec::TQ1
{
using Pellix::TavloSmp::SSectionHeader;

// Results of every section reader.
enum ESectionResult : int
{
    kSection_Ok = 0,
    kSection_WrongFormat = 1,   // the generation is not one the section handles
    kSection_WrongVersion = 2,  // found, but its version is not accepted
    kSection_Absent = 3,        // no section with the tag
    kSection_WrongSize = 4,     // the size, or a length inside the section, is not the expected one
    kSection_NoStrokeId = 5,    // stroke sections exist but none carries the requested id
};

// Header length in bytes of a generation: 9, 12, or 0 for an unknown generation.
unsigned GetSectionHeaderSize(Pellix::TavloSmp::EFormat format);
// The value of count (at most 4) big-endian bytes.
uint32_t GetBigEndian(const uint8_t* bytes, unsigned count);

// True for the generations that carry a "meta" section (3 and 4).
bool IsDecodeMetaDataEnabled(const SCodec& codec);

// Walks the section headers from the start of the stream. Construction
// rewinds to position 0 and reads the first header; each lookup uses a new
// iterator.
class CSectionIterator
{
public:
    CSectionIterator(Pellix::TavloSmp::EFormat format, const RUzuStream& stream);

    // Moves to the next header; false (nothing changed) when the current
    // section's size leads at or past the end of the stream.
    bool Next();
    bool IsAtEnd() const;
    // Next until the tag matches; never matches the first section.
    bool Seek(uint32_t tag);

    uint32_t GetTag() const { return m_header.tag; }
    uint32_t GetVersion() const { return m_header.version; }
    uint32_t GetSize() const { return m_header.size; }
    const SSectionHeader& GetHeader() const { return m_header; }
    // Absolute position of the current section's body.
    uint64_t GetBodyStart() const { return m_bodyStart; }
    uint64_t Tell() const { return m_stream.Tell(); }
    const RUzuStream& GetStream() const { return m_stream; }
    Pellix::TavloSmp::EFormat GetFormat() const { return m_format; }

    // Generation-1 map sections of version 8 declare 3 bytes per stroke too
    // many; this corrects the current size.
    void FixOldMapBug();
    // Reads one header at the current position in the generation's widths.
    SSectionHeader Read_() const;

private:
    const RUzuStream& m_stream;
    Pellix::TavloSmp::EFormat m_format;
    SSectionHeader m_header;
    uint64_t m_bodyStart = 0;
    uint64_t m_startPos;
    uint64_t m_streamSize;
};

// Writes a section header on construction and closes the section on
// destruction: pads to `align` and back-patches the size, also when the body
// writing ends by an exception.
class CScopedSectionWriter
{
public:
    CScopedSectionWriter(const SCodec& codec, const SMetric& metric, const SSectionHeader& header, RUzuStream& stream);
    ~CScopedSectionWriter();
    CScopedSectionWriter(const CScopedSectionWriter&) = delete;
    CScopedSectionWriter& operator=(const CScopedSectionWriter&) = delete;

    void WriteHeader();
    // Zero bytes up to the next multiple of `align`; returns how many.
    unsigned WritePadAlign();
    uint64_t GetBodyStart() const { return m_bodyStart; }

private:
    const SMetric& m_metric;
    SCodec m_codec;
    SSectionHeader m_header;
    RUzuStream& m_stream;
    uint64_t m_bodyStart = 0;
};

// Lives for one section body; its destruction skips the padding.
class CScopedSectionReader
{
public:
    CScopedSectionReader(const SMetric& metric, const RUzuStream& stream, uint64_t size);
    ~CScopedSectionReader() { ReadPadAlign(); }
    CScopedSectionReader(const CScopedSectionReader&) = delete;
    CScopedSectionReader& operator=(const CScopedSectionReader&) = delete;

    // Skips to the next multiple of `align` from the current position.
    void ReadPadAlign();
    // Bytes of the body after the current position that the stream holds
    // (0 before the body or past it).
    uint64_t BytesLeft() const;
    // A 32-bit extension version when at least 5 bytes remain, else 0 without reading.
    uint32_t ReadExtensionVersion();

private:
    const SMetric& m_metric;
    const RUzuStream& m_stream;
    uint64_t m_size;
    uint64_t m_bodyStart;
};

// Static lookup helpers; each starts with Next and returns an ESectionResult.
class CSectionBase
{
public:
    static int SeekVersionRange(CSectionIterator& it, uint32_t tag, uint32_t minVersion, uint32_t maxVersion, uint32_t size);
    // Stores the found version on success only.
    static int SeekVersionRange(CSectionIterator& it, uint32_t tag, uint32_t minVersion, uint32_t maxVersion, uint32_t size, uint32_t* version);
    static int SeekVersion(CSectionIterator& it, uint32_t tag, uint32_t version);
    static int Seek(CSectionIterator& it, const SSectionHeader& header);

protected:
    ~CSectionBase() = default;
};

// Base of the sections that read into and write from the attributes.
class CSectionGBase : public CSectionBase
{
public:
    // The section body of this codec's generation.
    virtual int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) = 0;
    virtual void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const = 0;

    bool IsWrStream() const { return m_isWrite; }
    bool IsRdStream() const { return !m_isWrite; }
    const CAttributes& GetA() const { return *m_pConst; }
    CAttributes& GetA() { return *m_pA; }

protected:
    explicit CSectionGBase(const CAttributes& attributes) : m_pConst(&attributes), m_isWrite(true) {}
    explicit CSectionGBase(CAttributes* attributes) : m_pA(attributes), m_pConst(attributes), m_isWrite(false) {}
    ~CSectionGBase() = default;

private:
    CAttributes* m_pA = nullptr;
    const CAttributes* m_pConst;
    bool m_isWrite;
};

// The first section of a stream: "TQS" (generations 1, 2; empty body) or
// "TSMP" (3, 4; u16 metric id, u16 minor version).
class CSectionTSMP : public CSectionGBase
{
public:
    explicit CSectionTSMP(const CAttributes& attributes) : CSectionGBase(attributes) {}
    explicit CSectionTSMP(CAttributes* attributes) : CSectionGBase(attributes) {}

    static const SSectionHeader& GetHdr(const SCodec& codec);
    int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream) override;
    void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const override;
};
}  // namespace Brusk::Codec::TQ1
