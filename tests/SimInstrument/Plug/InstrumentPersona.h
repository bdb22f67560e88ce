// Whole simulated instruments of a given model: identity, protocol table,
// display, file system filled like the model, and on request instrument
// control and note forwarding, plugged in one call.
#pragma once

#include "tests/SimInstrument/FileSystem/Persona.h"
#include "tests/SimInstrument/Plug/PluggedInstrument.h"

#include <memory>

namespace SimInstrument
{
struct SInstrumentPersona
{
    SIdentity identity;
    SPlugSides sides;
    SPersona files;
};

struct SPersonaOptions
{
    uint16_t osVersion = 301;
    uint16_t build = 12;
    unsigned fileTransferVersion = 10;
    bool instrCtrl = false;
    bool noteForwarding = false;
    std::string serial = "V4-0001";
};

// A Vorta 4 (instrument id 46) with Program, Piano, Samp Lib and Synth Preset
// partitions of filesPerPartition files each and content version 0.
SInstrumentPersona MakeVorta4Persona(uint32_t filesPerPartition, const SPersonaOptions& options = {});

// The same with the banks the model places sounds in: pianos by their pack's
// kind in banks 1 to 6, samples by category in banks 1 to 26 (26 for the rest).
SInstrumentPersona MakeVorta4PersonaWithSoundBanks(uint32_t filesPerPartition);

// Plugs the instrument in with its files in place.
std::unique_ptr<CPluggedInstrument> PlugPersona(CSimBackend& bus, const SInstrumentPersona& persona);
}  // namespace SimInstrument
