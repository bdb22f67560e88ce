/*
 * Passes each 16- and 32-bit field call unchanged to its MIDIField counterpart, so the byte layout
 * and the handling of short input are decided there, not here.
 */
#include "instrument-protocol/Protocol/Ctrl/MIDIFields.h"

#include "instrument-protocol/Stream/MIDIStream.h"

namespace Pellix::Protocol::Ctrl
{
void MIDIStream_Wr16(CBitStreamO* stream, unsigned short value)
{
    MIDIField_Wr16(stream, value);
}

void MIDIStream_Wr32(CBitStreamO* stream, unsigned value)
{
    MIDIField_Wr32(stream, value);
}

unsigned short MIDIStream_Rd16(const CBitStreamI& stream)
{
    return MIDIField_Rd16(stream);
}

unsigned MIDIStream_Rd32(const CBitStreamI& stream)
{
    return MIDIField_Rd32(stream);
}
}  // namespace Pellix::Protocol::Ctrl
