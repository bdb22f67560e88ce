#pragma once

// Recognition of a section stream's generation, target processor and minor
// version from its first section. Probing never throws and always leaves
// the stream where it was.

#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/Section.h"

namespace Brusk::Codec
{
namespace TQ1
{
// The generation named by the first section at the current position, or 0.
Pellix::TavloSmp::EFormat PeekFormat(const RUzuStream& stream);
// Fills the descriptor from the stream (from position 0); true when it is a
// section stream that can be handled. A generation-3 stream needs a map.
bool ProbeFormat(const RUzuStream& stream, SCodec* codec);
bool IsMatch(const CSectionIterator& it, unsigned int tag, unsigned int version);
}  // namespace TQ1

// The descriptor ProbeFormat found, or an all-zero one.
SCodec ProbeCodec(const RUzuStream& stream);
}  // namespace Brusk::Codec
