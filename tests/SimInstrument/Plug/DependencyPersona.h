// Dependencies for programs of a simulated instrument, by name and by
// address, and a Kaldo 4 whose one program slot takes a piano or a sample.
#pragma once

#include "tests/SimInstrument/Plug/InstrumentPersona.h"

#include <string>

namespace SimInstrument
{
SimFT::SDepSpec DepByName(unsigned partition, const std::string& name, uint32_t status = 0);
SimFT::SDepSpec DepByAddress(unsigned partition, unsigned bank, unsigned location, uint32_t status = 0);
// An unused slot.
SimFT::SDepSpec DepNone();

// A Kaldo 4 (instrument id 35) with Piano, Samp Lib and Program partitions of
// filesPerPartition files each; program files carry no dependencies yet.
SInstrumentPersona MakeKaldo4Persona(uint32_t filesPerPartition);
}  // namespace SimInstrument
