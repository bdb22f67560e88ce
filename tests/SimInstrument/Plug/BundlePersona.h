// Instruments for program bundles: a Vorta 4 whose programs fill banks of a
// few locations and refer to their pianos and samples by name or by location,
// and the dependency records such programs carry.
#pragma once

#include "tests/SimInstrument/Plug/InstrumentPersona.h"

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <string>

namespace SimInstrument
{
// Partition numbers of the bundle persona.
constexpr unsigned kBundleProgram = 0, kBundlePiano = 1, kBundleSampLib = 2;

// Program (counted in locations, banks of bankSize), Piano and Samp Lib
// (counted in 4096-byte blocks, soundBlocks each), all empty.
SInstrumentPersona MakeBundlePersona(uint32_t banks = 4, uint32_t bankSize = 8, uint32_t soundBlocks = 1024);

// Partition numbers of the Vorta 3 persona.
constexpr unsigned kV3Program = 0, kV3Piano = 1, kV3SampLib = 2, kV3Song = 3;

// A Vorta 3 (instrument id 38) of the given content version (3 to 5): Program
// and Song (set lists of programs) counted in locations, banks of bankSize,
// and Piano and Samp Lib counted in 4096-byte blocks, soundBlocks each; all
// empty.
SInstrumentPersona MakeVorta3Persona(uint32_t contentVersion, uint32_t banks = 4, uint32_t bankSize = 8,
                                     uint32_t soundBlocks = 1024);

// A resolved dependency on the named sound, or, with present false, one the
// instrument reports missing.
Pellix::Protocol::FileTransfer::SDepSpec DepByName(unsigned partition, const std::string& name, bool present = true);
Pellix::Protocol::FileTransfer::SDepSpec DepByLocation(unsigned partition, unsigned bank, unsigned location,
                                                       bool present = true);
}  // namespace SimInstrument
