#include "External/Brusk/Codec/UzuStream.h"

#include <algorithm>
#include <cstring>

namespace Brusk::Codec
{
RUzuStream::RUzuStream() : m_window(new uint8_t[kWindowSize]()) {}

RUzuStream::~RUzuStream() = default;

unsigned RUzuStream::GetU16() const
{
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
    for (uint64_t i = 0; i < len; ++i)
        dst[i] = GetU8();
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

void RUzuStream::PutBytes(const uint8_t* src, uint64_t len)
{
    for (uint64_t i = 0; i < len; ++i)
        PutU8(src[i]);
}

void RUzuStream::PutZeros(uint64_t len)
{
    for (uint64_t i = 0; i < len; ++i)
        PutU8(0);
}

void RUzuStream::PutStream(const RUzuStream& src)
{
    const uint64_t n = src.GetSize();
    const uint64_t former = src.Tell();
    src.Seek(0);
    for (uint64_t i = 0; i < n; ++i)
        PutU8(src.GetU8());
    src.Seek(former);
}

void RUzuStream::Seek(uint64_t pos) const
{
    if (pos >= m_base && pos < m_base + uint64_t(std::max(m_fill, 0)))
    {
        m_cursor = uint32_t(pos - m_base);
        return;
    }
    FlushDirty();
    m_base = pos;
    m_cursor = 0;
    m_fill = 0;
}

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

RUzuStreamMemory::RUzuStreamMemory() : m_data(new uint8_t[kInitialCapacity]()) {}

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
    if (pos + uint64_t(len) > m_capacity)
        Grow(pos + uint64_t(len));
    std::memcpy(m_data.get() + pos, data, size_t(len));
    m_size = std::max(m_size, pos + uint64_t(len));
}

int RUzuStreamMemory::ReadBuffer(uint64_t pos, int len, uint8_t* dst) const
{
    if (pos >= m_size || len <= 0)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(len), m_size - pos);
    std::memcpy(dst, m_data.get() + pos, size_t(n));
    return int(n);
}

void RUzuStreamMemory::Assign(std::unique_ptr<uint8_t[]> block, uint64_t n)
{
    ResetWindow();
    m_data = std::move(block);
    m_size = n;
    m_capacity = n;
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
    return m_data.get();
}

void RUzuStreamMemory::Grow(uint64_t n)
{
    if (n <= m_capacity)
        return;
    uint64_t capacity = std::max<uint64_t>(m_capacity, 1);
    while (capacity < n)
        capacity *= 2;
    std::unique_ptr<uint8_t[]> block(new uint8_t[capacity]());
    std::memcpy(block.get(), m_data.get(), size_t(m_size));
    m_data = std::move(block);
    m_capacity = capacity;
}

namespace Util
{
RUzuStreamRef::RUzuStreamRef(const RUzuStreamMemory& src) : m_data(src.GetBuffer()), m_size(src.GetSize()) {}

int RUzuStreamRef::ReadBuffer(uint64_t pos, int len, uint8_t* dst) const
{
    if (pos >= m_size || len <= 0)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(len), m_size - pos);
    std::memcpy(dst, m_data + pos, size_t(n));
    return int(n);
}
}  // namespace Util
}  // namespace Brusk::Codec
