/*
 * Snapshots copy names and contents out of the simulated file system under its lock, so they stay
 * valid while the instrument goes on changing. Scramble and Edit change the same storage, partly
 * directly and partly through PutFile, and KeptDifferences turns two kept states into readable
 * lines. A typical test takes a state, scrambles, restores and compares.
 */
#include "tests/SimInstrument/Plug/Scramble.h"

#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace SimInstrument
{
CSnapshot TakeSnapshot(CSimFileTransfer& instrument, unsigned partition)
{
    // Held for the whole walk, so the copy shows one moment and no file changes halfway through.
    std::lock_guard<std::mutex> lock(instrument.Lock());
    CSnapshot snapshot;
    const SSimPartition& p = instrument.Partition(partition);
    for (unsigned bank = 0; bank < p.banks.size(); ++bank)
        for (const auto& [location, file] : p.banks[bank].files)
            snapshot[{bank, location}] = {file.name, file.data};
    return snapshot;
}

CKept TakeKept(CSimFileTransfer& instrument, const std::vector<unsigned>& partitions)
{
    std::lock_guard<std::mutex> lock(instrument.Lock());
    CKept kept;
    for (unsigned partition : partitions)
    {
        const SSimPartition& p = instrument.Partition(partition);
        // Empty banks add no entries, so a difference in the number of banks alone does not show
        // up in a comparison.
        for (unsigned bank = 0; bank < p.banks.size(); ++bank)
            for (const auto& [location, file] : p.banks[bank].files)
                kept[{partition, bank, location}] = {file.name, file.data, file.type, file.category, file.version,
                                                     file.date};
    }
    return kept;
}

std::string Shown(const SKeptFile& file)
{
    std::ostringstream out;
    out << '"';
    // Read as unsigned char so that bytes from 0x80 up stay positive; the backslash is escaped
    // too, as \x5c, to keep it distinct from the escapes. std::dec then restores decimal for the
    // numbers that follow.
    for (unsigned char c : file.name)
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out << c;
        else
            out << "\\x" << std::hex << unsigned(c) << std::dec;
    out << "\" " << file.data.size() << " bytes, type " << file.type << ", category " << file.category << ", version "
        << file.version << ", date " << file.date;
    return out.str();
}

std::vector<std::string> KeptDifferences(const CKept& before, const CKept& after)
{
    std::vector<std::string> lines;
    const auto at = [](const auto& key) {
        return "partition " + std::to_string(std::get<0>(key)) + " bank " + std::to_string(std::get<1>(key)) +
               " place " + std::to_string(std::get<2>(key)) + ": ";
    };
    // The first pass finds lost and changed files, the second only places new in after, so a file
    // that moved gives two lines: one for its old place and one for its new.
    for (const auto& [key, file] : before)
        if (const auto found = after.find(key); found == after.end() || !(found->second == file))
            lines.push_back(at(key) + Shown(file) + " came back as " +
                            (found == after.end() ? std::string("nothing") : Shown(found->second)));
    for (const auto& [key, file] : after)
        if (!before.count(key))
            lines.push_back(at(key) + Shown(file) + " was not there before");
    return lines;
}

void Scramble(CSimFileTransfer& instrument, unsigned partition)
{
    unsigned deleted = 0, changedAt = 0;
    SSimFile changed;
    {
        // The lock ends with this block because Edit takes it again, and a std::mutex must not be
        // locked twice by one thread.
        std::lock_guard<std::mutex> lock(instrument.Lock());
        SSimPartition& p = instrument.Partition(partition);
        auto& first = p.banks.front().files;
        if (first.size() < 5)
            throw std::invalid_argument("Scramble needs five files in the first bank");
        // Counts from the start of the map at each call, so after an erase the same index means
        // the next file.
        auto file = [&](unsigned i) { return std::next(first.begin(), i); };
        // Only the contents are exchanged; the two locations, being map keys, stay.
        std::swap(file(0)->second, file(1)->second);
        auto& last = p.banks.back().files;
        // The lowest unused location: with 0, 1 and 3 taken it is 2.
        unsigned free = 0;
        while (last.count(free))
            ++free;
        last[free] = file(2)->second;
        // With files at 0 to 4, this erases 2, the next erase takes 3 (kept in deleted), and
        // changedAt becomes 4.
        first.erase(file(2));
        // The former fourth and fifth files are now the third and fourth.
        deleted = file(2)->first;
        first.erase(file(2));
        changedAt = file(2)->first;
        changed = file(2)->second;
    }
    Edit(instrument, partition, 0, changedAt);
    instrument.PutFile(partition, 0, deleted, "Scrambled", FtBytes(100, 0x33), changed.type);
}

void Edit(CSimFileTransfer& instrument, unsigned partition, unsigned bank, unsigned location)
{
    SSimFile changed;
    {
        std::lock_guard<std::mutex> lock(instrument.Lock());
        changed = instrument.Partition(partition).banks.at(bank).files.at(location);
    }
    // The XOR alters every byte and keeps the size; a second Edit brings the first bytes back,
    // though with a still later date. An empty file changes only its date.
    for (uint8_t& byte : changed.data)
        byte = uint8_t(byte ^ 0x5A);
    instrument.PutFile(partition, bank, location, changed.name, changed.data, changed.type);
    {
        // Later by no whole number of hours, so that hosts comparing by date see
        // the change even where they allow for time-zone shifts.
        std::lock_guard<std::mutex> lock(instrument.Lock());
        instrument.Partition(partition).banks.at(bank).files.at(location).date = changed.date + 12345;
    }
}

void MakeOver4GiB(SPersonaPartition& partition)
{
    // 65536 * 70000 is 4,587,520,000 bytes, above the 4,294,967,296 that 32 bits can count; 65,536
    // blocks would only just reach that limit.
    partition.blockSize = 65536;
    partition.totalBlocks = 70000;
}
}  // namespace SimInstrument
