// A model-based random test of the file manager against the simulated
// instrument. A seeded generator plays sequences of user commands over
// partitions whose names are unique or may repeat, with room to spare or
// little of it. After every command the image must equal what the
// instrument really holds, every file of a partition of unique names must be
// found by its name, no file the command did not name may have changed, and a
// command that succeeded must have done what it said. A multi-file command
// may be cancelled in its middle, and the cable may be pulled at any request
// of a command and plugged in again; afterwards the image read again must
// equal the instrument, no file may be lost beyond what the command was
// writing, and every step reported successful must have happened. Some
// downloads are larger than the room the partition has left, and now and
// then a command is given again once it has ended, as a user drops the same
// files twice or retries what failed: every command that fails must name its
// failure, also when it repeats the one before. Every other
// sequence runs with unique names organized, as the models that keep names
// unique have it. A third, chosen apart, run on tight partitions: every
// place taken and fewer free blocks than the files replaced there; a
// replacement the partition holds once the old file is gone must succeed,
// and a file deleted ahead of a replacement that did not come must be named
// in the failure. From the moment a command that updates the image ahead of
// execution is planned, and at every step of its queue, the image's files
// and counters must be those the queue leaves, until the queue ends or
// fails. Any request of a replacing download, by a drop, a bundle or a bank
// transfer, may be refused or go unanswered, the partition's listing and the
// frame's End among them, also where the user cancels or the cable is
// pulled: the image read afterwards must still equal the instrument. A
// reply that comes after its request was given up (a cancel, a time-out)
// must never fail a later request. A restore writes a partition back from an
// archive, whole or by name, under the same rules, with any of its requests
// refused or unanswered, the erase among them; the bundle's and the bank's
// roads send several files, the bank's sets also naming files of the bank
// itself. A command that writes files never leaves two whole files of one
// name where names are unique, also after a command before it left a file
// whose details were refused under the unread name.
//
// The test suite runs a short fixed-seed run. scripts/soak.sh runs a long one
// through KORVALO_SOAK_SEQUENCES and KORVALO_SOAK_SEED; a failing sequence is
// shrunk to the shortest command list that still fails, which is printed with
// its seed. KORVALO_SOAK_TRACE writes each command as it is issued.

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/Product/Product.h"

#include <wx/filefn.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <sstream>

namespace EngineFixture
{
namespace
{
// One partition of the instrument the sequences run on.
struct SPartitionShape
{
    const char* name;
    std::vector<unsigned> banks;
    unsigned totalBlocks;
    bool namesMayRepeat;
    bool eraseSupported;
};

// Program and Samp Lib keep names unique, Piano and Style let them repeat;
// Program and Style have room to spare, Piano and Samp Lib very little.
const SPartitionShape kShapes[] = {
    {"Program", {8, 8}, 400, false, true},
    {"Piano", {6, 6}, 24, true, true},
    {"Samp Lib", {6}, 16, false, false},
    {"Style", {8}, 400, true, false},
};
constexpr unsigned kPartitionCnt = 4;
constexpr unsigned kBlockSize = 1024;
const char* const kNames[] = {"Pad", "Bass", "Lead", "Keys", "Str", "Brass", "Organ"};

enum class EKind
{
    Download,
    Delete,
    Rename,
    Category,
    Copy,
    Move,
    Swap,
    Erase,
    Upload,
    // A file replaced as a bundle replaces it: the file of its name, found
    // by name also where names may repeat, makes way while the new one goes
    // to the target.
    AtTarget,
    // A set of files sent into one bank, which is emptied first; a file of
    // the same name in another bank is replaced.
    Bank,
    // A backup archive written back into a partition: whole (every file
    // deleted, each file of a name the archive holds replaced by the
    // archive's file, the partition erased where it needs the room), or by
    // name (the files the archive does not hold deleted, those it holds kept,
    // the ones missing written).
    Restore,
};

// One user command, with every argument fixed, so that a sequence replays
// the same whatever was removed from it while it is shrunk.
struct SCommand
{
    EKind kind = EKind::Download;
    unsigned partition = 0;
    std::vector<SFileSpec> first;   // the files the command names
    std::vector<SFileSpec> second;  // where they go (copy, move, swap)
    // Download: the files' names and sizes, the target and the replace mode.
    std::vector<std::pair<std::string, unsigned>> files;
    unsigned bank = kNone;
    unsigned location = kNone;
    bool replace = false;
    std::string name;  // rename
    unsigned category = 0;
    // Issued while the command before it still runs, so that its steps join
    // the running queue.
    bool joins = false;
    // The same command as the one before it, given again once that one has
    // ended; a download writes the same files again.
    bool again = false;
    // The command whose files a download writes (-1: its own).
    int dataOf = -1;
    // A restore writes its partition whole rather than by name.
    bool whole = false;
    // The user cancels while the instrument answers this request, after
    // skipping cancelSkip of them: by the progress window's Cancel (the next
    // progress report is answered with cancel) or by an abort.
    bool cancel = false;
    SimFT::EMsgID cancelAt = SimFT::eReqBegin;
    unsigned cancelSkip = 0;
    bool cancelByProgress = false;
    // The cable is pulled when the instrument has this request after skipping
    // unplugSkip of them, or once the command has ended if it never comes;
    // then it is plugged in again.
    bool unplug = false;
    SimFT::EMsgID unplugAt = SimFT::eReqBegin;
    unsigned unplugSkip = 0;
    // A download that replaces files meets an instrument that refuses this
    // request, or carries it out and never answers, after faultSkip of them.
    bool fault = false;
    bool silent = false;
    SimFT::EMsgID faultAt = SimFT::eReqBegin;
    unsigned faultSkip = 0;

    std::string Describe() const
    {
        auto places = [](std::vector<SFileSpec> const& list) {
            std::string out;
            for (auto const& at : list)
                out += (out.empty() ? "" : " ") + Addr(at);
            return out;
        };
        std::string out = joins ? "(joins) " : again ? "(again) " : "";
        if (cancel)
            out += std::string(cancelByProgress ? "(cancel" : "(abort") + " at request " +
                   std::to_string(unsigned(cancelAt)) + " after " + std::to_string(cancelSkip) + ") ";
        if (unplug)
            out += "(unplug at request " + std::to_string(unsigned(unplugAt)) + " after " + std::to_string(unplugSkip) +
                   ") ";
        if (fault)
            out += std::string(silent ? "(silence" : "(refusal") + " at request " + std::to_string(unsigned(faultAt)) +
                   " after " + std::to_string(faultSkip) + ") ";
        switch (kind)
        {
        case EKind::Download:
        case EKind::AtTarget:
        case EKind::Bank:
        {
            out += std::string(kind == EKind::Bank ? "Bank download" : "Download") + " to " +
                   Addr(SFileSpec(partition, bank, location)) + (kind == EKind::AtTarget ? " replace at target"
                                                                 : replace             ? " replace"
                                                                                       : "") +
                   ":";
            for (auto const& [n, size] : files)
                out += " " + n + "(" + std::to_string(size) + ")";
            return out;
        }
        case EKind::Delete: return out + "Delete " + places(first);
        case EKind::Rename: return out + "Rename " + places(first) + " to " + name;
        case EKind::Category: return out + "Category " + places(first) + " = " + std::to_string(category);
        case EKind::Copy: return out + "Copy " + places(first) + " to " + places(second);
        case EKind::Move: return out + "Move " + places(first) + " to " + places(second);
        case EKind::Swap: return out + "Swap " + places(first) + " with " + places(second);
        case EKind::Erase: return out + "Erase " + std::to_string(partition);
        case EKind::Upload: return out + "Upload " + places(first);
        case EKind::Restore:
        {
            out += std::string(whole ? "Restore whole " : "Restore by name ") + std::to_string(partition) + ":";
            for (auto const& [n, size] : files)
                out += " " + n + "(" + std::to_string(size) + ")";
            return first.empty() ? out : out + ", deleting " + places(first);
        }
        }
        return out;
    }
};

// Whether the command writes files: a drop, or the bundle's, the bank's or the restore's road.
bool Writes(EKind kind)
{
    return kind == EKind::Download || kind == EKind::AtTarget || kind == EKind::Bank || kind == EKind::Restore;
}

// What a place of the instrument holds.
struct SHeld
{
    std::string name;
    uint32_t size = 0;
    uint32_t category = 0;
    FtBytes data;
    bool operator==(SHeld const& o) const
    {
        return name == o.name && size == o.size && category == o.category && data == o.data;
    }
};
using CContents = std::map<SFileSpec, SHeld>;

struct SSequence
{
    uint64_t seed = 0;
    std::vector<SCommand> commands;
    // The file manager organizes unique names, as the program has it for the
    // newer models: a file of a unique name added ahead of execution pushes
    // the earlier file of that name out of the image.
    bool organized = false;
    // Every place of every partition holds a file, and few blocks are free.
    bool tight = false;
};

// Whether the sequence of the seed runs on tight partitions: about a third do.
bool TightFor(uint64_t seed)
{
    return std::mt19937_64(seed ^ 0x165667B19E3779F9ull)() % 3 == 0;
}

// The blocks a file of that size takes in the sequences' partitions.
unsigned BlocksOf(unsigned size)
{
    return (size + 16 + kBlockSize - 1) / kBlockSize;
}

// Whether the sequence of the seed organizes unique names: every other
// seed, so that a short run of seeds plays both naming rules on roomy and on
// tight partitions. Apart from the instrument and the commands, so that a
// seed draws the same instrument and commands either way.
bool OrganizedFor(uint64_t seed)
{
    return seed % 2 == 1;
}

// Whether the command's steps update the image ahead of execution, so that
// the image shows what its queue leaves while it runs.
bool UpdatesAhead(EKind kind)
{
    switch (kind)
    {
    case EKind::Download:
    case EKind::Delete:
    case EKind::Rename:
    case EKind::Category:
    case EKind::Move:
    case EKind::Swap: return true;
    default: return false;
    }
}

class FileManagerModel : public CEngineTest
{
protected:
    // The instrument of the sequence: the four partitions with files drawn from the seed.
    void Build(uint64_t seed, bool organized, bool tight = false)
    {
        if (tight)
            return BuildTight(seed, organized);
        Restart();
        // As the connection sets it from the model, for this and every later
        // file manager of the sequence (a reconnect makes a new one).
        config.uniqueNames = organized;
        ++m_plays;
        std::mt19937_64 random(seed);
        for (unsigned p = 0; p < kPartitionCnt; ++p)
        {
            SPartitionShape const& shape = kShapes[p];
            sim->AddPartition(shape.name, kBlockSize, shape.totalBlocks);
            sim->Partition(p).info.fileOverhead = 16;
            sim->Partition(p).info.namesMayRepeat = shape.namesMayRepeat;
            sim->Partition(p).info.eraseSupported = shape.eraseSupported;
            // Files are compared by checksum, so that a bank transfer asks
            // about a file of its set that another bank holds.
            sim->Partition(p).info.usageUnknown = true;
            for (unsigned b = 0; b < shape.banks.size(); ++b)
                sim->AddBank(p, "B" + std::to_string(b), shape.banks[b]);
            unsigned blocks = 0;
            std::set<std::string> used;
            for (unsigned b = 0; b < shape.banks.size(); ++b)
                for (unsigned l = 0; l < shape.banks[b]; ++l)
                {
                    if (random() % 3 != 0)
                        continue;
                    const unsigned size = 100 + unsigned(random() % 2500);
                    const unsigned need = (size + 16 + kBlockSize - 1) / kBlockSize;
                    std::string name = kNames[random() % std::size(kNames)];
                    if (!shape.namesMayRepeat && !used.insert(name).second)
                        continue;
                    if (blocks + need > shape.totalBlocks / 2)
                        continue;
                    blocks += need;
                    sim->PutFile(p, b, l, name, Bytes(size, unsigned(random())));
                }
        }
        Connect();
        StartUp();
    }

    // The same four partitions with every place taken, each file of a unique
    // name named apart, and 0 to 2 free and 0 to 3 deleted blocks.
    void BuildTight(uint64_t seed, bool organized)
    {
        Restart();
        config.uniqueNames = organized;
        m_tight = true;
        ++m_plays;
        std::mt19937_64 random(seed);
        for (unsigned p = 0; p < kPartitionCnt; ++p)
        {
            SPartitionShape const& shape = kShapes[p];
            sim->AddPartition(shape.name, kBlockSize, 0);
            sim->Partition(p).info.fileOverhead = 16;
            sim->Partition(p).info.namesMayRepeat = shape.namesMayRepeat;
            sim->Partition(p).info.eraseSupported = shape.eraseSupported;
            // Files are compared by checksum, so that a bank transfer asks
            // about a file of its set that another bank holds.
            sim->Partition(p).info.usageUnknown = true;
            unsigned blocks = 0;
            unsigned n = 0;
            for (unsigned b = 0; b < shape.banks.size(); ++b)
            {
                sim->AddBank(p, "B" + std::to_string(b), shape.banks[b]);
                for (unsigned l = 0; l < shape.banks[b]; ++l, ++n)
                {
                    const unsigned size = 100 + unsigned(random() % 2500);
                    std::string name = kNames[shape.namesMayRepeat ? random() % std::size(kNames) : n % std::size(kNames)];
                    if (!shape.namesMayRepeat && n >= std::size(kNames))
                        name += std::to_string(n);
                    blocks += BlocksOf(size);
                    sim->PutFile(p, b, l, name, Bytes(size, unsigned(random())));
                }
            }
            const unsigned deleted = shape.eraseSupported ? unsigned(random() % 4) : 0;
            sim->Partition(p).deletedBlocks = deleted;
            sim->Partition(p).totalBlocks = blocks + deleted + unsigned(random() % 3);
        }
        Connect();
        StartUp();
    }

    // A download that replaces one or two files of a partition with new
    // files that the partition holds once the old ones are gone, but mostly
    // not beside them: by name where names are unique, else one file dropped
    // on a taken place.
    SCommand DrawReplacement(std::mt19937_64& random)
    {
        auto pick = [&](unsigned n) { return unsigned(random() % n); };
        SCommand c;
        c.kind = EKind::Download;
        c.replace = true;
        c.partition = pick(kPartitionCnt);
        const CContents held = Contents(c.partition);
        std::vector<SFileSpec> files;
        for (auto const& [at, file] : held)
            files.push_back(at);
        if (files.empty())
            return DrawCommand(random);
        std::shuffle(files.begin(), files.end(), random);
        const bool repeat = kShapes[c.partition].namesMayRepeat;
        const unsigned count = repeat ? 1 : std::min<unsigned>(1 + pick(2), unsigned(files.size()));
        unsigned room = sim->FreeBlocks(c.partition) +
                        (kShapes[c.partition].eraseSupported ? sim->Partition(c.partition).deletedBlocks : 0);
        for (unsigned i = 0; i < count; ++i)
        {
            SHeld const& old = held.at(files[i]);
            room += BlocksOf(old.size);
            // At least a block is left for each file after this one.
            const unsigned later = count - 1 - i;
            const unsigned blocks = 1 + pick(std::clamp(room > later ? room - later : 1u, 1u, 4u));
            room -= std::min(room, blocks);
            c.files.emplace_back(repeat ? kNames[pick(std::size(kNames))] : old.name,
                                 std::max(50u, blocks * kBlockSize - 16 - pick(900)));
        }
        if (repeat)
        {
            c.bank = files[0].bank;
            c.location = files[0].location;
        }
        return c;
    }

    // A replacement on a tight partition that the partition holds once the
    // replaced files are gone is not refused.
    std::string RefusedReplacement(SCommand const& c, CContents const& before, EResult result) const
    {
        if (!Writes(c.kind) || !c.replace || result == ICommand::kResult_Success)
            return {};
        // While the image holds a file whose details the instrument refused,
        // a replacement that finds its files by name is refused with the reason.
        if (m_unread.count(c.partition) && result == ICommand::kResult_NotReady)
            return {};
        auto refused = [&] {
            return "a replacement the partition holds was refused with " + std::to_string(int(result)) + ": " +
                   fm->GetDetailedErrorString().utf8_string() + "\n";
        };
        // A partition written whole holds the archive once every file is gone.
        if (c.kind == EKind::Restore)
        {
            unsigned required = 0;
            unsigned freed = 0;
            for (auto const& [name, size] : c.files)
                required += BlocksOf(size);
            for (auto const& [at, held] : before)
                if (at.partition == c.partition)
                    freed += BlocksOf(held.size);
            return required > m_room + freed ? std::string() : refused();
        }
        if (!m_tight)
            return {};
        std::set<SFileSpec> replaced;
        std::set<std::string> names;
        unsigned required = 0;
        unsigned freed = 0;
        // The bank's own files make way for the set.
        if (c.kind == EKind::Bank)
            for (auto const& [at, held] : before)
                if (at.partition == c.partition && at.bank == c.bank)
                    freed += BlocksOf(held.size);
        for (auto const& [name, size] : c.files)
        {
            // Two files of one name are refused before any room is looked at.
            if (!names.insert(name).second)
                return {};
            required += BlocksOf(size);
            const bool byPlace = kShapes[c.partition].namesMayRepeat && c.kind == EKind::Download;
            for (auto const& [at, held] : before)
                if (at.partition == c.partition && !replaced.count(at) &&
                    (byPlace ? at.bank == c.bank && at.location == c.location : held.name == name))
                {
                    replaced.insert(at);
                    if (c.kind != EKind::Bank || at.bank != c.bank)
                        freed += BlocksOf(held.size);
                    break;
                }
        }
        if ((c.kind != EKind::Bank && replaced.size() < c.files.size()) || required > m_room + freed)
            return {};
        return refused();
    }

    // A folder of its own for each command of each play: the same local file
    // is never written twice.
    wxString Folder(const char* kind, unsigned index) const
    {
        const wxString play = m_dir.GetDir() + "/" + std::to_string(m_plays);
        const wxString folder = play + "/" + kind + std::to_string(index);
        for (wxString const& f : {play, folder})
            if (!wxDirExists(f))
                wxMkdir(f);
        return folder;
    }

    static FtBytes Bytes(unsigned size, unsigned salt)
    {
        FtBytes data(size);
        for (unsigned i = 0; i < size; ++i)
            data[i] = uint8_t(i * 31 + salt);
        return data;
    }

    CContents Contents(unsigned p) const
    {
        CContents out;
        std::lock_guard<std::mutex> lock(sim->Lock());
        SSimPartition const& part = sim->Partition(p);
        for (unsigned b = 0; b < part.banks.size(); ++b)
            for (auto const& [l, f] : part.banks[b].files)
                out[SFileSpec(p, b, l)] = SHeld{f.name, f.size, f.category, f.data};
        return out;
    }

    // A command drawn from what the instrument now holds; now and then a
    // multi-file command is cancelled in its middle, or the cable is pulled
    // at one of the requests a command of its kind sends.
    SCommand Draw(std::mt19937_64& random)
    {
        SCommand c = m_tight && random() % 2 == 0 ? DrawReplacement(random) : DrawCommand(random);
        auto pick = [&](unsigned n) { return unsigned(random() % n); };
        if (pick(8) == 0)
            c = DrawRestore(random);
        if (c.kind == EKind::Download && c.replace && !c.files.empty() && pick(3) == 0)
            c = OtherRoad(c, random);
        const bool multi = (Writes(c.kind) && c.files.size() > 1) ||
                           (c.kind == EKind::Delete && c.first.size() > 1);
        if (multi && pick(2) == 0)
        {
            // A download that replaces files is mostly cancelled around a delete.
            const std::vector<SimFT::EMsgID> requests =
                c.kind == EKind::Delete ? std::vector<SimFT::EMsgID>{SimFT::eReqFileDelete}
                : c.replace ? std::vector<SimFT::EMsgID>{SimFT::eReqFileDelete, SimFT::eReqFileDelete,
                                                         SimFT::eReqFileCreate, SimFT::eReqFileWrite,
                                                         SimFT::eReqFileMove}
                            : std::vector<SimFT::EMsgID>{SimFT::eReqFileCreate, SimFT::eReqFileWrite};
            c.cancel = true;
            c.cancelAt = requests[pick(unsigned(requests.size()))];
            c.cancelSkip = pick(2);
            c.cancelByProgress = pick(2) == 0;
        }
        if (pick(10) == 0)
        {
            std::vector<SimFT::EMsgID> requests = {SimFT::eReqBegin, SimFT::eReqEnd, SimFT::eQryPartState};
            switch (c.kind)
            {
            case EKind::Download:
            case EKind::AtTarget:
            case EKind::Bank:
            case EKind::Restore:
                requests.insert(requests.end(), {SimFT::eReqFileCreate, SimFT::eReqFileWrite, SimFT::eReqFileDelete,
                                                 SimFT::eReqFileMove, SimFT::eReqEraseBlock});
                break;
            case EKind::Delete: requests.push_back(SimFT::eReqFileDelete); break;
            case EKind::Rename: requests.push_back(SimFT::eReqFileRename); break;
            case EKind::Category: requests.push_back(SimFT::eReqFileSetCategory); break;
            case EKind::Copy: requests.insert(requests.end(), {SimFT::eReqFileCopy, SimFT::eQryFileInfo}); break;
            case EKind::Move: requests.push_back(SimFT::eReqFileMove); break;
            case EKind::Swap: requests.push_back(SimFT::eReqFileSwap); break;
            case EKind::Erase: requests.push_back(SimFT::eReqEraseBlock); break;
            case EKind::Upload: requests.insert(requests.end(), {SimFT::eReqFileOpen, SimFT::eReqFileRead}); break;
            }
            c.unplug = true;
            c.unplugAt = requests[pick(unsigned(requests.size()))];
            c.unplugSkip = pick(3);
        }
        // A restore meets a fault at any of its requests, the erase included, one time in two.
        if (Writes(c.kind) && (c.replace || c.kind == EKind::Restore) && pick(c.kind == EKind::Restore ? 2 : 4) == 0)
        {
            // Any request of a replacing download, by any road, may be
            // refused or go unanswered, the partition's listing and the
            // frame's End among them, also where the user cancels or the
            // cable is pulled.
            const SimFT::EMsgID requests[] = {SimFT::eReqBegin,      SimFT::eReqFileDelete, SimFT::eReqEraseBlock,
                                              SimFT::eReqFileCreate, SimFT::eReqFileWrite,  SimFT::eReqFileClose,
                                              SimFT::eReqFileMove,   SimFT::eQryFileInfo,   SimFT::eReqEnd,
                                              SimFT::eQryPartState,  SimFT::eQryFileIterate};
            c.fault = true;
            c.faultAt = requests[pick(unsigned(std::size(requests)))];
            c.faultSkip = pick(2);
            c.silent = pick(2) == 0;
        }
        return c;
    }

    // A replacing download sent by the bundle's road (its first file, named
    // as a file the partition holds, to a bank or anywhere) or, into a
    // partition of unique names with several banks, by the bank's road.
    SCommand OtherRoad(SCommand c, std::mt19937_64& random)
    {
        auto pick = [&](unsigned n) { return unsigned(random() % n); };
        SPartitionShape const& shape = kShapes[c.partition];
        const CContents held = Contents(c.partition);
        if (!shape.namesMayRepeat && shape.banks.size() > 1 && pick(2) == 0)
        {
            c.kind = EKind::Bank;
            c.bank = pick(unsigned(shape.banks.size()));
            c.location = kNone;
            // Now and then the set carries names of files the bank itself holds.
            std::vector<std::string> own;
            for (auto const& [at, file] : held)
                if (at.bank == c.bank)
                    own.push_back(file.name);
            std::shuffle(own.begin(), own.end(), random);
            for (auto& file : c.files)
                if (!own.empty() && pick(2) == 0 &&
                    std::none_of(c.files.begin(), c.files.end(), [&](auto const& f) { return f.first == own.back(); }))
                {
                    file.first = own.back();
                    own.pop_back();
                }
            return c;
        }
        c.kind = EKind::AtTarget;
        if (shape.namesMayRepeat && !held.empty())
        {
            // One or two files, each named as a file the partition holds.
            std::vector<std::string> names;
            for (auto const& [at, file] : held)
                if (std::find(names.begin(), names.end(), file.name) == names.end())
                    names.push_back(file.name);
            std::shuffle(names.begin(), names.end(), random);
            c.files.resize(std::min<size_t>(names.size(), 1 + pick(2)));
            for (size_t i = 0; i < c.files.size(); ++i)
            {
                c.files[i].first = names[i];
                if (i > 0)
                    c.files[i].second = 50 + pick(900);
            }
        }
        c.bank = pick(2) == 0 ? kNone : pick(unsigned(shape.banks.size()));
        c.location = kNone;
        return c;
    }

    // A restore of a partition from an archive that holds most of its
    // files' names, now and then a name it lacks, and fits the partition:
    // whole, with new bytes for each file; by name (where names are unique),
    // deleting the files whose names it lacks and writing the missing ones.
    SCommand DrawRestore(std::mt19937_64& random)
    {
        auto pick = [&](unsigned n) { return unsigned(random() % n); };
        SCommand c;
        c.kind = EKind::Restore;
        c.partition = pick(kPartitionCnt);
        SPartitionShape const& shape = kShapes[c.partition];
        c.whole = shape.namesMayRepeat || pick(2) == 0;
        c.replace = c.whole;
        const CContents held = Contents(c.partition);
        unsigned places = 0;
        for (unsigned banks : shape.banks)
            places += banks;
        // The blocks the archive may take: the whole partition, or what is
        // free once the files it lacks are gone.
        unsigned room = sim->FreeBlocks(c.partition) + (shape.eraseSupported ? sim->Partition(c.partition).deletedBlocks : 0);
        unsigned kept = 0;
        std::set<std::string> names;
        std::vector<std::string> keptNames;
        for (auto const& [at, file] : held)
        {
            const bool inArchive = pick(3) != 0 && names.insert(file.name).second;
            if (c.whole || !inArchive)
                room += BlocksOf(file.size);
            if (!inArchive && !c.whole)
                c.first.push_back(at);
            if (inArchive)
                keptNames.push_back(file.name);
            kept += inArchive && !c.whole ? 1 : 0;
        }
        std::vector<std::string> archive = c.whole ? keptNames : std::vector<std::string>{};
        for (unsigned n = pick(3), i = 0; i < n; ++i)
        {
            const std::string name = std::string(kNames[pick(std::size(kNames))]) + "R" + std::to_string(pick(4));
            if (names.insert(name).second)
                archive.push_back(name);
        }
        for (auto const& name : archive)
        {
            if (c.files.size() + kept >= places || room == 0)
                break;
            const unsigned blocks = 1 + pick(std::min(room, 3u));
            room -= blocks;
            c.files.emplace_back(name, std::max(50u, blocks * kBlockSize - 16 - pick(900)));
        }
        if (c.files.empty())
            return DrawCommand(random);
        return c;
    }

    SCommand DrawCommand(std::mt19937_64& random)
    {
        auto pick = [&](unsigned n) { return unsigned(random() % n); };
        SCommand c;
        c.partition = pick(kPartitionCnt);
        SPartitionShape const& shape = kShapes[c.partition];
        const CContents held = Contents(c.partition);
        std::vector<SFileSpec> files;
        for (auto const& [at, file] : held)
            files.push_back(at);
        auto anyPlace = [&] {
            const unsigned b = pick(unsigned(shape.banks.size()));
            return SFileSpec(c.partition, b, pick(shape.banks[b]));
        };
        // Mostly a file, sometimes any place.
        auto somePlace = [&] { return !files.empty() && pick(4) != 0 ? files[pick(unsigned(files.size()))] : anyPlace(); };
        const unsigned roll = pick(100);
        if (files.empty() || roll < 35)
        {
            c.kind = EKind::Download;
            const unsigned n = 1 + pick(3);
            std::set<std::string> names;
            // Now and then one file larger than the room the partition has left.
            const bool tooLarge = pick(8) == 0;
            const unsigned room = sim->FreeBlocks(c.partition) + sim->Partition(c.partition).deletedBlocks;
            for (unsigned i = 0; i < (tooLarge ? 1 : n); ++i)
            {
                std::string name = kNames[pick(std::size(kNames))];
                if (!names.insert(name).second)
                    name += std::to_string(i);
                c.files.emplace_back(name, tooLarge ? (room + 1 + pick(3)) * kBlockSize : 50 + pick(3000));
            }
            c.replace = pick(2) == 0;
            const unsigned target = pick(3);
            if (target >= 1)
            {
                const SFileSpec at = somePlace();
                c.bank = at.bank;
                if (target == 2)
                    c.location = at.location;
            }
            return c;
        }
        if (roll < 47)
        {
            c.kind = EKind::Delete;
            c.first.push_back(files[pick(unsigned(files.size()))]);
            if (files.size() > 1 && pick(3) == 0 && files[0] != c.first[0])
                c.first.push_back(files[0]);
            return c;
        }
        if (roll < 57)
        {
            c.kind = EKind::Rename;
            c.first.push_back(files[pick(unsigned(files.size()))]);
            c.name = kNames[pick(std::size(kNames))];
            return c;
        }
        if (roll < 62)
        {
            c.kind = EKind::Category;
            c.first.push_back(files[pick(unsigned(files.size()))]);
            c.category = pick(6);
            return c;
        }
        if (roll < 72)
        {
            c.kind = EKind::Copy;
            c.first.push_back(files[pick(unsigned(files.size()))]);
            SFileSpec to = pick(3) == 0 ? SFileSpec(c.partition, kNone, kNone) : somePlace();
            if (pick(3) == 0)
                to.location = kNone;
            c.second.push_back(to);
            return c;
        }
        if (roll < 82)
        {
            c.kind = EKind::Move;
            c.first.push_back(files[pick(unsigned(files.size()))]);
            c.second.push_back(somePlace());
            return c;
        }
        if (roll < 92)
        {
            c.kind = EKind::Swap;
            c.first.push_back(files[pick(unsigned(files.size()))]);
            c.second.push_back(somePlace());
            return c;
        }
        if (roll < 96)
        {
            c.kind = EKind::Erase;
            return c;
        }
        c.kind = EKind::Upload;
        c.first.push_back(files[pick(unsigned(files.size()))]);
        return c;
    }

    // Issues the command as the connection does; its result, and in reason the
    // text it gives for a refusal.
    EResult Issue(SCommand const& c, unsigned index, wxString& reason)
    {
        const EResult result = IssueCommand(c, index, reason);
        if (result != ICommand::kResult_Success && reason.empty())
            reason = fm->GetDetailedErrorString();
        return result;
    }
    EResult IssueCommand(SCommand const& c, unsigned index, wxString& reason)
    {
        SFileSpecList first(c.first.begin(), c.first.end()), second(c.second.begin(), c.second.end());
        switch (c.kind)
        {
        case EKind::Download:
        case EKind::AtTarget:
        case EKind::Bank:
        case EKind::Restore:
        {
            CLocalFileCollection files;
            for (auto const& [name, size] : c.files)
            {
                const wxString folder = Folder("c", index);
                const unsigned salt = c.dataOf >= 0 ? unsigned(c.dataOf) : index;
                files.Add(WriteLocalFile(folder, name, Bytes(size, size + salt)));
            }
            if (c.kind == EKind::Restore)
            {
                // As the backup queues it: the deletes, then the partition's
                // download, in one batch under the queue's lock; a refusal
                // drops the whole batch.
                if (!fm->Queue_Lock())
                {
                    reason = "The system seems busy.";
                    return ICommand::kResult_NotReady;
                }
                ICommand::SDownloadSpec target;
                target.partition = c.partition;
                EResult queued = first.empty() ? ICommand::kResult_Success : fm->DeleteAsync(first);
                if (queued == ICommand::kResult_Success)
                    queued = fm->DownloadAsyncStrict(target, files,
                                                     c.whole ? ICommand::kReplaceWhole : ICommand::kReplaceIfDifferent);
                // Files the instrument holds already are no failure: the
                // rest of the batch runs.
                if (queued != ICommand::kResult_Success && queued != ICommand::kResult_UpToDate)
                {
                    reason = fm->GetDetailedErrorString();
                    fm->Queue_Abort();
                    return queued;
                }
                fm->Queue_UnLock();
                return queued;
            }
            ICommand::SDownloadSpec spec;
            spec.partition = c.partition;
            spec.bank = c.bank;
            spec.location = c.location;
            spec.allowOtherBank = 1;
            if (const EResult checked = fm->PreDownload_IsOk(files, fm->PreDownload_GetSpec(spec), &reason))
                return checked;
            reason.clear();
            if (c.kind == EKind::AtTarget)
                return fm->DownloadAsyncStrict(spec, files, ICommand::kReplaceAtTarget);
            if (c.kind == EKind::Bank)
            {
                // A file of the set that another bank holds is asked about: Yes.
                EResult result = ICommand::kResult_GenericError;
                wxTEST_DIALOG(result = fm->DownloadBankAsync(files, c.partition, c.bank),
                              CAnswerBox().Optional(), CAnswerBox().Optional(), CAnswerBox().Optional());
                return result;
            }
            return fm->DownloadAsyncStrict(spec, files, c.replace ? ICommand::kReplaceAlways : ICommand::kReplaceNever);
        }
        case EKind::Delete: return fm->DeleteAsync(first);
        case EKind::Rename:
        {
            wxArrayString names;
            names.Add(c.name);
            return fm->SetFilePropsAsync(1, first, names, {});
        }
        case EKind::Category: return fm->SetFilePropsAsync(2, first, wxArrayString(), {c.category});
        case EKind::Copy: return fm->CopyAsync(first, second);
        case EKind::Move: return fm->MoveAsync(first, second);
        case EKind::Swap: return fm->SwapAsync(first, second);
        case EKind::Erase: return fm->EraseDeletedBlocksAsync(c.partition);
        case EKind::Upload:
        {
            const wxString folder = Folder("up", index);
            return fm->UploadAsync(first, ICommand::EFolderMode(0), Brusk::FileSystem::CFolder(folder));
        }
        }
        return ICommand::kResult_InputArgument;
    }

    // The places a command may change besides places that were empty: those
    // it names, and the files a download replaces (by name where names are
    // unique, else the file at the place it was dropped on).
    static std::set<SFileSpec> Named(SCommand const& c, CContents const& before)
    {
        std::set<SFileSpec> named(c.first.begin(), c.first.end());
        named.insert(c.second.begin(), c.second.end());
        if (!Writes(c.kind) || !c.replace)
            return named;
        for (auto const& [at, held] : before)
        {
            if (at.partition != c.partition)
                continue;
            if ((c.kind == EKind::Bank && at.bank == c.bank) || c.kind == EKind::Restore)
            {
                named.insert(at);
                continue;
            }
            if (kShapes[c.partition].namesMayRepeat && c.kind == EKind::Download)
            {
                if (at.bank == c.bank && at.location == c.location)
                    named.insert(at);
                continue;
            }
            for (auto const& file : c.files)
                if (file.first == held.name)
                    named.insert(at);
        }
        return named;
    }

    // Every difference between the file manager's view and the instrument,
    // and between what the command did and what it may do; empty when sound.
    // The instrument's files as the image lines them up. A file whose
    // details the instrument refused while it was listed keeps its place in
    // the image under the unread name; any file the instrument holds there
    // matches it. Renamed since, it shows its new name, which the instrument
    // must hold there, and its details stay unread.
    std::string HeldAsShown(unsigned p) const
    {
        struct SUnread
        {
            bool renamed = false;
            std::string details;
        };
        std::map<std::pair<unsigned, unsigned>, SUnread> unread;
        CPartition const* image = fm->GetPartitionConst(p);
        const uint32_t unreadSize = Brusk::Protocol::FileTransfer::CFile(SFileSpec()).GetSize();
        for (auto it = image->Begin(); it != image->End(); ++it)
        {
            const bool unreadName = it->second->GetName() == Brusk::Protocol::FileTransfer::kUnreadFileName;
            if (unreadName || (it->second->GetStatus() == SimFT::eFileStatusInvalidChecksum &&
                               it->second->GetSize() == unreadSize))
                unread[{it->first.bank, it->first.location}] = {
                    !unreadName,
                    std::to_string(it->second->GetSize()) + " " + std::to_string(it->second->GetCategory())};
        }
        std::string out;
        for (auto const& [at, held] : Contents(p))
        {
            const auto shown = unread.find({at.bank, at.location});
            out += std::to_string(at.bank) + "," + std::to_string(at.location) + " " +
                   (shown == unread.end() ? held.name + " " + std::to_string(held.size) + " " +
                                                std::to_string(held.category)
                    : shown->second.renamed
                        ? held.name + " " + shown->second.details
                        : Brusk::Protocol::FileTransfer::kUnreadFileName + (" " + shown->second.details)) +
                   "\n";
        }
        return out;
    }

    std::string Check(SCommand const& c, CContents const& before, CContents const& after, EResult result, bool failed)
    {
        std::ostringstream out;
        for (unsigned p = 0; p < kPartitionCnt; ++p)
            if (ImageContents(p) != HeldAsShown(p))
                out << "partition " << p << ": the image shows\n" << ImageContents(p) << "the instrument holds\n"
                    << SimContents(p);
        for (unsigned p = 0; p < kPartitionCnt; ++p)
        {
            CPartition const* image = fm->GetPartitionConst(p);
            auto const& state = image->GetState();
            const uint32_t simDeleted = sim->Partition(p).deletedBlocks;
            if (state.m_freeBlocks != sim->FreeBlocks(p) || state.m_usedBlocks != sim->UsedBlocks(p) ||
                state.m_deletedBlocks != simDeleted || state.m_fileCnt != image->GetFileCnt())
                out << "partition " << p << ": blocks free/used/deleted " << state.m_freeBlocks << "/"
                    << state.m_usedBlocks << "/" << state.m_deletedBlocks << " files " << state.m_fileCnt
                    << ", instrument " << sim->FreeBlocks(p) << "/" << sim->UsedBlocks(p) << "/" << simDeleted
                    << " files " << image->GetFileCnt() << "\n";
            if (!image->IsNamesUnique())
                continue;
            for (auto it = image->Begin(); it != image->End(); ++it)
            {
                CPartition::CFile* found = nullptr;
                if (image->GetFile(it->second->GetName(), &found, CPartition::kCase_Sensitive) != 0)
                    out << "partition " << p << ": " << it->second->GetName() << " at " << Addr(it->first)
                        << " is not found by its name\n";
                else if (it->first < found->GetSpec())
                    out << "partition " << p << ": " << it->second->GetName() << " is found at "
                        << Addr(found->GetSpec()) << ", not first at " << Addr(it->first) << "\n";
            }
        }

        // The places the command names may change; so may places that were
        // empty, for the files a command puts where there is room.
        const std::set<SFileSpec> named = Named(c, before);
        for (auto const& [at, held] : before)
        {
            const auto now = after.find(at);
            if (!named.count(at) && (now == after.end() || !(now->second == held)))
                out << "the file " << held.name << " at " << Addr(at) << " changed though the command did not name it\n";
        }
        if (failed || result != ICommand::kResult_Success)
        {
            if (result != ICommand::kResult_Success && after != before)
                out << "a refused command changed the instrument\n";
            return out.str();
        }

        // A command reported successful did what it said.
        auto holds = [&](SFileSpec const& at) { return after.count(at) > 0; };
        switch (c.kind)
        {
        case EKind::Download:
        case EKind::AtTarget:
        case EKind::Bank:
        case EKind::Restore:
        {
            std::multiset<std::pair<std::string, uint32_t>> added;
            for (auto const& [at, held] : after)
                if (!before.count(at) || !(before.at(at) == held))
                    added.insert({held.name, held.size});
            for (auto const& [name, size] : c.files)
                if (!added.count({name, size}) && !Rewritten(c, after, name, size))
                    out << "downloaded " << name << " is not on the instrument\n";
            if (after.size() + Named(c, before).size() < before.size() + c.files.size())
                out << "files were lost: " << before.size() << " before, " << after.size() << " after\n";
            break;
        }
        case EKind::Delete:
            for (auto const& at : c.first)
                if (holds(at))
                    out << "deleted " << Addr(at) << " still holds a file\n";
            break;
        case EKind::Rename:
            if (!holds(c.first[0]) || after.at(c.first[0]).name != c.name)
                out << "renamed " << Addr(c.first[0]) << " is not named " << c.name << "\n";
            break;
        case EKind::Category:
            if (!holds(c.first[0]) || after.at(c.first[0]).category != c.category)
                out << "category of " << Addr(c.first[0]) << " not set\n";
            break;
        case EKind::Copy:
            if (after.size() != before.size() + 1)
                out << "the copy made " << after.size() - before.size() << " files\n";
            break;
        case EKind::Move:
            if (!(c.first[0] == c.second[0]) &&
                (holds(c.first[0]) || !holds(c.second[0]) || !(after.at(c.second[0]) == before.at(c.first[0]))))
                out << "the file did not move from " << Addr(c.first[0]) << " to " << Addr(c.second[0]) << "\n";
            break;
        case EKind::Swap:
        {
            auto same = [&](SFileSpec const& now, SFileSpec const& was) {
                return before.count(was) ? after.count(now) && after.at(now) == before.at(was) : !after.count(now);
            };
            if (!same(c.first[0], c.second[0]) || !same(c.second[0], c.first[0]))
                out << "the places were not swapped\n";
            break;
        }
        case EKind::Erase:
        case EKind::Upload: break;
        }
        return out.str();
    }

    // A download given again may write a file the instrument already holds as
    // it was: its place and bytes do not change.
    static bool Rewritten(SCommand const& c, CContents const& after, std::string const& name, uint32_t size)
    {
        return c.again && std::any_of(after.begin(), after.end(), [&](auto const& held) {
                   return held.second.name == name && held.second.size == size;
               });
    }

    // No file the command named is lost: its bytes are still held somewhere
    // (under a new name or category, or at another place), unless the command
    // deletes it or a download put the file that replaces it in its stead.
    // A file deleted ahead of a replacement that was not written is not lost
    // when a failure names it.
    static std::string Lost(SCommand const& c, CContents const& before, CContents const& after,
                            std::vector<std::string> const& events)
    {
        if (c.kind == EKind::Delete)
            return {};
        std::set<std::string> newNames;
        for (auto const& [at, held] : after)
            if (!before.count(at) || !(before.at(at) == held))
                for (auto const& file : c.files)
                    if (file.first == held.name)
                        newNames.insert(held.name);
        std::ostringstream out;
        for (SFileSpec const& at : Named(c, before))
        {
            const auto was = before.find(at);
            if (was == before.end())
                continue;
            bool kept = false;
            for (auto const& [place, held] : after)
                kept = kept || (held.size == was->second.size && held.data == was->second.data);
            // Where names are unique a file is replaced by the new one of its
            // name; where they may repeat, by the first file dropped on its row.
            // A bank transfer empties its bank.
            if (c.kind == EKind::Bank && at.bank == c.bank)
                continue;
            // A restore deletes the files whose names its archive lacks, and
            // one by name only those.
            if (c.kind == EKind::Restore &&
                (!c.whole || std::none_of(c.files.begin(), c.files.end(),
                                          [&](auto const& f) { return f.first == was->second.name; })))
                continue;
            const bool replaced = Writes(c.kind) && (kShapes[c.partition].namesMayRepeat && c.kind == EKind::Download
                                                         ? !newNames.empty()
                                                         : newNames.count(was->second.name) > 0);
            const std::string quoted = "\"" + was->second.name + "\"";
            const bool named = std::any_of(events.begin(), events.end(), [&](std::string const& e) {
                return e.rfind("State 5 ", 0) == 0 && e.find(" deleted, but ") != std::string::npos &&
                       e.find(quoted) != std::string::npos;
            });
            if (!kept && !replaced && !named)
                out << "the file " << was->second.name << " of " << Addr(at) << " was lost\n";
        }
        return out.str();
    }

    // A command that writes files never gives a partition of unique names a
    // second whole file of one name: also not where the image showed a file
    // whose details were refused, under the unread name, in place of the
    // file of that name. (A half-written file a failure left is named as
    // such; the files it replaced stay.) A file written beside the one it
    // replaces, whose old file a failure left, is the one exception: the
    // failure names the files of the name, one more than there were.
    std::string TwoOfOneName(SCommand const& c, CContents const& before, std::vector<std::string> const& events) const
    {
        if (!Writes(c.kind) || m_joined || kShapes[c.partition].namesMayRepeat)
            return {};
        std::map<std::string, unsigned> was, now;
        for (auto const& [at, held] : before)
            was[held.name] += at.partition == c.partition ? 1 : 0;
        {
            std::lock_guard<std::mutex> lock(sim->Lock());
            for (auto const& bank : sim->Partition(c.partition).banks)
                for (auto const& [l, f] : bank.files)
                    now[f.name] += f.complete ? 1 : 0;
        }
        std::ostringstream out;
        for (auto const& [name, count] : now)
        {
            const std::string told = " files named \"" + name + "\"";
            const bool named = count == std::max(was[name], 1u) + 1 &&
                               std::any_of(events.begin(), events.end(), [&](std::string const& e) {
                                   return e.rfind("State 5 ", 0) == 0 && e.find(told) != std::string::npos;
                               });
            if (count > 1 && count > was[name] && !named)
                out << "partition " << c.partition << " of unique names holds " << count << " files named " << name
                    << ":\n" << SimContents(c.partition);
        }
        return out.str();
    }

    // The files the instrument holds half-written, by partition, declared
    // size and the bytes it has: a rename or move keeps them.
    std::multiset<std::tuple<unsigned, uint32_t, std::vector<uint8_t>>> Incomplete() const
    {
        std::multiset<std::tuple<unsigned, uint32_t, std::vector<uint8_t>>> out;
        std::lock_guard<std::mutex> lock(sim->Lock());
        for (unsigned p = 0; p < kPartitionCnt; ++p)
            for (auto const& bank : sim->Partition(p).banks)
                for (auto const& [l, f] : bank.files)
                    if (!f.complete)
                        out.insert({p, f.size, std::vector<uint8_t>(f.data.begin(), f.data.end())});
        return out;
    }

    // A file the command left half-written on the instrument is named as
    // such by the failure that left it; the clean-up removes it where it can.
    // A copy of a file held half-written before the command is half-written
    // too: it is the file named when it was left, once more.
    std::string Unfinished(std::vector<std::string> const& events, bool copies)
    {
        auto before = m_incomplete;
        std::ostringstream out;
        std::lock_guard<std::mutex> lock(sim->Lock());
        for (unsigned p = 0; p < kPartitionCnt; ++p)
        {
            SSimPartition const& part = sim->Partition(p);
            for (unsigned b = 0; b < part.banks.size(); ++b)
                for (auto const& [l, f] : part.banks[b].files)
                {
                    if (f.complete)
                        continue;
                    const auto earlier = before.find({p, f.size, std::vector<uint8_t>(f.data.begin(), f.data.end())});
                    if (earlier != before.end())
                    {
                        if (!copies)
                            before.erase(earlier);
                        continue;
                    }
                    const std::string told = "incomplete \"" + f.name + "\"";
                    if (std::none_of(events.begin(), events.end(), [&](std::string const& e) {
                            return e.rfind("State ", 0) == 0 && e.find(told) != std::string::npos;
                        }))
                        out << "the incomplete file " << f.name << " of " << Addr(SFileSpec(p, b, l))
                            << " was not named\n";
                }
        }
        return out.str();
    }

    // Once a failure is reported, no step of the command reports success;
    // the ends of the clean-up's frames are not shown.
    static std::string SuccessAfterFailure(std::vector<std::string> const& events)
    {
        auto const failure = std::find_if(events.begin(), events.end(), [](std::string const& e) {
            return e.rfind("State 5 ", 0) == 0;
        });
        for (auto e = failure; e != events.end(); ++e)
            if (e->rfind("Completed ", 0) == 0 && e->find(" completed successfully.") != std::string::npos &&
                e->find(" Begin completed") == std::string::npos && e->find(" End completed") == std::string::npos)
                return "a success was reported after the failure: " + *e + "\n";
        return {};
    }

    // After a cancel or a pulled cable: every step reported successful happened.
    static std::string ReportedSuccesses(SCommand const& c, CContents const& before, CContents const& after,
                                         std::vector<std::string> const& events)
    {
        auto reported = [&](ICallback::ECommand command) {
            const std::string prefix = "Completed " + std::to_string(int(command)) + " 0 ";
            return size_t(std::count_if(events.begin(), events.end(),
                                        [&](std::string const& e) { return e.rfind(prefix, 0) == 0; }));
        };
        std::ostringstream out;
        if (Writes(c.kind))
        {
            std::multiset<std::pair<std::string, uint32_t>> added;
            for (auto const& [at, held] : after)
                if (!before.count(at) || !(before.at(at) == held))
                    added.insert({held.name, held.size});
            size_t there = 0;
            for (auto const& file : c.files)
                there += added.count({file.first, file.second}) > 0 || Rewritten(c, after, file.first, file.second) ? 1 : 0;
            if (there < reported(ICallback::kCommand_Download))
                out << reported(ICallback::kCommand_Download) << " downloads were reported successful, but only "
                    << there << " of the files are on the instrument\n";
        }
        if (c.kind == EKind::Delete)
        {
            size_t gone = 0;
            for (auto const& at : c.first)
                gone += after.count(at) ? 0 : 1;
            if (gone < reported(ICallback::kCommand_Delete))
                out << reported(ICallback::kCommand_Delete) << " deletes were reported successful, but only " << gone
                    << " of the places are empty\n";
        }
        return out.str();
    }

    // The image of every partition: its files by place and name, then its
    // file count as counted and as listed, and its free, used and deleted blocks.
    std::string ImageState() const
    {
        std::ostringstream out;
        for (unsigned p = 0; p < kPartitionCnt; ++p)
        {
            auto const& state = fm->GetPartitionConst(p)->GetState();
            out << "partition " << p << "\n" << ImageFiles(p) << "files " << state.m_fileCnt << "/"
                << fm->GetPartitionConst(p)->GetFileCnt() << " blocks " << state.m_freeBlocks << "/"
                << state.m_usedBlocks << "/" << state.m_deletedBlocks << "\n";
        }
        return out.str();
    }

    // Plays the sequence on a fresh instrument, drawing each further command
    // from what the instrument then holds while random is given and the
    // sequence is shorter than length. The first failure, with the index of
    // the command after which it was seen, or nothing.
    std::optional<std::pair<size_t, std::string>> Play(SSequence& s, std::mt19937_64* random = nullptr,
                                                       unsigned length = 0)
    {
        m_tight = false;
        Build(s.seed, s.organized, s.tight);
        for (size_t i = 0; i < s.commands.size() || (random && i < length); ++i)
        {
            if (i == s.commands.size())
            {
                // Now and then the command before is given again.
                if (i > 0 && (*random)() % 6 == 0)
                {
                    SCommand again = s.commands[i - 1];
                    again.dataOf = again.dataOf >= 0 ? again.dataOf : int(i - 1);
                    again.joins = again.cancel = again.unplug = false;
                    again.again = true;
                    s.commands.push_back(again);
                }
                else
                    s.commands.push_back(Draw(*random));
            }
            SCommand const c = s.commands[i];
            CContents before;
            for (unsigned p = 0; p < kPartitionCnt; ++p)
                before.merge(Contents(p));
            m_incomplete = Incomplete();
            // The partitions whose images hold a file whose details were
            // refused, left by a command before: the command is judged with it.
            m_unread.clear();
            for (unsigned p = 0; p < kPartitionCnt; ++p)
            {
                CPartition const* image = fm->GetPartitionConst(p);
                for (auto it = image->Begin(); it != image->End(); ++it)
                    if (it->second->GetName() == Brusk::Protocol::FileTransfer::kUnreadFileName)
                        m_unread.insert(p);
            }
            owner.events.clear();
            if (std::getenv("KORVALO_SOAK_TRACE"))
                std::fprintf(stderr, "%s%s\n", i == 0 && s.organized ? "(unique names organized) " : "",
                             c.Describe().c_str());
            sim->ClearLog();
            m_room = sim->FreeBlocks(c.partition) +
                     (kShapes[c.partition].eraseSupported ? sim->Partition(c.partition).deletedBlocks : 0);
            // The answer to the request the user cancels at is held back, so
            // that the cancel comes while it is pending.
            if (c.cancel)
                sim->AddFault(c.cancelAt, SFaultRule{EFault::eLate, SimFT::eSuccess, 50, 0, c.cancelSkip, 1});
            if (c.unplug)
                sim->AddFault(c.unplugAt, SFaultRule{EFault::eDisconnect, SimFT::eSuccess, 0, 0, c.unplugSkip, 1});
            if (c.fault)
            {
                sim->AddFault(c.faultAt, SFaultRule{c.silent ? EFault::eSilent : EFault::eRefuse,
                                                    SimFT::eInternalError, 0, 0, c.faultSkip, 1});
                if (c.silent)
                    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(150, 150);
            }
            wxString reason, secondReason;
            EResult secondResult = ICommand::kResult_Success;
            const EResult result = Issue(c, unsigned(i), reason);
            // Now and then a second command is issued while a download still
            // runs, so that its steps join the running queue; the two are
            // judged together.
            if (random && i + 1 == s.commands.size() && i + 1 < length && Writes(c.kind) && c.kind != EKind::Bank &&
                (*random)() % 4 == 0)
            {
                s.commands.push_back(Draw(*random));
                s.commands.back().joins = true;
            }
            std::optional<SCommand> second;
            bool started = result == ICommand::kResult_Success;
            if (i + 1 < s.commands.size() && s.commands[i + 1].joins)
            {
                second = s.commands[++i];
                secondResult = Issue(*second, unsigned(i), secondReason);
                started = secondResult == ICommand::kResult_Success || started;
            }
            // A refused command starts nothing, nor does one left without
            // steps (a file moved onto its own place, files the instrument
            // holds already), so nothing reports ready; an image's update
            // ahead of a batch that then queued nothing is no start.
            started = started && !(fm->IsReady() && std::none_of(owner.events.begin(), owner.events.end(),
                                                                 [](std::string const& e) {
                                                                     return e.rfind("Partition ", 0) != 0;
                                                                 }));
            bool cancelled = false;
            // What the queue leaves, as the image shows it once planned; it
            // must show it at every step until the queue ends or fails.
            const bool ahead = UpdatesAhead(c.kind) && (!second || UpdatesAhead(second->kind));
            const std::string leaves = ImageState();
            std::string atSteps;
            auto stopped = [&] {
                return cancelled || std::any_of(owner.events.begin(), owner.events.end(), [](std::string const& e) {
                           return e.rfind("State 4", 0) == 0 || e.rfind("State 5", 0) == 0 ||
                                  e.rfind("State 6", 0) == 0;
                       });
            };
            if (ahead && started)
                owner.onStarted = [&](std::string const& text) {
                    if (atSteps.empty() && !stopped() && ImageState() != leaves)
                        atSteps = "when \"" + text + "\" started, the image showed\n" + ImageState() +
                                  "but the queue leaves\n" + leaves;
                };
            if (c.cancel && started)
            {
                auto asked = [&] {
                    auto const ids = sim->GetLogIds();
                    return unsigned(std::count(ids.begin(), ids.end(), c.cancelAt)) > c.cancelSkip;
                };
                RunUntil([&] { return asked() || fm->IsReady() || !fm->IsConnected(); });
                if (asked() && fm->IsConnected() && !fm->IsReady())
                {
                    cancelled = true;
                    if (c.cancelByProgress)
                        owner.cancelAtProgress = int(owner.progress.size());
                    else
                        fm->Queue_Abort();
                }
            }
            // The disconnection also names the files deleted ahead of replacements that did not come.
            auto unplugged = [&] { return !owner.With("State 4 Instrument disconnected.").empty(); };
            auto ready = [&] { return fm->IsReady() && (!started || owner.Last() == "State 0 Ready"); };
            if (c.unplug ? !RunUntil([&] { return unplugged() || ready(); }) : !ready() && !WaitReady(20000))
            {
                owner.onStarted = nullptr;
                std::string events;
                for (auto const& e : owner.events)
                    events += "  " + e + "\n";
                return std::make_pair(i, "the file manager did not become ready; it reported\n" + events);
            }
            const bool interrupted = unplugged();
            owner.onStarted = nullptr;
            if (ahead && started && atSteps.empty() && !stopped() && ImageState() != leaves)
                atSteps = "once the queue ended, the image showed\n" + ImageState() + "but it was planned to leave\n" +
                          leaves;
            owner.cancelAtProgress = -1;
            if (c.cancel && !c.unplug)
                sim->ClearFaults();
            if (c.fault)
            {
                sim->ClearFaults();
                Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
            }
            const std::vector<std::string> events = owner.events;
            const bool failed = !owner.With("State 5").empty() || interrupted || cancelled;
            if (c.unplug)
            {
                // The cable is plugged in again, and everything is read anew.
                sim->ClearFaults();
                if (!interrupted)
                {
                    port->Disconnect();
                    if (!RunUntil(unplugged))
                        return std::make_pair(i, std::string("the unplug was not noticed\n"));
                }
                fm.reset();
                port.reset();
                Connect();
                StartUp();
                if (HasFatalFailure() || !fm->IsReady())
                    return std::make_pair(i, std::string("the instrument plugged in again could not be read\n"));
            }
            CContents after;
            for (unsigned p = 0; p < kPartitionCnt; ++p)
                after.merge(Contents(p));
            // Every command that fails names its failure: a refusal its reason, a
            // failure while it runs the error it reports.
            std::string problems =
                Unnamed(result, reason) + Unnamed(secondResult, secondReason) + atSteps +
                Unfinished(events, c.kind == EKind::Copy || (second && second->kind == EKind::Copy));
            for (auto const& e : owner.With("State 5"))
                if (e == "State 5 ")
                    problems += "a failure was reported without its text\n";
            // The instrument sends nothing unasked, so a reply the engine did
            // not expect was one of a request given up before.
            for (auto const& e : events)
                if (e.find("Unexpected message") != std::string::npos)
                    problems += "a late reply failed a later request: " + e + "\n";
            m_joined = second.has_value();
            if (second)
            {
                // Only the image and the files neither command named are judged.
                SCommand both = c;
                const std::set<SFileSpec> named = Named(*second, before);
                both.first.insert(both.first.end(), named.begin(), named.end());
                problems += Check(both, before, after, ICommand::kResult_Success, true);
            }
            else
            {
                problems += Check(c, before, after, result, failed) + TwoOfOneName(c, before, events) +
                            Lost(c, before, after, events) +
                            RefusedReplacement(c, before, result) + SuccessAfterFailure(events);
                if (failed)
                    problems += ReportedSuccesses(c, before, after, events);
            }
            if (!problems.empty() && std::getenv("KORVALO_SOAK_TRACE"))
                for (auto const& e : events)
                    std::fprintf(stderr, "  %s\n", e.c_str());
            if (!problems.empty())
                return std::make_pair(i, problems);
        }
        return std::nullopt;
    }

    // A refused command names why, in the words the user is shown.
    static std::string Unnamed(EResult result, wxString const& reason)
    {
        if (result == ICommand::kResult_Success || (!reason.empty() && reason != kNoErrorInfo))
            return {};
        return "the command was refused (" + std::to_string(int(result)) + ") without a reason: \"" +
               reason.ToStdString() + "\"\n";
    }

    // The shortest command list of the sequence that still fails: commands
    // are dropped one at a time for as long as the sequence keeps failing.
    SSequence Shrink(SSequence s)
    {
        bool smaller = true;
        while (smaller)
        {
            smaller = false;
            for (size_t i = 0; i < s.commands.size(); ++i)
            {
                SSequence shorter = s;
                shorter.commands.erase(shorter.commands.begin() + long(i));
                if (auto failure = Play(shorter))
                {
                    shorter.commands.resize(failure->first + 1);
                    s = shorter;
                    smaller = true;
                    break;
                }
            }
        }
        return s;
    }

    unsigned m_plays = 0;
    // The half-written files the instrument held before the command.
    std::multiset<std::tuple<unsigned, uint32_t, std::vector<uint8_t>>> m_incomplete;
    // The sequence runs on tight partitions.
    bool m_tight = false;
    // The partitions whose images held an unread file before the command.
    std::set<unsigned> m_unread;
    // The command is judged together with one that joined it.
    bool m_joined = false;
    // The free blocks, and the deleted ones where erase is supported, of the
    // partition of the command being played, before it runs.
    unsigned m_room = 0;

    static uint64_t EnvNumber(const char* name, uint64_t fallback)
    {
        const char* value = std::getenv(name);
        return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
    }
};

// The generic model, whose partitions take every file of any version, so
// that the downloads pass the checks the connection makes before them.
struct SGenericProduct
{
    SGenericProduct()
    {
        Brusk::Product::SetGenericAllowed(true);
        Brusk::Product::SetAllFileVersionsAllowed(true);
        EXPECT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{0x7FFF, 100, 100, 0, 0}), 0);
    }
    ~SGenericProduct()
    {
        Brusk::Product::g_product.Dispose();
        Brusk::Product::SetGenericAllowed(false);
        Brusk::Product::SetAllFileVersionsAllowed(false);
    }
};

TEST_F(FileManagerModel, SequencesAgainstTheInstrument)
{
    const SGenericProduct product;
    const uint64_t sequences = EnvNumber("KORVALO_SOAK_SEQUENCES", 6);
    const uint64_t firstSeed = EnvNumber("KORVALO_SOAK_SEED", 1);
    const unsigned length = unsigned(EnvNumber("KORVALO_SOAK_LENGTH", 14));
    for (uint64_t n = 0; n < sequences; ++n)
    {
        const uint64_t seed = firstSeed + n;
        SSequence drawn;
        drawn.seed = seed;
        drawn.organized = OrganizedFor(seed);
        drawn.tight = TightFor(seed);
        std::mt19937_64 random(seed ^ 0x9E3779B97F4A7C15ull);
        const auto first = Play(drawn, &random, length);
        if (!first)
            continue;
        if (std::getenv("KORVALO_SOAK_TRACE"))
            std::fprintf(stderr, "the drawn sequence failed after command %zu:\n%s\n", first->first, first->second.c_str());
        drawn.commands.resize(first->first + 1);
        SSequence shortest = Shrink(drawn);
        const auto failure = Play(shortest);
        std::ostringstream report;
        report << "seed " << seed << ", unique names " << (shortest.organized ? "organized" : "not organized")
               << (shortest.tight ? ", tight partitions" : "") << ", " << shortest.commands.size() << " of " << drawn.commands.size() << " commands:\n";
        for (auto const& c : shortest.commands)
            report << "  " << c.Describe() << "\n";
        report << (failure ? failure->second : std::string("(the shortened sequence passes when played alone)\n"));
        ADD_FAILURE() << report.str();
        return;
    }
    std::printf("%llu sequences from seed %llu passed\n", (unsigned long long)sequences,
                (unsigned long long)firstSeed);
}

// Sequences the generator once found failing, replayed as they were shrunk.
TEST_F(FileManagerModel, SequencesThatFailedOnce)
{
    const SGenericProduct product;
    SCommand cancelAtADelete;
    cancelAtADelete.kind = EKind::Download;
    cancelAtADelete.partition = 3;
    cancelAtADelete.bank = 0;
    cancelAtADelete.location = 4;
    cancelAtADelete.replace = true;
    cancelAtADelete.files = {{"Organ", 2376}, {"Str", 1476}, {"Pad", 1844}};
    cancelAtADelete.cancel = true;
    cancelAtADelete.cancelAt = SimFT::eReqFileDelete;
    cancelAtADelete.cancelByProgress = true;
    // A download cut by the cable leaves a file, which a rename then names;
    // the rename joins a download of another partition that is cancelled.
    SCommand cut;
    cut.kind = EKind::Download;
    cut.partition = 1;
    cut.files = {{"Bass", 1323}, {"Keys", 1737}, {"Str", 1378}};
    cut.cancel = true;
    cut.cancelAt = SimFT::eReqFileWrite;
    cut.unplug = true;
    cut.unplugAt = SimFT::eReqFileDelete;
    SCommand cancelled = cancelAtADelete;
    cancelled.location = 6;
    cancelled.files = {{"Str", 834}, {"Pad", 926}, {"Keys", 2237}};
    SCommand rename;
    rename.kind = EKind::Rename;
    rename.partition = 1;
    rename.first = {SFileSpec(1, 0, 0)};
    rename.name = "Lead";
    rename.joins = true;
    // A replacement, and a delete of its row joining it.
    SCommand lead;
    lead.kind = EKind::Download;
    lead.partition = 3;
    lead.bank = 0;
    lead.location = 7;
    lead.files = {{"Lead", 2918}};
    SCommand brass = lead;
    brass.location = 0;
    brass.replace = true;
    brass.files = {{"Brass", 2852}};
    SCommand deleteRow;
    deleteRow.kind = EKind::Delete;
    deleteRow.partition = 3;
    deleteRow.first = {SFileSpec(3, 0, 0)};
    deleteRow.joins = true;
    SCommand organ = brass;
    organ.location = 1;
    organ.files = {{"Organ", 2290}};
    SCommand category;
    category.kind = EKind::Category;
    category.partition = 3;
    category.first = {SFileSpec(3, 0, 1)};
    category.category = 5;
    category.joins = true;
    // A copy gives a partition of unique names two files of one name; a
    // download then replaces one of them.
    SCommand copyPad;
    copyPad.kind = EKind::Copy;
    copyPad.partition = 2;
    copyPad.first = {SFileSpec(2, 0, 2)};
    copyPad.second = {SFileSpec(2, kNone, kNone)};
    SCommand replacePad;
    replacePad.kind = EKind::Download;
    replacePad.partition = 2;
    replacePad.bank = 0;
    replacePad.location = 0;
    replacePad.replace = true;
    replacePad.files = {{"Pad", 2412}};
    // An erase that joins a download is refused as busy.
    SCommand twoOrgans;
    twoOrgans.kind = EKind::Download;
    twoOrgans.partition = 2;
    twoOrgans.bank = 0;
    twoOrgans.files = {{"Organ", 1685}, {"Organ1", 1213}};
    SCommand eraseJoining;
    eraseJoining.kind = EKind::Erase;
    eraseJoining.partition = 0;
    eraseJoining.joins = true;
    // The second file of a replacement is made without a reply, and the
    // clean-up that removes what it left is aborted.
    SCommand deleteLead;
    deleteLead.kind = EKind::Delete;
    deleteLead.partition = 0;
    deleteLead.first = {SFileSpec(0, 1, 2)};
    SCommand unanswered;
    unanswered.kind = EKind::Download;
    unanswered.partition = 0;
    unanswered.replace = true;
    unanswered.files = {{"Lead", 1644}, {"Pad", 324}, {"Pad2", 1479}};
    unanswered.cancel = true;
    unanswered.cancelAt = SimFT::eReqFileDelete;
    unanswered.cancelSkip = 1;
    unanswered.fault = true;
    unanswered.silent = true;
    unanswered.faultAt = SimFT::eReqFileCreate;
    unanswered.faultSkip = 1;
    // The state of the partition is refused while a replacement reads it
    // before planning; a replacement the partition holds follows.
    SCommand stateRefused;
    stateRefused.kind = EKind::Download;
    stateRefused.partition = 3;
    stateRefused.bank = 0;
    stateRefused.location = 3;
    stateRefused.replace = true;
    stateRefused.files = {{"Pad", 1563}};
    stateRefused.fault = true;
    stateRefused.faultAt = SimFT::eQryPartState;
    SCommand keysAfter = stateRefused;
    keysAfter.location = 6;
    keysAfter.files = {{"Keys", 1222}};
    keysAfter.fault = false;
    // A replacement aborted at a move, joined by a bundle's replacement of
    // another partition; the clean-up's Begin there goes unanswered.
    SCommand abortedAtMove;
    abortedAtMove.kind = EKind::Download;
    abortedAtMove.partition = 2;
    abortedAtMove.bank = 0;
    abortedAtMove.replace = true;
    abortedAtMove.files = {{"Lead", 834}, {"Bass", 2907}, {"Organ", 2703}};
    abortedAtMove.cancel = true;
    abortedAtMove.cancelAt = SimFT::eReqFileMove;
    abortedAtMove.fault = true;
    abortedAtMove.silent = true;
    abortedAtMove.faultAt = SimFT::eReqBegin;
    abortedAtMove.faultSkip = 1;
    SCommand bundleJoining;
    bundleJoining.kind = EKind::AtTarget;
    bundleJoining.partition = 3;
    bundleJoining.replace = true;
    bundleJoining.files = {{"Organ", 1071}};
    bundleJoining.joins = true;
    // A replacement aborted at its second delete, whose second read of a
    // file's details is refused.
    SCommand infoRefused;
    infoRefused.kind = EKind::Download;
    infoRefused.partition = 0;
    infoRefused.replace = true;
    infoRefused.files = {{"Bass15", 453}, {"Bass", 948}};
    infoRefused.cancel = true;
    infoRefused.cancelAt = SimFT::eReqFileDelete;
    infoRefused.cancelSkip = 1;
    infoRefused.fault = true;
    infoRefused.faultAt = SimFT::eQryFileInfo;
    infoRefused.faultSkip = 1;
    SCommand renameToOrgan;
    renameToOrgan.kind = EKind::Rename;
    renameToOrgan.partition = 0;
    renameToOrgan.first = {SFileSpec(0, 1, 1)};
    renameToOrgan.name = "Organ";
    SCommand bankOrgan;
    bankOrgan.kind = EKind::Bank;
    bankOrgan.partition = 0;
    bankOrgan.bank = 0;
    bankOrgan.replace = true;
    bankOrgan.files = {{"Organ", 3565}};
    // The cable is pulled at the second file of a replacement (the abort
    // waits for a delete that never comes); the half-written file is then
    // copied.
    const SCommand cutAtBrass1{.kind = EKind::Download,
                               .partition = 2,
                               .files = {{"Brass", 2146}, {"Brass1", 308}, {"Organ", 2363}},
                               .bank = 0,
                               .location = 1,
                               .replace = true,
                               .cancel = true,
                               .cancelAt = SimFT::eReqFileDelete,
                               .unplug = true,
                               .unplugAt = SimFT::eReqFileCreate,
                               .unplugSkip = 1};
    const SCommand copyBrass1{
        .kind = EKind::Copy, .partition = 2, .first = {SFileSpec(2, 0, 4)}, .second = {SFileSpec(2, 0, 2)}};
    // A download cancelled while the instrument's acknowledgement of its
    // write is on its way, joined by a replacement whose close goes
    // unanswered; the same replacement follows.
    SCommand cancelAtAWrite;
    cancelAtAWrite.kind = EKind::Download;
    cancelAtAWrite.partition = 0;
    cancelAtAWrite.files = {{"Pad", 1521}, {"Brass", 1708}};
    cancelAtAWrite.cancel = true;
    cancelAtAWrite.cancelAt = SimFT::eReqFileWrite;
    cancelAtAWrite.cancelByProgress = true;
    SCommand closeUnanswered;
    closeUnanswered.kind = EKind::Download;
    closeUnanswered.partition = 0;
    closeUnanswered.replace = true;
    closeUnanswered.files = {{"Brass", 402432}};
    closeUnanswered.joins = true;
    closeUnanswered.fault = true;
    closeUnanswered.silent = true;
    closeUnanswered.faultAt = SimFT::eReqFileClose;
    SCommand closeUnansweredAgain = closeUnanswered;
    closeUnansweredAgain.joins = false;
    closeUnansweredAgain.again = true;
    closeUnansweredAgain.dataOf = 1;
    // A swap joined by a replacement whose second read of a file's details is
    // refused in the clean-up after its cancel; the file is then renamed.
    SCommand swapJoined;
    swapJoined.kind = EKind::Swap;
    swapJoined.partition = 3;
    swapJoined.first = {SFileSpec(3, 0, 6)};
    swapJoined.second = {SFileSpec(3, 0, 7)};
    swapJoined.joins = true;
    SCommand cancelledInfoRefused;
    cancelledInfoRefused.kind = EKind::Download;
    cancelledInfoRefused.partition = 3;
    cancelledInfoRefused.replace = true;
    cancelledInfoRefused.files = {{"Bass", 2826}, {"Brass", 1634}};
    cancelledInfoRefused.cancel = true;
    cancelledInfoRefused.cancelByProgress = true;
    cancelledInfoRefused.cancelAt = SimFT::eReqFileCreate;
    cancelledInfoRefused.cancelSkip = 1;
    cancelledInfoRefused.fault = true;
    cancelledInfoRefused.faultAt = SimFT::eQryFileInfo;
    cancelledInfoRefused.faultSkip = 1;
    SCommand renameUnread;
    renameUnread.kind = EKind::Rename;
    renameUnread.partition = 3;
    renameUnread.first = {SFileSpec(3, 0, 7)};
    renameUnread.name = "Lead";
    // A replacement cancelled at its first create, whose clean-up is refused
    // the second file's details; that file, kept under the unread name, is
    // then deleted.
    const SCommand createCancelledInfoRefused{.kind = EKind::Download,
                                              .partition = 1,
                                              .files = {{"Lead", 2749}, {"Str", 1324}},
                                              .bank = 0,
                                              .location = 2,
                                              .replace = true,
                                              .cancel = true,
                                              .cancelAt = SimFT::eReqFileCreate,
                                              .cancelByProgress = true,
                                              .fault = true,
                                              .faultAt = SimFT::eQryFileInfo,
                                              .faultSkip = 1};
    const SCommand deleteUnread{.kind = EKind::Delete, .partition = 1, .first = {SFileSpec(1, 0, 1)}};
    // A replacement aborted at its second create, whose first read of a
    // file's details is refused; the bundle's road then replaces "Pad".
    const SCommand abortedInfoRefused{.kind = EKind::Download,
                                      .partition = 2,
                                      .files = {{"Bass", 872}, {"Brass", 2734}},
                                      .replace = true,
                                      .cancel = true,
                                      .cancelAt = SimFT::eReqFileCreate,
                                      .cancelSkip = 1,
                                      .fault = true,
                                      .faultAt = SimFT::eQryFileInfo};
    const SCommand padAtTarget{
        .kind = EKind::AtTarget, .partition = 2, .files = {{"Pad", 376}}, .replace = true};
    const SSequence sequences[] = {
        // A replaced file was deleted before its replacement was written, and
        // the cancel then lost it.
        {108, {cancelAtADelete}},
        // The cancel dropped the rename, whose partition the image showed
        // renamed although the instrument never heard of it.
        {2019, {cut, cancelled, rename}},
        // The replacement was read back into the image after the delete had
        // taken it off, and the image kept a file the instrument deleted.
        {2338, {lead, brass, deleteRow}},
        // The replacement was read back before the category that joined it
        // was set, and the image kept the old category.
        {2894, {organ, category}},
        // With unique names organized, the replacement pushed both files of
        // its name out of the image, and the window lost the one the
        // instrument kept.
        {50047, {copyPad, replacePad}, true},
        // The erase was refused without a reason the user could be shown.
        {47, {twoOrgans, eraseJoining}, true},
        // The image kept the half-written file the clean-up removed.
        {87, {deleteLead, unanswered}, false, true},
        // The refused state left the image's free blocks unknown, and the
        // next replacement was refused as though the partition were full.
        {1074, {stateRefused, keysAfter}, false, true},
        // The clean-up could not read the bundle's partition again, and its
        // image kept the replacement the instrument never received.
        {133, {abortedAtMove, bundleJoining}, true},
        // The clean-up's listing keeps the file whose details were refused
        // in its place under the unread name.
        {3128, {infoRefused}, false, true},
        // A file whose details could not be read, renamed: its new name shows
        // at its place and its details stay unread until the next listing.
        {30446, {swapJoined, cancelledInfoRefused, renameUnread}, false, false},
        // A rename gives a partition of unique names a second "Organ"; a bank
        // transfer of "Organ" follows.
        {4033, {renameToOrgan, bankOrgan}, true, true},
        // A copy of a file the instrument holds half-written, and was named
        // so as the cable went, is half-written too.
        {1232, {cutAtBrass1, copyBrass1}},
        // The cancelled write's acknowledgement came while the next queue's
        // Begin waited, and failed it; the clean-up after it ended unusable.
        {8193, {cancelAtAWrite, closeUnanswered, closeUnansweredAgain}, true},
        // The deleted file's size was unread, and the image counted the
        // blocks of a file of 4 GB off the partition while the delete ran.
        {20265170, {createCancelledInfoRefused, deleteUnread}},
        // The file whose details were refused kept the unread name in an
        // image in sync; the replacement of "Pad" did not find it, and was
        // planned as a new file on a partition without a free place.
        {99500245, {abortedInfoRefused, padAtTarget}, true, true},
    };
    for (SSequence s : sequences)
    {
        SCOPED_TRACE("seed " + std::to_string(s.seed) + (s.organized ? ", unique names organized" : ""));
        const auto failure = Play(s);
        EXPECT_FALSE(failure) << failure->second;
    }
}
}  // namespace
}  // namespace EngineFixture
