#pragma once

// Sample streams: the 32-bit signed sample values of one stroke (channels
// interleaved) with the stroke's audio attributes.

#include "External/Brusk/Codec/MemoryBlock.h"

#include <cstdint>

namespace Brusk::Codec
{
// Positions count sample values of the stream, all channels interleaved.
struct SSmpAttributes
{
    int32_t sampleRate = 0;
    int32_t channelCnt = 0;
    int32_t srcBitDepth = 0;
    int32_t secondStart = 0;
    int32_t loopBegin = 0;
    int32_t loopEnd = 0;   // also the end of the stroke's data
    int32_t srcPeakRef = 0;  // signed peak before pre-emphasis, at the source bit depth
    int32_t srcPeakTrue = 0; // signed peak of the values as stored
};

class CSmpStream
{
public:
    virtual ~CSmpStream() = default;

    unsigned GetStart() const { return 0; }
    int GetSecondStart() const { return m_attributes.secondStart; }
    int GetLoopBegin() const { return m_attributes.loopBegin; }
    int GetLoopEnd() const { return m_attributes.loopEnd; }
    int GetEnd() const { return m_attributes.loopEnd; }
    int GetChannelCnt() const { return m_attributes.channelCnt; }
    int GetSrcPeak_Ref() const { return m_attributes.srcPeakRef; }
    int GetSrcPeak_True() const { return m_attributes.srcPeakTrue; }
    int GetSrcBitDepth() const { return m_attributes.srcBitDepth; }
    int GetSampleRate() const { return m_attributes.sampleRate; }
    const SSmpAttributes& GetAttributes() const { return m_attributes; }
    SSmpAttributes& GetAttributes() { return m_attributes; }
    void SetAttributes(const SSmpAttributes& attributes) { m_attributes = attributes; }

    virtual unsigned Tell() const = 0;
    virtual void Seek(unsigned pos) const = 0;
    virtual int32_t& operator[](unsigned i) = 0;
    virtual CSmpStream& operator<<(int value) = 0;
    virtual unsigned GetLength() const = 0;
    virtual void Write(const int* src, unsigned count) = 0;
    virtual void WriteAt(unsigned first, const int* src, unsigned count) = 0;
    virtual unsigned ReadAt(int* dst, unsigned count, unsigned first) const = 0;
    virtual unsigned Read(int* dst, unsigned count) const = 0;

private:
    SSmpAttributes m_attributes;
};

// Values in memory. The stream promises room for kInitialCapacity values from
// the start, but takes memory only as values are written: a decode runs one
// stream per stroke, and hundreds of short strokes must not each hold 2 MiB.
// Values never written (below the capacity, or in a gap left by a write
// further on) read as 0.
class CSmpStreamMemory : public CSmpStream
{
public:
    static constexpr uint64_t kInitialCapacity = 524288;

    CSmpStreamMemory() = default;

    unsigned Tell() const override { return m_tell; }
    void Seek(unsigned pos) const override { m_tell = pos; }
    int32_t& operator[](unsigned i) override;
    CSmpStream& operator<<(int value) override;
    unsigned GetLength() const override { return m_length; }
    void Write(const int* src, unsigned count) override;
    void WriteAt(unsigned first, const int* src, unsigned count) override;
    unsigned ReadAt(int* dst, unsigned count, unsigned first) const override;
    unsigned Read(int* dst, unsigned count) const override;
    // The caller keeps i below the capacity.
    virtual const int32_t& operator[](unsigned i) const { return i < m_length ? Items()[i] : s_kUnwritten; }

    void Grow(uint64_t n);
    // Takes memory for exactly n values when it holds fewer (a writer that
    // knows its length ahead asks for no more than it needs, and writes all
    // of it: the memory is made present at once).
    void Reserve(uint64_t n);
    // Appends count values that the caller fills in through the address
    // returned (valid until the stream next grows), as Write would place them.
    int32_t* Extend(unsigned count);
    // Gives the values' memory back and empties the stream; the attributes stay.
    void Release();
    uint64_t GetCapacity() const { return m_capacity; }
    // The values memory is held for (at least every value written).
    uint64_t GetAllocated() const { return m_allocated; }

private:
    static constexpr uint64_t kFirstAllocation = 4096;
    static const int32_t s_kUnwritten;

    void Allocate(uint64_t n, bool present);
    int32_t* Items() const { return reinterpret_cast<int32_t*>(m_items.Get()); }
    // Makes [first, first + count) part of the stream; values between the
    // old length and first are zeroed. Returns the address of first.
    int32_t* Span(unsigned first, unsigned count);

    CMemoryBlock m_items;
    uint64_t m_capacity = kInitialCapacity;
    uint64_t m_allocated = 0;
    unsigned m_length = 0;
    mutable unsigned m_tell = 0;
};
}  // namespace Brusk::Codec
