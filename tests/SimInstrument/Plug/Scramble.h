// Changes to a simulated instrument's files made behind the host's back, as a
// player at the panel makes them between a backup and a restore, and a
// snapshot of a partition to compare byte for byte afterwards.
#pragma once

#include "tests/SimInstrument/FileSystem/Persona.h"

#include <map>
#include <vector>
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

// Everything the instrument keeps of a file but its dependency links.
struct SKeptFile
{
    std::string name;
    FtBytes data;
    uint32_t type = 0, category = 0, version = 0, date = 0;
    bool operator==(const SKeptFile&) const = default;
};

// Files of the partitions by partition, bank and location.
using CKept = std::map<std::tuple<unsigned, unsigned, unsigned>, SKeptFile>;

CKept TakeKept(CSimFileTransfer& instrument, const std::vector<unsigned>& partitions);

// The file as a line of a failure message; bytes outside printable ASCII as \xNN.
std::string Shown(const SKeptFile& file);

// Each difference between before and after as a line: a file lost or changed
// ("partition 1 bank 2 place 3: ... came back as ..."), or one that was not there.
std::vector<std::string> KeptDifferences(const CKept& before, const CKept& after);

// The first five files of the partition's first bank: the first two swap
// places, the third moves to the first free place of the last bank, the
// fourth is deleted, the fifth gets other bytes and a later date; a new file
// "Scrambled" takes the fourth's place. The partition needs at least five
// files in its first bank.
void Scramble(CSimFileTransfer& instrument, unsigned partition);

// The file at the place gets other bytes of the same size and a later date,
// as an edit at the instrument's panel gives it.
void Edit(CSimFileTransfer& instrument, unsigned partition, unsigned bank, unsigned location);

// The partition reports more than 4 GiB (64 KiB blocks) while its files stay small.
void MakeOver4GiB(SPersonaPartition& partition);
}  // namespace SimInstrument
