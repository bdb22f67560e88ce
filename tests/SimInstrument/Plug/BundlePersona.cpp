/*
 * Builds simulated instruments for program bundles by reshaping a ready-made persona: the Vorta 3
 * starts from the bundle persona, which itself starts from a Vorta 4 made with a file count of 0.
 * Partitions are reached through the header's index constants, so their order must stay in step
 * with those. The two dependency builders fill records that refer to a sound by name or by
 * location.
 */
#include "tests/SimInstrument/Plug/BundlePersona.h"

#include <algorithm>
#include <cstring>

namespace SimInstrument
{
SInstrumentPersona MakeBundlePersona(uint32_t banks, uint32_t bankSize, uint32_t soundBlocks)
{
    SInstrumentPersona persona = MakeVorta4Persona(0);
    // Exactly three must remain: MakeVorta3Persona appends one more and relies on it landing at
    // index 3, kV3Song.
    persona.files.partitions.resize(3);
    SPersonaPartition& program = persona.files.partitions[kBundleProgram];
    program.banks.clear();
    for (uint32_t b = 0; b < banks; ++b)
        program.banks.push_back({"Program " + std::to_string(b + 1), bankSize});
    program.compareByCRC = true;  // counted in locations
    for (unsigned p : {kBundlePiano, kBundleSampLib})
        persona.files.partitions[p].totalBlocks = soundBlocks;
    return persona;
}

SInstrumentPersona MakeVorta3Persona(uint32_t contentVersion, uint32_t banks, uint32_t bankSize, uint32_t soundBlocks)
{
    SInstrumentPersona persona = MakeBundlePersona(banks, bankSize, soundBlocks);
    persona.identity = MakeIdentity(38, 254, 12, 1, 0, "Tavlo Vorta 3", "V3-0001");
    persona.files.contentVersion = contentVersion;
    // A copy, not a reference, since the push_back below may reallocate the vector. It brings the
    // bank sizes and CRC comparison along, so only names change.
    SPersonaPartition song = persona.files.partitions[kV3Program];
    song.name = "Song";
    song.namePrefix = "Song";
    for (uint32_t b = 0; b < banks; ++b)
        song.banks[b].name = "Song " + std::to_string(b + 1);
    persona.files.partitions.push_back(song);
    return persona;
}

Pellix::Protocol::FileTransfer::SDepSpec DepByName(unsigned partition, const std::string& name, bool present)
{
    Pellix::Protocol::FileTransfer::SDepSpec dep;
    dep.valid = true;
    dep.status = present ? 0 : 1;
    dep.partition = partition;
    // A name too long for the field is cut, leaving its last byte unwritten.
    std::memcpy(dep.name, name.data(), std::min(name.size(), sizeof dep.name - 1));
    return dep;
}

Pellix::Protocol::FileTransfer::SDepSpec DepByLocation(unsigned partition, unsigned bank, unsigned location,
                                                       bool present)
{
    Pellix::Protocol::FileTransfer::SDepSpec dep(Pellix::Protocol::FileTransfer::SFileSpec(partition, bank, location));
    dep.valid = true;
    dep.status = present ? 0 : 1;
    return dep;
}
}  // namespace SimInstrument
