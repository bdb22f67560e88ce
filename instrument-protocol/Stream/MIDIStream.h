#pragma once

#include "instrument-protocol/Common/Array.h"
#include "instrument-protocol/Stream/BitStream.h"

#include <cstdint>

namespace Pellix
{
// Packs payload bits into MIDI data bytes, seven per byte, most significant
// first: payload bit p is bit 6 - (p mod 7) of byte p / 7, and bit 7 of every
// byte carries nothing. Like the bit streams these are thin cursors: no
// ownership, no error state, no comparison of the position with the size.
class CMIDIStreamI
{
public:
    // Starts at the bit stream's current byte (a partly read byte is skipped);
    // the bit stream itself is not moved.
    explicit CMIDIStreamI(const CBitStreamI& bits);
    explicit CMIDIStreamI(const CArray<unsigned char>& bytes)
        : m_size(unsigned(bytes.GetCount())), m_buffer(bytes.GetData())
    {
    }
    CMIDIStreamI(const unsigned char* data, unsigned sizeInBytes) : m_size(sizeInBytes), m_buffer(data) {}
    virtual ~CMIDIStreamI() = default;

    unsigned GetBitPos() const { return m_pos; }
    // The byte that holds the next payload bit.
    unsigned GetPos() const { return m_pos / 7; }
    // Moves to the first payload bit of a byte; returns the previous byte.
    unsigned SetPos(unsigned byte) const
    {
        const unsigned old = m_pos / 7;
        m_pos = byte * 7;
        return old;
    }
    unsigned GetSize() const { return m_size; }
    const unsigned char* GetBuffer() const { return m_buffer; }

    bool Rd_Bit() const
    {
        const bool b = (m_buffer[m_pos / 7] << (m_pos % 7)) & 0x40;
        ++m_pos;
        return b;
    }
    uint32_t Rd_U(unsigned n) const;
    int32_t Rd_S(unsigned n) const;
    uint8_t Rd_U7() const { return uint8_t(Rd_U(7)); }
    int8_t Rd_S7() const { return int8_t(Rd_S(7)); }
    uint8_t Rd_U8() const { return uint8_t(Rd_U(8)); }
    int8_t Rd_S8() const { return int8_t(Rd_U(8)); }
    uint16_t Rd_U16() const { return uint16_t(Rd_U(16)); }
    int16_t Rd_S16() const { return int16_t(Rd_U(16)); }
    uint32_t Rd_U32() const { return Rd_U(32); }
    int32_t Rd_S32() const { return int32_t(Rd_U(32)); }

private:
    mutable unsigned m_pos = 0;  // payload bits
    unsigned m_size;             // bytes
    const unsigned char* m_buffer;
};

class CMIDIStreamO
{
public:
    explicit CMIDIStreamO(CBitStreamO& bits);
    explicit CMIDIStreamO(CArray<unsigned char>& bytes) : m_size(unsigned(bytes.GetCount())), m_buffer(bytes.GetData()) {}
    CMIDIStreamO(unsigned char* data, unsigned sizeInBytes) : m_size(sizeInBytes), m_buffer(data) {}
    virtual ~CMIDIStreamO() = default;

    unsigned GetBitPos() const { return m_pos; }
    unsigned GetPos() const { return m_pos / 7; }
    unsigned SetPos(unsigned byte)
    {
        const unsigned old = m_pos / 7;
        m_pos = byte * 7;
        return old;
    }
    unsigned GetSize() const { return m_size; }
    unsigned char* GetBuffer() const { return m_buffer; }

    // Also clears bit 7 of the byte it touches, so every byte written is a
    // valid MIDI data byte; the byte's other payload bits are kept.
    void Wr_Bit(bool b)
    {
        unsigned char& byte = m_buffer[m_pos / 7];
        const unsigned mask = 0x40u >> (m_pos % 7);
        byte = (unsigned char)((b ? (byte | mask) : (byte & ~mask)) & 0x7F);
        ++m_pos;
    }
    void Wr_U(int value, unsigned n);
    void Wr_S(int value, unsigned n) { Wr_U(value, n); }
    void Wr_U7(unsigned char v) { Wr_U(v, 7); }
    void Wr_S7(signed char v) { Wr_U(v, 7); }
    void Wr_U8(unsigned char v) { Wr_U(v, 8); }
    void Wr_S8(signed char v) { Wr_U(v, 8); }
    void Wr_U16(unsigned short v) { Wr_U(v, 16); }
    void Wr_S16(short v) { Wr_U(v, 16); }
    void Wr_U32(unsigned v) { Wr_U(int(v), 32); }
    void Wr_S32(int v) { Wr_U(v, 32); }

private:
    unsigned m_pos = 0;  // payload bits
    unsigned m_size;     // bytes
    unsigned char* m_buffer;
};

// Reader and writer over one buffer, with separate positions.
class CMIDIStreamIO : public CMIDIStreamI, public CMIDIStreamO
{
public:
    CMIDIStreamIO(unsigned char* data, unsigned sizeInBytes)
        : CMIDIStreamI(data, sizeInBytes), CMIDIStreamO(data, sizeInBytes)
    {
    }
    ~CMIDIStreamIO() override = default;

    using CMIDIStreamI::GetBitPos;
    using CMIDIStreamI::GetBuffer;
    using CMIDIStreamI::GetPos;
    using CMIDIStreamI::GetSize;
    using CMIDIStreamI::SetPos;
};

// MIDI-safe fields inside a bit-stream message: the value's bits go through a
// 7-bit stream built at the bit stream's current byte, zero bits fill the last
// byte, and the bit stream moves past the bytes used. A 16-bit field takes 3
// bytes, a 32-bit field 5. The bit stream must stand at a byte boundary, and
// the caller makes sure those bytes exist (MIDIFieldSize).
constexpr unsigned MIDIFieldSize(unsigned bits) { return (bits + 6) / 7; }
void MIDIField_Wr(CBitStreamO* bits, unsigned value, unsigned width);
unsigned MIDIField_Rd(const CBitStreamI& bits, unsigned width);
inline void MIDIField_Wr16(CBitStreamO* bits, unsigned short value) { MIDIField_Wr(bits, value, 16); }
inline void MIDIField_Wr32(CBitStreamO* bits, unsigned value) { MIDIField_Wr(bits, value, 32); }
inline unsigned short MIDIField_Rd16(const CBitStreamI& bits) { return (unsigned short)MIDIField_Rd(bits, 16); }
inline unsigned MIDIField_Rd32(const CBitStreamI& bits) { return MIDIField_Rd(bits, 32); }
}  // namespace Pellix
