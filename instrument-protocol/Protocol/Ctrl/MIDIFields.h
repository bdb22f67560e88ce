#pragma once

#include "instrument-protocol/Stream/BitStream.h"

namespace Pellix::Protocol::Ctrl
{
// The 7-bit form of the control protocol's 16- and 32-bit fields (3 and 5
// bytes, most significant bits first). The bit stream must stand on a byte
// and, when reading, hold the field's bytes.
void MIDIStream_Wr16(CBitStreamO* stream, unsigned short value);
void MIDIStream_Wr32(CBitStreamO* stream, unsigned value);
unsigned short MIDIStream_Rd16(const CBitStreamI& stream);
unsigned MIDIStream_Rd32(const CBitStreamI& stream);
}  // namespace Pellix::Protocol::Ctrl
