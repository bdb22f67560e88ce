/*
 * Moves big-endian values and byte runs through one 4096-byte window that reads and writes share,
 * placed by a base offset, a cursor and a fill count; the stream position is base plus cursor.
 * Refill, Flush and Seek move the window, handing written bytes to the virtual WriteBuffer first,
 * while PutBytes sends whole windows past it. The memory stream flushes before it reports its size
 * or address, so pending bytes count.
 */
#include "External/Brusk/Codec/UzuStream.h"

#include <algorithm>
#include <cstring>


namespace Brusk::Codec
{
// When held is 0, first must not be 0 as well, because doubling 0 never reaches n. GetGrownSize(0,
// 4096, 10000) goes 4096, 8192, 16384.
uint64_t GetGrownSize(uint64_t held, uint64_t first, uint64_t n)
{
    uint64_t size = held ? held : first;
    while (size < n)
        size *= 2;
    return size;
}

RUzuStream::RUzuStream() : m_window(new uint8_t[kWindowSize]()) {}

RUzuStream::~RUzuStream() = default;

unsigned RUzuStream::GetU16() const
{
    // The high byte is read in its own statement, because C++ does not fix which operand of | is
    // evaluated first.
    const unsigned hi = GetU8();
    return hi << 8 | GetU8();
}

unsigned RUzuStream::GetU24() const
{
    const unsigned hi = GetU16();
    return hi << 8 | GetU8();
}

int RUzuStream::GetS24() const
{
    const unsigned v = GetU24();
    // Bit 23 is the sign: 0xFFFFFF becomes 16777215 - 16777216 = -1.
    return (v & 0x800000) ? int(v) - 0x1000000 : int(v);
}

uint32_t RUzuStream::GetU32() const
{
    const uint32_t hi = GetU16();
    return hi << 16 | GetU16();
}

int32_t RUzuStream::GetS32() const { return int32_t(GetU32()); }

float RUzuStream::GetFloat() const
{
    const uint32_t bits = GetU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void RUzuStream::GetBytes(uint8_t* dst, uint64_t len) const
{
    // The window protocol of GetU8, a window's worth at a time.
    while (len > 0)
    {
        if (m_cursor >= unsigned(m_fill))
        {
            Refill();
            if (m_fill <= 0)
            {
                std::memset(dst, 0, size_t(len));
                // Refill left the cursor at 0, so moving the base alone carries the position on.
                // Reading 16 bytes from a 10-byte store copies 10, zeroes 6 and leaves Tell at 16.
                m_base += len;
                return;
            }
        }
        const uint64_t n = std::min<uint64_t>(len, unsigned(m_fill) - m_cursor);
        std::memcpy(dst, m_window.get() + m_cursor, size_t(n));
        m_cursor += unsigned(n);
        dst += n;
        len -= n;
    }
}

void RUzuStream::PutU16(unsigned v)
{
    PutU8(v >> 8);
    PutU8(v);
}

void RUzuStream::PutU24(unsigned v)
{
    PutU8(v >> 16);
    PutU16(v);
}

void RUzuStream::PutU32(uint32_t v)
{
    PutU16(v >> 16);
    PutU16(v);
}

void RUzuStream::PutS32(int32_t v) { PutU32(uint32_t(v)); }

void RUzuStream::PutFloat(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(bits);
}

template <typename Fill>
void RUzuStream::PutRun(uint64_t len, Fill fill)
{
    // The window protocol of PutU8, a window's worth at a time.
    while (len > 0)
    {
        const uint64_t n = std::min<uint64_t>(len, kWindowSize - m_cursor);
        fill(m_window.get() + m_cursor, size_t(n));
        m_cursor += unsigned(n);
        m_dirty = true;
        len -= n;
        if (m_cursor == kWindowSize)
            Flush();
    }
}

void RUzuStream::PutBytes(const uint8_t* src, uint64_t len)
{
    // Capturing src by reference lets these copies and the direct writes below advance the same
    // pointer.
    auto copy = [&src](uint8_t* dst, size_t n) {
        std::memcpy(dst, src, n);
        src += n;
    };
    // The open window is filled (and so flushed) first; then whole windows
    // go to the store straight from the source, in one call: a window that
    // is flushed at once is never read again, so copying it in is no use.
    if (m_cursor != 0 && len >= kWindowSize - m_cursor + kWindowSize)
    {
        // With the cursor at 96 and 9000 bytes to put, 4000 complete the open window, 4096 go
        // directly to the store and 904 stay in the window.
        const uint64_t open = kWindowSize - m_cursor;
        PutRun(open, copy);
        len -= open;
    }
    while (m_cursor == 0 && len >= kWindowSize)
    {
        // WriteBuffer takes an int length, so one call carries at most 2147479552 bytes, the
        // largest multiple of 4096 that fits.
        const uint64_t n = std::min<uint64_t>(len, uint64_t(INT32_MAX)) / kWindowSize * kWindowSize;
        WriteBuffer(src, int(n), m_base);
        m_base += n;
        // Bytes read earlier belong to the old base; a fill left standing would serve them at the
        // new position.
        m_fill = 0;
        src += n;
        len -= n;
    }
    PutRun(len, copy);
}

void RUzuStream::PutZeros(uint64_t len)
{
    PutRun(len, [](uint8_t* dst, size_t n) { std::memset(dst, 0, n); });
}

void RUzuStream::PutStream(const RUzuStream& src)
{
    uint64_t n = src.GetSize();
    const uint64_t former = src.Tell();
    src.Seek(0);
    if (const auto* memory = dynamic_cast<const RUzuStreamMemory*>(&src); memory && memory != this)
    {
        // The source's bytes are in one block: no reading window between.
        PutBytes(memory->GetBuffer(), n);
        src.Seek(former);
        return;
    }
    uint8_t chunk[kWindowSize];
    while (n > 0)
    {
        const uint64_t step = std::min<uint64_t>(n, kWindowSize);
        src.GetBytes(chunk, step);
        PutBytes(chunk, step);
        n -= step;
    }
    src.Seek(former);
}

void RUzuStream::Seek(uint64_t pos) const
{
    if (pos >= m_base && pos < m_base + uint64_t(std::max(m_fill, 0)))
    {
        m_cursor = uint32_t(pos - m_base);
        return;
    }
    // This must come before the base changes, because the pending bytes are written at the old
    // base.
    FlushDirty();
    m_base = pos;
    m_cursor = 0;
    m_fill = 0;
}

// Cursor and base stay put, so writing can go on in the same window. Five bytes put, a GetSize and
// one more byte lead to writes of 5 and then 6 bytes at the same base.
void RUzuStream::FlushDirty() const
{
    if (!m_dirty)
        return;
    // The window is part of the stream's content, so handing it to the store
    // is allowed from the constant read and size operations too.
    const_cast<RUzuStream*>(this)->WriteBuffer(m_window.get(), int(m_cursor), m_base);
    m_dirty = false;
}

void RUzuStream::ResetWindow() const
{
    m_base = 0;
    m_cursor = 0;
    m_fill = 0;
    m_dirty = false;
}

void RUzuStream::Flush() const
{
    FlushDirty();
    m_base += m_cursor;
    m_cursor = 0;
    m_fill = 0;
}

void RUzuStream::Refill() const
{
    FlushDirty();
    m_base += m_cursor;
    m_cursor = 0;
    m_fill = ReadBuffer(m_base, kWindowSize, m_window.get());
}

RUzuStreamMemory::RUzuStreamMemory() = default;

// The flush stands here because in the base destructor a virtual call could no longer reach this
// class's WriteBuffer.
RUzuStreamMemory::~RUzuStreamMemory() { FlushDirty(); }

uint64_t RUzuStreamMemory::GetSize() const
{
    FlushDirty();
    return m_size;
}

void RUzuStreamMemory::WriteBuffer(const uint8_t* data, int len, uint64_t pos)
{
    if (len <= 0)
        return;
    // Growing comes first, since both the zeroed gap and the new bytes need the larger block.
    if (pos + uint64_t(len) > m_allocated)
        Grow(pos + uint64_t(len));
    // Bytes skipped by a write further on read as 0.
    if (pos > m_size)
        std::memset(m_data.Get() + m_size, 0, size_t(pos - m_size));
    std::memcpy(m_data.Get() + pos, data, size_t(len));
    m_size = std::max(m_size, pos + uint64_t(len));
}

int RUzuStreamMemory::ReadBuffer(uint64_t pos, int len, uint8_t* dst) const
{
    if (pos >= m_size || len <= 0)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(len), m_size - pos);
    std::memcpy(dst, m_data.Get() + pos, size_t(n));
    return int(n);
}

const uint8_t* RUzuStreamMemory::GetDirect(uint64_t pos, uint64_t len) const
{
    FlushDirty();
    // Comparing len with what remains after pos avoids a sum that could wrap for a huge len.
    if (!m_data || pos > m_size || len > m_size - pos)
        return nullptr;
    return m_data.Get() + pos;
}

void RUzuStreamMemory::Assign(std::unique_ptr<uint8_t[]> block, uint64_t n)
{
    Assign(CMemoryBlock(std::move(block), size_t(n)), n);
}

void RUzuStreamMemory::Assign(CMemoryBlock block, uint64_t n)
{
    // Pending bytes belong to the old content and are dropped; flushed later, they would overwrite
    // the new block.
    ResetWindow();
    m_data = std::move(block);
    m_size = n;
    m_capacity = n;
    m_allocated = n;
}

void RUzuStreamMemory::AssignCopy(const uint8_t* data, uint64_t n)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[std::max<uint64_t>(n, 1)]);
    if (n)
        std::memcpy(block.get(), data, size_t(n));
    Assign(std::move(block), n);
}

const uint8_t* RUzuStreamMemory::GetBuffer() const
{
    FlushDirty();
    // A stream never written has no block yet; its address is still a valid one.
    static const uint8_t s_none = 0;
    return m_data ? m_data.Get() : &s_none;
}

void RUzuStreamMemory::Grow(uint64_t n)
{
    // Capacity and allocation double separately: writing 5000 bytes to a fresh stream leaves
    // capacity at 65536 and allocates 8192. The 1 gives doubling a start after an empty block was
    // assigned.
    m_capacity = GetGrownSize(m_capacity, 1, n);
    if (n > m_allocated)
        Allocate(GetGrownSize(m_allocated, kFirstAllocation, n), false);
}

void RUzuStreamMemory::Reserve(uint64_t n)
{
    if (n <= m_allocated)
        return;
    m_capacity = std::max(m_capacity, n);
    Allocate(n, true);
}

void RUzuStreamMemory::Allocate(uint64_t n, bool present)
{
    // Bytes past the size are never read, so the new block is not cleared.
    CMemoryBlock block(size_t(n), present);
    if (m_size)
        std::memcpy(block.Get(), m_data.Get(), size_t(m_size));
    m_data = std::move(block);
    m_allocated = n;
}

namespace Util
{
// The source is touched only here, where both calls flush it. Bytes appended to it later lie
// outside the view's fixed size.
RUzuStreamRef::RUzuStreamRef(const RUzuStreamMemory& src) : m_data(src.GetBuffer()), m_size(src.GetSize()) {}

int RUzuStreamRef::ReadBuffer(uint64_t pos, int len, uint8_t* dst) const
{
    if (pos >= m_size || len <= 0)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(len), m_size - pos);
    std::memcpy(dst, m_data + pos, size_t(n));
    return int(n);
}
const uint8_t* RUzuStreamRef::GetDirect(uint64_t pos, uint64_t len) const
{
    if (!m_data || pos > m_size || len > m_size - pos)
        return nullptr;
    return m_data + pos;
}
}  // namespace Util
}  // namespace Brusk::Codec
