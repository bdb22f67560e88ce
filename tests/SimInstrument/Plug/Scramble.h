// Changes to a simulated instrument's files made behind the host's back, as a
// player at the panel makes them between a backup and a restore, and a
// snapshot of a partition to compare byte for byte afterwards.
#pragma once

#include "tests/SimInstrument/FileSystem/Persona.h"

#include <map>
#include <string>
#include <tuple>

namespace SimInstrument
{
struct SSnapshotFile
{
    std::string name;
    FtBytes data;
    bool operator==(const SSnapshotFile&) const = default;
};

// Files by bank and location.
using CSnapshot = std::map<std::tuple<unsigned, unsigned>, SSnapshotFile>;

CSnapshot TakeSnapshot(CSimFileTransfer& instrument, unsigned partition);

// The first five files of the partition's first bank: the first two swap
// places, the third moves to the first free place of the last bank, the
// fourth is deleted, the fifth gets other bytes and a later date; a new file
// "Scrambled" takes the fourth's place. The partition needs at least five
// files in its first bank.
void Scramble(CSimFileTransfer& instrument, unsigned partition);

// The partition reports more than 4 GiB (64 KiB blocks) while its files stay small.
void MakeOver4GiB(SPersonaPartition& partition);
}  // namespace SimInstrument
