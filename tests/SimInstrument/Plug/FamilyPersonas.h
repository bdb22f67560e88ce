// Whole simulated instruments, one of each model family: identity and OS
// version the program accepts, protocol sides, content version, the model's
// partitions with their names, sizes, flags by role and banks, and a few
// hundred files in the formats the instrument keeps them in.
#pragma once

#include "tests/SimInstrument/Plug/InstrumentPersona.h"

#include <string>
#include <vector>

namespace SimInstrument
{
// The families a persona exists for, in this fixed order:
// "Vorta 4", "Vorta 3", "Arden 6", "Arden 5", "Dorsa 2", "Kaldo 5", "Quenta 2", "Generic".
const std::vector<std::string>& FamilyPersonaNames();

// The named family's whole instrument. "Generic" is a maker's instrument
// whose id is outside the model table: the program accepts it only in
// generic mode (command-line switch "g"). An unknown name gives a persona
// without partitions.
SInstrumentPersona MakeFamilyPersona(const std::string& name);

// A Vorta 2 (instrument id 33), an older model outside the families above,
// whose programs and synth programs predate dependency links: the program
// offers to convert them.
SInstrumentPersona MakeVorta2Persona();

// The instrument's number of the named partition of a persona (the order of
// its partitions), or ~0u when it has none of that name.
unsigned FamilyPartitionIndex(const SInstrumentPersona& persona, const std::string& partition);
}  // namespace SimInstrument
