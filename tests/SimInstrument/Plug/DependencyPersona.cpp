/*
 * Builds dependency records for program files, and a Kaldo 4 derived from the Vorta 4 persona. The
 * by-name and by-address builders set refKind to say which fields hold the reference, and pass the
 * caller's status through.
 */
#include "tests/SimInstrument/Plug/DependencyPersona.h"

#include <cstdio>

namespace SimInstrument
{
SimFT::SDepSpec DepByName(unsigned partition, const std::string& name, uint32_t status)
{
    SimFT::SDepSpec dep;
    dep.valid = true;
    dep.status = status;
    dep.partition = partition;
    dep.refKind = SimFT::SDepSpec::eRefByName;
    // Cuts a name that does not fit and still terminates it.
    std::snprintf(dep.name, sizeof dep.name, "%s", name.c_str());
    return dep;
}

SimFT::SDepSpec DepByAddress(unsigned partition, unsigned bank, unsigned location, uint32_t status)
{
    SimFT::SDepSpec dep;
    dep.valid = true;
    dep.status = status;
    dep.partition = partition;
    dep.refKind = SimFT::SDepSpec::eRefByAddress;
    dep.bank = bank;
    dep.location = location;
    return dep;
}

SimFT::SDepSpec DepNone()
{
    SimFT::SDepSpec dep;
    dep.valid = true;
    // The record stays valid; the status marks the slot as unused.
    dep.status = 3;
    return dep;
}

SInstrumentPersona MakeKaldo4Persona(uint32_t filesPerPartition)
{
    SInstrumentPersona persona = MakeVorta4Persona(filesPerPartition, SPersonaOptions{120, 204, 10, false, false, "K4-0001"});
    persona.identity = MakeIdentity(35, 120, 204, 2, 0, "Tavlo Kaldo 4", "K4-0001");
    // Drops whichever partition is last, so the synth presets must stay at the end of the Vorta 4
    // persona.
    persona.files.partitions.pop_back();  // the Vorta's synth presets
    return persona;
}
}  // namespace SimInstrument
