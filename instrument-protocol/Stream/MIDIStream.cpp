#include "instrument-protocol/Stream/MIDIStream.h"

#include <cassert>

namespace Pellix
{
namespace MIDIStreamDetail
{
// Whole bytes left behind a bit position; 0 when the position is already past
// the end, so a stream built there reads nothing it claims to have.
unsigned BytesFrom(unsigned sizeInBits, unsigned posInBits)
{
    const unsigned size = sizeInBits / 8, pos = posInBits / 8;
    return size > pos ? size - pos : 0;
}
}  // namespace MIDIStreamDetail

CMIDIStreamI::CMIDIStreamI(const CBitStreamI& bits)
    : m_size(MIDIStreamDetail::BytesFrom(bits.GetSize(), bits.GetPos())),
      m_buffer(bits.GetBuffer() + bits.GetPos() / 8)
{
}

uint32_t CMIDIStreamI::Rd_U(unsigned n) const
{
    assert(n <= 32);
    uint32_t v = 0;
    while (n--)
        v = (v << 1) | uint32_t(Rd_Bit());
    return v;
}

int32_t CMIDIStreamI::Rd_S(unsigned n) const
{
    uint32_t v = Rd_U(n);
    if (n > 0 && n < 32 && (v >> (n - 1)) & 1)
        v |= ~0u << n;
    return int32_t(v);
}

CMIDIStreamO::CMIDIStreamO(CBitStreamO& bits)
    : m_size(MIDIStreamDetail::BytesFrom(bits.GetSize(), bits.GetPos())),
      m_buffer(bits.GetBuffer() + bits.GetPos() / 8)
{
}

void CMIDIStreamO::Wr_U(int value, unsigned n)
{
    assert(n <= 32);
    const uint32_t v = uint32_t(value);
    while (n--)
        Wr_Bit((v >> n) & 1);
}

void MIDIField_Wr(CBitStreamO* bits, unsigned value, unsigned width)
{
    assert(bits->GetPos() % 8 == 0);
    CMIDIStreamO midi(*bits);
    midi.Wr_U(int(value), width);
    while (midi.GetBitPos() % 7)
        midi.Wr_Bit(false);
    bits->SetPos(bits->GetPos() + 8 * midi.GetPos());
}

unsigned MIDIField_Rd(const CBitStreamI& bits, unsigned width)
{
    assert(bits.GetPos() % 8 == 0);
    CMIDIStreamI midi(bits);
    const unsigned v = midi.Rd_U(width);
    // Skip the filler bits without reading them.
    const unsigned used = MIDIFieldSize(midi.GetBitPos());
    bits.SetPos(bits.GetPos() + 8 * used);
    return v;
}
}  // namespace Pellix
