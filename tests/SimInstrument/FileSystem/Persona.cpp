#include "tests/SimInstrument/FileSystem/Persona.h"

#include <algorithm>
#include <cstdio>

namespace SimInstrument
{
std::string PersonaFileName(const SPersonaPartition& partition, uint32_t index)
{
    char text[64];
    if (partition.versionedNames)
        std::snprintf(text, sizeof text, "%s %05u 1.%u", partition.namePrefix.c_str(), index, index % 10);
    else
        std::snprintf(text, sizeof text, "%s %05u", partition.namePrefix.c_str(), index);
    return text;
}

unsigned ApplyPersona(CSimFileTransfer& instrument, const SPersona& persona)
{
    instrument.SetContentVersion(persona.contentVersion);
    unsigned first = ~0u;
    for (const SPersonaPartition& spec : persona.partitions)
    {
        const unsigned p = instrument.AddPartition(spec.name, spec.blockSize, spec.totalBlocks);
        first = std::min(first, p);
        {
            std::lock_guard<std::mutex> lock(instrument.Lock());
            auto& info = instrument.Partition(p).info;
            info.fileOverhead = spec.fileOverhead;
            info.nameLimit = spec.nameLimit;
            info.hidden = spec.hidden;
            info.namesMayRepeat = spec.namesMayRepeat;
            info.eraseSupported = spec.eraseSupported;
            info.depsSupported = spec.depsSupported;
            info.crcSupported = spec.crcListed;
            info.flag1 = spec.cacheable;
            info.renameSupported = spec.stripIllegalChars;
            info.flag8 = spec.compareByDate;
            info.usageUnknown = spec.compareByCRC;
        }
        for (const SPersonaBank& bank : spec.banks)
            instrument.AddBank(p, bank.name, bank.entryCnt);

        uint32_t index = 0;
        for (unsigned b = 0; b < spec.banks.size() && index < spec.fileCnt; ++b)
            for (uint32_t l = 0; l < spec.banks[b].entryCnt && index < spec.fileCnt; ++l, ++index)
            {
                FtBytes data(spec.fileSize);
                for (uint32_t i = 0; i < spec.fileSize; ++i)
                    data[i] = uint8_t((index * 31 + i * 7) & 0xFF);
                instrument.PutFile(p, b, l, PersonaFileName(spec, index), std::move(data), spec.fileType);
            }
    }
    return first;
}

SPersona MakeSoundLibraryPersona(uint32_t programs, uint32_t pianos, uint32_t samples)
{
    auto banksFor = [](uint32_t files, const char* prefix) {
        std::vector<SPersonaBank> banks;
        for (uint32_t b = 0; b == 0 || b * 1000 < files; ++b)
            banks.push_back({std::string(prefix) + " " + std::to_string(b + 1), 1000});
        return banks;
    };
    SPersona persona;
    SPersonaPartition program;
    program.name = "Program";
    program.banks = banksFor(programs, "Bank");
    program.fileCnt = programs;
    program.namePrefix = "Program";
    program.depsSupported = true;
    persona.partitions.push_back(program);

    SPersonaPartition piano;
    piano.name = "Piano";
    piano.banks = banksFor(pianos, "Piano");
    piano.fileCnt = pianos;
    piano.namePrefix = "Grand";
    piano.versionedNames = true;
    piano.cacheable = true;
    piano.fileType = 0x54504E4F;
    persona.partitions.push_back(piano);

    SPersonaPartition samples_;
    samples_.name = "Samp Lib";
    samples_.banks = banksFor(samples, "Samples");
    samples_.fileCnt = samples;
    samples_.namePrefix = "Sample";
    samples_.versionedNames = true;
    samples_.cacheable = true;
    samples_.fileType = 0x54534D50;
    samples_.totalBlocks = 1u << 20;
    persona.partitions.push_back(samples_);
    return persona;
}
}  // namespace SimInstrument
