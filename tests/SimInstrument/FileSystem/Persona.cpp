/*
 * Fills a simulated instrument from a persona. ApplyPersona adds each partition, sets its flags,
 * adds its banks and then puts files into them by a running index. The index and the partition's
 * settings decide a file's name and, without a content generator, its bytes, so repeated runs give
 * the same files. MakeSoundLibraryPersona only builds a description, which must still be applied.
 */
#include "tests/SimInstrument/FileSystem/Persona.h"

#include <algorithm>
#include <cstdio>

namespace SimInstrument
{
std::string PersonaFileName(const SPersonaPartition& partition, uint32_t index)
{
    char text[64];
    // Prefix "Grand" and index 12 give "Grand 00012 1.2" with versions and "Grand 00012" without.
    if (partition.versionedNames)
        std::snprintf(text, sizeof text, "%s %05u 1.%u", partition.namePrefix.c_str(), index, index % 10);
    else
        std::snprintf(text, sizeof text, "%s %05u", partition.namePrefix.c_str(), index);
    return text;
}

uint32_t PersonaBankFill(const SPersonaPartition& partition, unsigned bank)
{
    // With 128 entries, a filesPerBank of 50 gives 50, while 300 and 0 both give 128.
    const uint32_t entries = partition.banks[bank].entryCnt;
    return partition.filesPerBank ? std::min(partition.filesPerBank, entries) : entries;
}

unsigned ApplyPersona(CSimFileTransfer& instrument, const SPersona& persona)
{
    instrument.SetContentVersion(persona.contentVersion);
    // Stays ~0u when the persona has no partitions.
    unsigned first = ~0u;
    for (const SPersonaPartition& spec : persona.partitions)
    {
        const unsigned p = instrument.AddPartition(spec.name, spec.blockSize, spec.totalBlocks);
        first = std::min(first, p);
        {
            // The block ends the lock before AddBank, which takes the same mutex and would
            // otherwise wait for ever.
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
        // The index runs on from bank to bank; files beyond what the banks take are not made.
        for (unsigned b = 0; b < spec.banks.size() && index < spec.fileCnt; ++b)
        {
            for (uint32_t l = 0; l < PersonaBankFill(spec, b) && index < spec.fileCnt; ++l, ++index)
            {
                if (spec.content)
                {
                    SPersonaFile made = spec.content(index, b, l);
                    SSimFile& file = instrument.PutFile(p, b, l, PersonaFileName(spec, index), std::move(made.data),
                                                        spec.fileType);
                    // Takes the lock itself, so it must come before the lock below. With the CRC
                    // known, the same content uploaded later gets the same version back.
                    instrument.KnowVersion(file.crc, made.version);
                    std::lock_guard<std::mutex> lock(instrument.Lock());
                    file.version = made.version;
                    file.category = made.category;
                    file.deps = std::move(made.deps);
                    continue;
                }
                FtBytes data(spec.fileSize);
                // File 1 starts with the bytes 31, 38, 45; values wrap at 256.
                for (uint32_t i = 0; i < spec.fileSize; ++i)
                    data[i] = uint8_t((index * 31 + i * 7) & 0xFF);
                instrument.PutFile(p, b, l, PersonaFileName(spec, index), std::move(data), spec.fileType);
            }
        }
    }
    return first;
}

SPersona MakeSoundLibraryPersona(uint32_t programs, uint32_t pianos, uint32_t samples)
{
    SPersona persona;
    auto add = [&](const char* name, uint32_t files, const char* prefix, bool sound, uint32_t type) {
        SPersonaPartition p;
        p.name = name;
        // There is at least one bank: 0 and 1000 files both give one, 1001 files give two.
        for (uint32_t b = 0; b == 0 || b * 1000 < files; ++b)
            p.banks.push_back({std::string(prefix) + " " + std::to_string(b + 1), 1000});
        p.fileCnt = files;
        p.namePrefix = prefix;
        p.versionedNames = sound;
        p.cacheable = sound;
        p.depsSupported = !sound;
        p.fileType = type;
        p.totalBlocks = 1u << 20;
        persona.partitions.push_back(p);
    };
    add("Program", programs, "Program", false, 0x54505247);
    add("Piano", pianos, "Grand", true, 0x54504E4F);
    add("Samp Lib", samples, "Sample", true, 0x54534D50);
    return persona;
}
}  // namespace SimInstrument
