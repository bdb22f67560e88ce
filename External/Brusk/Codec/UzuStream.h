#pragma once

// Big-endian byte streams of the sample section format. Every byte passes
// through a 4096-byte window over an abstract random-access store; the
// stores are a growable memory block, a read-only view of such a block, and
// (elsewhere) an instrument file on disk.
//
// Positions are 64-bit, so position + size arithmetic on values read from a
// file never wraps.

#include "External/Brusk/Codec/MemoryBlock.h"

#include <cstdint>
#include <memory>

namespace Brusk::Codec
{
// The size a doubling block grows to so as to hold n: what it holds (or
// first, when it holds nothing yet), doubled until it is at least n.
uint64_t GetGrownSize(uint64_t held, uint64_t first, uint64_t n);

class RUzuStream
{
public:
    static constexpr unsigned kWindowSize = 4096;

    RUzuStream();
    virtual ~RUzuStream();
    RUzuStream(const RUzuStream&) = delete;
    RUzuStream& operator=(const RUzuStream&) = delete;

    // Total bytes of the store.
    virtual uint64_t GetSize() const = 0;
    // Puts len bytes at absolute position pos of the store.
    virtual void WriteBuffer(const uint8_t* data, int len, uint64_t pos) = 0;
    // Copies at most len bytes from absolute position pos; returns how many it copied.
    virtual int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const = 0;
    // The store's bytes [pos, pos + len) in place, when the store keeps them
    // in one block of memory and holds all of them; null otherwise. Valid
    // while the store is neither written nor grown.
    virtual const uint8_t* GetDirect(uint64_t, uint64_t) const { return nullptr; }

    // Reads past the end of the store give 0 bytes and leave the position moving on.
    uint8_t GetU8() const
    {
        if (m_cursor >= unsigned(m_fill))
            Refill();
        const uint8_t value = m_fill > 0 ? m_window[m_cursor] : 0;
        ++m_cursor;
        return value;
    }
    unsigned GetU16() const;
    unsigned GetU24() const;
    int GetS24() const;
    uint32_t GetU32() const;
    int32_t GetS32() const;
    float GetFloat() const;
    // Reads len bytes; a read past the end fills with zeros.
    void GetBytes(uint8_t* dst, uint64_t len) const;
    // Moves the position forward by len bytes without reading.
    void Skip(uint64_t len) const { Seek(Tell() + len); }

    void PutU8(unsigned v)
    {
        m_window[m_cursor++] = uint8_t(v);
        m_dirty = true;
        if (m_cursor == kWindowSize)
            Flush();
    }
    void PutU16(unsigned v);
    void PutU24(unsigned v);
    void PutU32(uint32_t v);
    void PutS32(int32_t v);
    void PutFloat(float v);
    void PutBytes(const uint8_t* src, uint64_t len);
    void PutZeros(uint64_t len);
    // Appends the whole content of src at the current position; src keeps its position.
    void PutStream(const RUzuStream& src);

    uint64_t Tell() const { return m_base + m_cursor; }
    void Seek(uint64_t pos) const;

protected:
    // Hands the first cursor bytes of a dirty window to the store.
    void FlushDirty() const;
    // Forgets the window (after the store was replaced) and stands at position 0.
    void ResetWindow() const;

private:
    void Flush() const;
    void Refill() const;
    template <typename Fill>
    void PutRun(uint64_t len, Fill fill);

    mutable uint32_t m_cursor = 0;
    mutable uint64_t m_base = 0;
    mutable int32_t m_fill = 0;
    mutable bool m_dirty = false;
    std::unique_ptr<uint8_t[]> m_window;
};

// A growable memory block: its capacity starts at 65536 bytes and doubles
// when it must grow, but memory is taken only as bytes are written, so a
// stream per stroke holds about what the stroke codes to.
class RUzuStreamMemory : public RUzuStream
{
public:
    static constexpr uint64_t kInitialCapacity = 65536;

    RUzuStreamMemory();
    ~RUzuStreamMemory() override;

    uint64_t GetSize() const override;
    void WriteBuffer(const uint8_t* data, int len, uint64_t pos) override;
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override;
    const uint8_t* GetDirect(uint64_t pos, uint64_t len) const override;

    // Takes the block as the stream's content; size and capacity become n.
    void Assign(std::unique_ptr<uint8_t[]> block, uint64_t n);
    void Assign(CMemoryBlock block, uint64_t n);
    // Copies n bytes into a new block that becomes the stream's content.
    void AssignCopy(const uint8_t* data, uint64_t n);
    // The block's address after any dirty window has reached it.
    const uint8_t* GetBuffer() const;
    void Grow(uint64_t n);
    // Takes memory for exactly n bytes when it holds fewer (a writer that
    // knows its length ahead asks for no more than it needs, and writes all
    // of it: the memory is made present at once).
    void Reserve(uint64_t n);

    uint64_t GetCapacity() const { return m_capacity; }
    uint64_t GetAllocated() const { return m_allocated; }

private:
    static constexpr uint64_t kFirstAllocation = 4096;

    void Allocate(uint64_t n, bool present);

    uint64_t m_size = 0;
    uint64_t m_capacity = kInitialCapacity;
    uint64_t m_allocated = 0;
    CMemoryBlock m_data;
};

namespace Util
{
// A read-only view of a memory stream's bytes, one per reading thread. Valid
// while the source block neither changes nor moves.
class RUzuStreamRef : public RUzuStream
{
public:
    explicit RUzuStreamRef(const RUzuStreamMemory& src);

    uint64_t GetSize() const override { return m_size; }
    void WriteBuffer(const uint8_t*, int, uint64_t) override {}
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override;
    const uint8_t* GetDirect(uint64_t pos, uint64_t len) const override;

private:
    const uint8_t* m_data;
    uint64_t m_size;
};
}  // namespace Util
}  // namespace Brusk::Codec
