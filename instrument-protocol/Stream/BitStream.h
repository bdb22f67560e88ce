/*
 * Gives cursor access to bit fields in memory that the caller supplies: one class reads, one
 * writes, and a third joins both over the same bytes. Sequential calls work at the cursor and then
 * advance it by the field width, while the Pk_ and AtPos forms leave it where it was. Multi-bit
 * fields off a byte boundary end up in ReadAtPos and WriteAtPos, which take at most 8 bits and so
 * touch at most two bytes. Sizes and positions count bits, and the size is only stored and
 * reported.
 */
#pragma once

#include "instrument-protocol/Common/Array.h"

#include <cassert>
#include <cstdint>

namespace Pellix
{
// Low n bits set, n = 0..8.
extern const uint8_t gReadMask[9];
// High n bits set, n = 0..8.
extern const uint8_t gWriteMask[9];

// Reads a byte buffer bit by bit, most significant bit first; multi-byte values
// are big-endian. The stream neither owns the buffer nor checks the position
// against the size: callers check lengths before they read. Reads are const
// and still advance the (mutable) position.
class CBitStreamI
{
public:
    // The data pointer is taken once, here, so the array has to keep its storage in place for as
    // long as the stream is used.
    explicit CBitStreamI(const CArray<unsigned char>& bytes)
        : m_size(unsigned(bytes.GetCount() * 8)), m_buffer(bytes.GetData())
    {
    }
    CBitStreamI(const void* data, unsigned sizeInBits)
        : m_size(sizeInBits), m_buffer(static_cast<const uint8_t*>(data))
    {
    }
    virtual ~CBitStreamI() = default;

    unsigned GetPos() const { return m_pos; }
    // Returns the old position, so a caller can look elsewhere and then restore it with a second
    // SetPos.
    unsigned SetPos(unsigned pos) const
    {
        unsigned old = m_pos;
        m_pos = pos;
        return old;
    }
    unsigned GetSize() const { return m_size; }
    const uint8_t* GetBuffer() const { return m_buffer; }

    uint8_t Read(unsigned n) const
    {
        uint8_t v = ReadAtPos(m_pos, n);
        m_pos += n;
        return v;
    }
    // o is the field's first bit within its byte and e the bit just past its end, so e > 8 means
    // the field runs into the next byte. With pos 6 and n 4, o is 6 and e is 10: bytes 0x03 0xC0
    // give (0x03 << 2) | (0xC0 >> 6) = 0xF. b[1] is read only in that case, so a field ending in
    // the last byte never reads past it.
    uint8_t ReadAtPos(unsigned pos, unsigned n) const
    {
        assert(n <= 8);
        if (n == 0)
            return 0;
        const unsigned o = pos & 7;
        const uint8_t* b = m_buffer + (pos >> 3);
        const unsigned e = o + n;
        unsigned v;
        if (e <= 8)
            v = unsigned(b[0]) >> (8 - e);
        else
            v = (unsigned(b[0]) << (e - 8)) | (unsigned(b[1]) >> (16 - e));
        return uint8_t(v & gReadMask[n]);
    }

    uint32_t Rd_U(unsigned n) const
    {
        uint32_t v = RdAtPos_U(m_pos, n);
        m_pos += n;
        return v;
    }
    uint32_t RdAtPos_U(unsigned pos, unsigned n) const;
    int32_t Rd_S(unsigned n) const { return SignExtend(Rd_U(n), n); }
    int32_t RdAtPos_S(unsigned pos, unsigned n) const { return SignExtend(RdAtPos_U(pos, n), n); }

    bool Rd_Bit() const
    {
        bool b = Pk_Bit();
        ++m_pos;
        return b;
    }
    uint8_t Rd_U8() const
    {
        uint8_t v = Pk_U8();
        m_pos += 8;
        return v;
    }
    int8_t Rd_S8() const { return int8_t(Rd_U8()); }
    uint16_t Rd_U16() const
    {
        uint16_t v = Pk_U16();
        m_pos += 16;
        return v;
    }
    int16_t Rd_S16() const { return int16_t(Rd_U16()); }
    uint32_t Rd_U32() const
    {
        uint32_t v = Pk_U32();
        m_pos += 32;
        return v;
    }
    int32_t Rd_S32() const { return int32_t(Rd_U32()); }

    bool Pk_Bit() const { return (m_buffer[m_pos >> 3] >> (7 - (m_pos & 7))) & 1; }
    uint8_t Pk_U8() const
    {
        if ((m_pos & 7) == 0)
            return m_buffer[m_pos >> 3];
        return ReadAtPos(m_pos, 8);
    }
    int8_t Pk_S8() const { return int8_t(Pk_U8()); }
    uint16_t Pk_U16() const
    {
        if ((m_pos & 7) == 0)
        {
            const uint8_t* b = m_buffer + (m_pos >> 3);
            return uint16_t((b[0] << 8) | b[1]);
        }
        // Off a byte boundary the 16 bits lie across three bytes, so each half is gathered by its
        // own 8-bit read.
        return uint16_t((ReadAtPos(m_pos, 8) << 8) | ReadAtPos(m_pos + 8, 8));
    }
    int16_t Pk_S16() const { return int16_t(Pk_U16()); }
    uint32_t Pk_U32() const
    {
        if ((m_pos & 7) == 0)
        {
            const uint8_t* b = m_buffer + (m_pos >> 3);
            return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        }
        return (uint32_t(ReadAtPos(m_pos, 8)) << 24) | (uint32_t(ReadAtPos(m_pos + 8, 8)) << 16) |
               (uint32_t(ReadAtPos(m_pos + 16, 8)) << 8) | ReadAtPos(m_pos + 24, 8);
    }
    int32_t Pk_S32() const { return int32_t(Pk_U32()); }

private:
    // Copies the field's top bit into all higher bits: 1000 in 4 bits becomes 0xFFFFFFF8, which is
    // -8. Widths 0 and 32 are left out because there is no sign bit to copy or nothing above it,
    // and shifting a 32-bit value by 32 is undefined.
    static int32_t SignExtend(uint32_t v, unsigned n)
    {
        if (n > 0 && n < 32 && (v >> (n - 1)) & 1)
            v |= ~0u << n;
        return int32_t(v);
    }

    unsigned m_size;
    mutable unsigned m_pos = 0;
    const uint8_t* m_buffer;
};

// Writes a byte buffer bit by bit, most significant bit first. Only the bits
// of the field written change; the buffer need not be cleared first.
class CBitStreamO
{
public:
    explicit CBitStreamO(CArray<unsigned char>& bytes)
        : m_size(unsigned(bytes.GetCount() * 8)), m_buffer(bytes.GetData())
    {
    }
    CBitStreamO(void* data, unsigned sizeInBits) : m_size(sizeInBits), m_buffer(static_cast<uint8_t*>(data)) {}
    virtual ~CBitStreamO() = default;

    unsigned GetPos() const { return m_pos; }
    unsigned GetSize() const { return m_size; }
    uint8_t* GetBuffer() const { return m_buffer; }
    unsigned SetPos(unsigned pos)
    {
        unsigned old = m_pos;
        m_pos = pos;
        return old;
    }

    void Write(unsigned char value, unsigned n)
    {
        WriteAtPos(m_pos, value, n);
        m_pos += n;
    }
    // Expects a value with no bits set above its low n, since it is shifted into place without a
    // mask; WrAtPos_U masks before it calls. The old bits in front of the field and behind it are
    // kept by the masks. Writing 0 at pos 6 with n 4 over 0xFF 0xFF keeps the top 6 bits of the
    // first byte and the low 6 of the second, giving 0xFC 0x3F.
    void WriteAtPos(unsigned pos, unsigned char value, unsigned n)
    {
        assert(n <= 8);
        if (n == 0)
            return;
        const unsigned o = pos & 7;
        const unsigned e = o + n;
        uint8_t* b = m_buffer + (pos >> 3);
        if (e <= 8)
            b[0] = uint8_t((b[0] & (gWriteMask[o] | (0xFFu >> e))) | (unsigned(value) << (8 - e)));
        else
        {
            b[0] = uint8_t((b[0] & gWriteMask[o]) | (unsigned(value) >> (e - 8)));
            b[1] = uint8_t((b[1] & gReadMask[16 - e]) | (unsigned(value) << (16 - e)));
        }
    }

    void Wr_U(int value, unsigned n)
    {
        WrAtPos_U(m_pos, unsigned(value), n);
        m_pos += n;
    }
    // Needs no sign handling, because the low n bits of a negative value are already its n-bit
    // two's complement form: -3 in 4 bits is 1101, which Rd_S(4) turns back into -3.
    void Wr_S(int value, unsigned n) { Wr_U(value, n); }
    void WrAtPos_U(unsigned pos, unsigned value, unsigned n);
    void WrAtPos_S(unsigned pos, int value, unsigned n) { WrAtPos_U(pos, unsigned(value), n); }

    void Wr_Bit(bool b)
    {
        uint8_t& byte = m_buffer[m_pos >> 3];
        const unsigned bit = 7 - (m_pos & 7);
        // Clears the bit before setting it, so a false also overwrites an earlier 1.
        byte = uint8_t((byte & ~(1u << bit)) | (unsigned(b) << bit));
        ++m_pos;
    }
    void Wr_U8(unsigned char v)
    {
        if ((m_pos & 7) == 0)
            m_buffer[m_pos >> 3] = v;
        else
            WriteAtPos(m_pos, v, 8);
        m_pos += 8;
    }
    void Wr_S8(signed char v) { Wr_U8((unsigned char)v); }
    void Wr_U16(unsigned short v)
    {
        // The high byte has to go first: each Wr_U8 advances the cursor, and Rd_U16 expects
        // big-endian order.
        Wr_U8((unsigned char)(v >> 8));
        Wr_U8((unsigned char)v);
    }
    void Wr_S16(short v) { Wr_U16((unsigned short)v); }
    void Wr_U32(unsigned v)
    {
        if ((m_pos & 7) == 0)
        {
            uint8_t* b = m_buffer + (m_pos >> 3);
            b[0] = uint8_t(v >> 24);
            b[1] = uint8_t(v >> 16);
            b[2] = uint8_t(v >> 8);
            b[3] = uint8_t(v);
            m_pos += 32;
            return;
        }
        Wr_U8((unsigned char)(v >> 24));
        Wr_U8((unsigned char)(v >> 16));
        Wr_U8((unsigned char)(v >> 8));
        Wr_U8((unsigned char)v);
    }
    void Wr_S32(unsigned v) { Wr_U32(v); }

private:
    unsigned m_size;
    unsigned m_pos = 0;
    uint8_t* m_buffer;
};

// Reader and writer over one buffer, with separate positions.
class CBitStreamIO : public CBitStreamI, public CBitStreamO
{
public:
    // Both bases get the same pointer, so the reader sees written bits at once. Unqualified
    // GetPos, SetPos and GetSize mean the reader's; the writer's need CBitStreamO:: in front.
    CBitStreamIO(unsigned char* data, unsigned sizeInBits) : CBitStreamI(data, sizeInBits), CBitStreamO(data, sizeInBits) {}
    ~CBitStreamIO() override = default;

    using CBitStreamI::GetPos;
    using CBitStreamI::GetSize;
    using CBitStreamI::SetPos;
};
}  // namespace Pellix
