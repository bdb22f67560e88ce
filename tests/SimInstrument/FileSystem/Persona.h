// Fills the simulated instrument's file system like a given model: its
// partitions with their flags by role, their banks and thousands of
// deterministic files. Whole-instrument personas build on it.
#pragma once

#include "tests/SimInstrument/FileSystem/SimFileSystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SimInstrument
{
struct SPersonaBank
{
    std::string name;
    uint32_t entryCnt = 128;
};

// One file as a partition's content generator makes it.
struct SPersonaFile
{
    FtBytes data;
    uint32_t version = 0;
    uint32_t category = SimFT::kNone;
    std::vector<SimFT::SDepSpec> deps;
};

struct SPersonaPartition
{
    std::string name;
    uint32_t blockSize = 4096;
    uint32_t totalBlocks = 65536;
    uint32_t fileOverhead = 0;
    uint32_t nameLimit = 32;
    // The flags by the role the host gives them.
    bool hidden = false;
    bool namesMayRepeat = false;
    bool eraseSupported = true;
    bool depsSupported = false;
    bool crcListed = true;
    bool cacheable = false;
    bool stripIllegalChars = false;
    bool compareByDate = false;
    bool compareByCRC = false;
    std::vector<SPersonaBank> banks;
    // Files fill the banks in order from location 0.
    uint32_t fileCnt = 0;
    std::string namePrefix = "File";
    // Names end in a version "1.N" with N from 0 to 9, as sound names do.
    bool versionedNames = false;
    uint32_t fileSize = 64;
    uint32_t fileType = 0x54505247;
    // With a number, each bank takes at most that many files before the
    // next bank is started; 0 fills each bank up.
    uint32_t filesPerBank = 0;
    // Makes file i at (bank, location); without one every file holds
    // fileSize bytes of a pattern of its own.
    std::function<SPersonaFile(uint32_t index, unsigned bank, unsigned location)> content;
};

struct SPersona
{
    std::vector<SPersonaPartition> partitions;
    uint32_t contentVersion = 1;
};

// The name of file i of the partition; the same for every run.
std::string PersonaFileName(const SPersonaPartition& partition, uint32_t index);

// Adds the persona's partitions after those already there; returns the
// number of the first one added.
unsigned ApplyPersona(CSimFileTransfer& instrument, const SPersona& persona);

// An instrument with "Program", "Piano" and "Samp Lib" partitions holding the
// given numbers of files, with versioned sound names, in banks of 1000.
SPersona MakeSoundLibraryPersona(uint32_t programs, uint32_t pianos, uint32_t samples);
}  // namespace SimInstrument
