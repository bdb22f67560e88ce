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

// A resolved dependency on the named sound, or, with present false, one the
// instrument reports missing.
Pellix::Protocol::FileTransfer::SDepSpec DepByName(unsigned partition, const std::string& name, bool present = true);
Pellix::Protocol::FileTransfer::SDepSpec DepByLocation(unsigned partition, unsigned bank, unsigned location,
                                                       bool present = true);
}  // namespace SimInstrument
