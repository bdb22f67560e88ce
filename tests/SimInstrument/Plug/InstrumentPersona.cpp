/*
 * Personas are built as plain data first and become a device only in PlugPersona, so a test can
 * still alter identity, sides or partitions in between. The larger persona starts from the basic
 * one and only adds banks to it.
 */
#include "tests/SimInstrument/Plug/InstrumentPersona.h"

#include "tests/SimInstrument/FileSystem/SimFileSystem.h"

namespace SimInstrument
{
SInstrumentPersona MakeVorta4Persona(uint32_t filesPerPartition, const SPersonaOptions& options)
{
    SInstrumentPersona persona;
    persona.identity = MakeIdentity(46, options.osVersion, options.build, 1, 0, "Tavlo Vorta 4", options.serial);
    // These braces replace the whole protocol table; the optional protocols 10 and 13 are added
    // below only together with their side's flag, so table and responders agree.
    persona.sides.protocols = {{6, 1}, {7, 0}, {12, options.fileTransferVersion}};
    if (options.instrCtrl)
        persona.sides.protocols[10] = 3;
    if (options.noteForwarding)
        persona.sides.protocols[13] = 0;
    persona.sides.display = true;
    persona.sides.instrCtrl = options.instrCtrl;
    persona.sides.noteForwarding = options.noteForwarding;
    persona.sides.fileTransfer = true;

    persona.files = MakeSoundLibraryPersona(filesPerPartition, filesPerPartition, filesPerPartition);
    // A copy, so renaming it leaves the first partition untouched and the later push_back cannot
    // invalidate it.
    SPersonaPartition synth = persona.files.partitions.front();
    synth.name = "Synth Preset";
    synth.namePrefix = "Synth";
    // Only the text before the first space is replaced, so "Program 3" would become "Synth 3"; a
    // name without a space is replaced whole.
    for (SPersonaBank& bank : synth.banks)
        bank.name.replace(0, bank.name.find(' '), "Synth");
    persona.files.partitions.push_back(synth);
    persona.files.contentVersion = 0;
    return persona;
}

SInstrumentPersona MakeVorta4PersonaWithSoundBanks(uint32_t filesPerPartition)
{
    SInstrumentPersona persona = MakeVorta4Persona(filesPerPartition);
    // Starting at the present bank count keeps existing banks: with four of six there, b runs 4
    // and 5 and adds numbers 5 and 6.
    for (auto& [partition, banks] : {std::pair{1, 6}, std::pair{2, 26}})
    {
        SPersonaPartition& p = persona.files.partitions[size_t(partition)];
        for (int b = int(p.banks.size()); b < banks; ++b)
            p.banks.push_back({p.namePrefix + " " + std::to_string(b + 1), 100});
    }
    return persona;
}

std::unique_ptr<CPluggedInstrument> PlugPersona(CSimBackend& bus, const SInstrumentPersona& persona)
{
    auto instrument = std::make_unique<CPluggedInstrument>(bus, persona.identity, persona.sides);
    // Without the file transfer side there is no file system, and the persona's files are ignored.
    if (instrument->FileSystem())
        ApplyPersona(*instrument->FileSystem(), persona.files);
    return instrument;
}
}  // namespace SimInstrument
