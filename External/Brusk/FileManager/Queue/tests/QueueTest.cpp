/*
 * Checks the transfer queue by means of short text scripts: Fill turns tokens such as "B2 D2" into
 * entries, a test changes the queue, and Describe prints it back so that a whole order is compared
 * as one string. Fixed cases cover merging steps into frames, refused insertions, progress
 * callbacks, ownership of streams and files, and the data a step carries. The last test applies
 * the same random changes to a queue and to a plain vector of tokens and compares the two after
 * each step.
 */
#include "External/Brusk/FileManager/Queue/Queue.h"

#include "External/Brusk/FileStream/Stream.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Brusk::FileManager;
using namespace Brusk::FileManager::Queue;

namespace
{
// "B" Begin, "E" End, "S" PartState, "L" PartStateAndFileList, "D" Delete,
// "M" Move, then the partition: "B2 D2 S2 E2".
CEntry* Make(std::string const& token)
{
    // The digits after the letter are the partition, so "D12" is a delete in partition 12. A token
    // without digits makes std::stoul throw.
    const SFileSpec at(unsigned(std::stoul(token.substr(1))), 0, 0);
    switch (token[0])
    {
    case 'B':
        return new CBegin(at);
    case 'E':
        return new CEnd(at);
    case 'S':
        return new CPartState(at);
    case 'L':
        return new CPartStateAndFileList(at);
    case 'M':
        return new CMove(at, SFileSpec(at.partition, 0, 1));
    // Takes "D" and also each letter not listed above, so a mistyped script yields deletes rather
    // than an error.
    default:
        return new CDelete(at, 1);
    }
}

// Splits at white space and appends in reading order; an empty text adds nothing. The queue takes
// over the raw pointers from Make.
void Fill(CQueue& queue, std::string const& text)
{
    std::istringstream in(text);
    for (std::string token; in >> token;)
        queue.Enqueue(Make(token));
}

std::string Describe(CQueue const& queue)
{
    // Indexed by the entry's type number: 0 is 'B', 7 is 'D', 12 is 'M'. A '?' stands for a type
    // that Make does not produce. The table ends at 12, so an entry with a higher number must not
    // be described.
    const char letters[] = {'B', 'E', 'S', 'L', '?', '?', '?', 'D', '?', '?', '?', '?', 'M'};
    std::string out;
    // PeekAt returns null past the last entry, which ends the walk; nothing is taken out.
    for (unsigned i = 0; CEntry* entry = queue.PeekAt(i); ++i)
    {
        if (!out.empty())
            out += ' ';
        out += letters[entry->GetType()] + std::to_string(entry->GetLocation().partition);
    }
    return out;
}

TEST(TransferQueue, MergeIntoFrames)
{
    // Here running is the queue before the merge, steps is what gets merged in, and expect is the
    // running queue afterwards. A partition state is preferred to a listing as the place to
    // insert, even when the listing comes first. With "M2 S2 D2" on "B2 D2 S2 E2", M2 and the new
    // S2 go before the old S2, then D2 goes before the new S2, giving "B2 D2 M2 D2 S2 S2 E2".
    struct
    {
        const char* name;
        const char* running;
        const char* steps;
        const char* expect;
    } const cases[] = {
        {"joins the open frame", "B2 D2 S2 E2", "M2", "B2 D2 M2 S2 E2"},
        {"another partition gets its own frame", "B2 D2 S2 E2", "D5", "B2 D2 S2 E2 B5 D5 S5 E5"},
        {"before a full listing", "B2 L2 E2", "M2", "B2 M2 L2 E2"},
        {"a frame whose listing already ran", "D2 E2", "M2 D2", "D2 M2 D2 S2 E2"},
        {"empty running queue", "", "D3 D3 M4", "B3 D3 D3 S3 E3 B4 M4 S4 E4"},
        {"the first open frame of the partition", "B2 S2 E2 B2 S2 E2", "D2", "B2 D2 S2 E2 B2 S2 E2"},
        {"steps of several partitions keep their order", "B2 D2 L2 E2 B3 S3 E3", "D3 M2 D5 D2 M3 D5",
         "B2 D2 M2 D2 L2 E2 B3 D3 M3 S3 E3 B5 D5 D5 S5 E5"},
        {"a listing before a partition state", "B2 L2 S2 E2", "M2", "B2 L2 M2 S2 E2"},
        {"a step that is a partition state moves the place", "B2 D2 S2 E2", "M2 S2 D2", "B2 D2 M2 D2 S2 S2 E2"},
        {"a step that ends a frame", "D2 E2", "M2 E2 D2", "D2 M2 E2 D2 S2 E2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CQueue running, steps;
        Fill(running, c.running);
        Fill(steps, c.steps);
        MergeIntoFrames(steps, running);
        // The merge moves the entries over, so the source has to end up drained.
        EXPECT_TRUE(steps.IsEmpty());
        EXPECT_EQ(Describe(running), c.expect);
    }
}

TEST(TransferQueue, NoFrameOfThePartitionRefusesAndKeepsTheEntry)
{
    CQueue queue;
    Fill(queue, "B2 D2 S2 E2");
    // Lives on the stack, and the queue deletes the entries it holds, so a refused call must not
    // keep the pointer.
    CDelete step(SFileSpec(5, 0, 0), 1);
    EXPECT_FALSE(queue.EnqueueBeforePartState(&step));
    EXPECT_FALSE(queue.EnqueueBeforeEnd(&step));
    EXPECT_FALSE(queue.EnqueueBefore(kType_Begin, &step));
    EXPECT_EQ(Describe(queue), "B2 D2 S2 E2");
}

// Writes the callbacks into one string, so that their order is checked along with their number.
// "x" marks an entry taken out by Remove, "-" one that was dequeued.
class CCountingProgress : public IProgress
{
public:
    void OnCreate() override { log += "C"; }
    void OnAdd(CEntry const& entry) override { log += "+" + std::to_string(entry.GetType()); }
    void OnRemove(CEntry const& entry, bool removed) override
    {
        log += (removed ? "x" : "-") + std::to_string(entry.GetType());
    }
    std::string log;
};

TEST(TransferQueue, DequeueAndRemoveBookkeeping)
{
    CCountingProgress progress;
    CQueue queue(&progress);
    // Until something has been dequeued there is no last entry: the type is kType_None and the
    // partition has all bits set.
    EXPECT_TRUE(queue.IsFirstEntry());
    EXPECT_EQ(queue.GetLastEntryType(), kType_None);
    EXPECT_EQ(queue.GetLastEntryPartition(), 0xFFFFFFFFu);

    queue.Enqueue(new CDelete(SFileSpec(3, 1, 2), 4));
    // Goes in front of the delete queued before it, so it is the first to be dequeued.
    queue.EnqueueFirst(new CBegin(SFileSpec(3, 0, 0)));
    auto* convert = new CConvert(SFileSpec(3, 1, 5));
    queue.Enqueue(convert);
    EXPECT_EQ(queue.Find(SFileSpec(3, 1, 5)), convert);
    EXPECT_EQ(queue.Find(SFileSpec(3, 1, 6)), nullptr);

    std::unique_ptr<CEntry> taken(queue.Dequeue());
    EXPECT_EQ(taken->GetType(), kType_Begin);
    EXPECT_FALSE(queue.IsFirstEntry());
    EXPECT_EQ(queue.GetLastEntryPartition(), 3u);
    EXPECT_EQ(queue.GetLastEntryType(), kType_Begin);
    EXPECT_EQ(queue.Peek()->GetType(), kType_Delete);

    // Has the type and location of convert but is another object: Remove goes by identity, not by
    // equal contents.
    CConvert foreign(SFileSpec(3, 1, 5));
    EXPECT_FALSE(queue.Remove(&foreign)) << "an entry of no queue is left alone";
    EXPECT_TRUE(queue.Remove(convert));
    EXPECT_EQ(queue.GetSize(), 1u);
    // Created, then delete (7), begin (0) and convert (8) added, begin dequeued, convert removed.
    // The refused Remove leaves no trace.
    EXPECT_EQ(progress.log, "C+7+0+8-0x8");
}

// Counts its own deletion.
class CProbeOutput : public Brusk::Stream::IOutput
{
public:
    explicit CProbeOutput(int* deleted) : m_deleted(deleted) {}
    ~CProbeOutput() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    // Fixed answers suffice from here on, as only the lifetime of the object is tested.
    bool IsOk() const override { return true; }
    IOutput& Write(void const*, size_t) override { return *this; }
    size_t LastWrite() const override { return 0; }
    long long SetPos(long long) override { return 0; }
    long long GetPos() const override { return 0; }
    long long GetSize() const override { return 0; }
    bool Close() override { return true; }

private:
    int* m_deleted;
};

TEST(TransferQueue, UploadStepsAndTheirStreams)
{
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString left = dir.GetDir() + "/.entry_3.temp";
    const wxString moved = dir.GetDir() + "/.entry_4.temp";
    // The temporary stream closes at the end of this statement. Only this file is created; the
    // path in moved has none, like a file already moved away.
    std::ofstream(left.ToStdString()) << "partial";
    int deleted = 0;
    {
        CQueue queue;
        auto* upload = new CUploadTempFile(SFileSpec(1, 0, 3), CLocalFile::S_GetPtr(left), 7);
        upload->SetStream(new CProbeOutput(&deleted));
        upload->SetMeta(new CFile(SFileSpec(1, 0, 3)));
        upload->SetMeta(new CFile(SFileSpec(1, 0, 3)));
        queue.Enqueue(upload);
        queue.Enqueue(new CUploadTempFile(SFileSpec(1, 0, 4), CLocalFile::S_GetPtr(moved), 7));
    }
    // The queue deletes its entries and the entry deletes the stream given to SetStream, so the
    // count goes from 0 to 1.
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(wxFileExists(left)) << "a temporary file nobody moved is removed";

    // Shares the counter but is only lent to the step below, so the count must stay at 1 when that
    // step goes.
    CProbeOutput callers(&deleted);
    {
        CUploadStream upload(SFileSpec(1, 0, 3), &callers, 7);
        EXPECT_EQ(upload.GetStream(), &callers);
        EXPECT_EQ(upload.GetBlockCnt(), 7u);
    }
    EXPECT_EQ(deleted, 1) << "the caller's stream stays";
}

TEST(TransferQueue, StepData)
{
    CDownload download(SFileSpec(0, 1, 2), CLocalFilePtr(), 9);
    // A default location means that no actual one has been set yet.
    EXPECT_EQ(download.GetActualLocation(), SFileSpec());
    download.SetActualLocation(SFileSpec(0, 1, 3));
    EXPECT_EQ(download.GetActualLocation(), SFileSpec(0, 1, 3));
    EXPECT_EQ(download.GetBlockCnt(), 9u);

    CErase erase(SFileSpec(0), 30);
    erase.SetBlockCnt(12);
    EXPECT_EQ(erase.GetBlockCnt(), 12u);

    CGetDependency get(SFileSpec(0, 1, 2));
    EXPECT_EQ(get.GetState(), Brusk::Protocol::FileTransfer::eDepStateNotRead);
    const std::vector<SDepSpec> deps(2);
    CSetDependency set(SFileSpec(0, 1, 2), deps);
    EXPECT_EQ(set.GetDeps().size(), 2u);

    CFileInfo info(SFileSpec(0, 1, 2));
    EXPECT_FALSE(info.DoesExist());
    CFile listed(SFileSpec(0, 1, 2));
    listed.SetName("Grand");
    info.SetResult(listed);
    EXPECT_EQ(info.GetResult().GetName(), "Grand");
    EXPECT_EQ(CSwap(SFileSpec(0, 1, 2), SFileSpec(0, 1, 4)).GetLocation2(), SFileSpec(0, 1, 4));
}
}  // namespace

// Steps put before a frame's partition state or End land where a plain walk
// from the front would put them, whatever came and went before.
TEST(TransferQueue, InsertionsFollowTheFirstFrameMarkThroughEveryChange)
{
    // A fixed seed makes a failing round and step come up again on the next run.
    std::mt19937 random(20261216);
    for (int round = 0; round < 200; ++round)
    {
        CQueue queue;
        std::vector<std::string> plain;
        // Yields 0 to n - 1. n must not be 0, as n - 1 would wrap around; hence the checks for an
        // empty vector below.
        const auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
        // The model of an insertion: the whole vector is searched for the first kind before the
        // next kind is tried. With kinds S and L, "L1 S1" becomes "L1 D1 S1".
        const auto insertBefore = [&](std::vector<char> const& kinds, unsigned partition) {
            for (char kind : kinds)
                for (size_t i = 0; i < plain.size(); ++i)
                    if (plain[i] == kind + std::to_string(partition))
                    {
                        plain.insert(plain.begin() + long(i), "D" + std::to_string(partition));
                        return true;
                    }
            return false;
        };
        for (int step = 0; step < 60; ++step)
        {
            const unsigned partition = unsigned(pick(3));
            // Tokens are drawn singly, so frames may be incomplete or out of order, and three
            // partitions make repeats frequent.
            const std::string token = std::string(1, "BESLDM"[pick(6)]) + std::to_string(partition);
            switch (pick(7))
            {
            case 0:
            case 1:
                queue.Enqueue(Make(token));
                plain.push_back(token);
                break;
            case 2:
                queue.EnqueueFirst(Make(token));
                plain.insert(plain.begin(), token);
                break;
            case 3:
            {
                CEntry* entry = Make("D" + std::to_string(partition));
                const bool placed = queue.EnqueueBeforePartState(entry);
                // insertBefore also changes the vector; the macro evaluates it once, so both sides
                // advance together.
                ASSERT_EQ(placed, insertBefore({'S', 'L'}, partition));
                // A refused entry still belongs to the caller.
                if (!placed)
                    delete entry;
                break;
            }
            case 4:
            {
                CEntry* entry = Make("D" + std::to_string(partition));
                const bool placed = queue.EnqueueBeforeEnd(entry);
                ASSERT_EQ(placed, insertBefore({'E'}, partition));
                if (!placed)
                    delete entry;
                break;
            }
            case 5:
                if (!plain.empty())
                {
                    const size_t i = pick(plain.size());
                    ASSERT_TRUE(queue.Remove(queue.PeekAt(unsigned(i))));
                    plain.erase(plain.begin() + long(i));
                }
                break;
            default:
                if (!plain.empty())
                {
                    // A dequeued entry belongs to the caller, hence the delete.
                    delete queue.Dequeue();
                    plain.erase(plain.begin());
                }
                break;
            }
            // Runs after steps 19, 39 and 59 of a round.
            if (step % 20 == 19)
            {
                // A merge rebuilds the queue in one pass.
                CQueue steps;
                Fill(steps, "D" + std::to_string(partition));
                MergeIntoFrames(steps, queue);
                // The model takes over the merged order as it stands. What counts here is that
                // later insertions still find their place in the rebuilt queue.
                plain.clear();
                std::istringstream in(Describe(queue));
                for (std::string t; in >> t;)
                    plain.push_back(t);
            }
            std::string expected;
            for (std::string const& t : plain)
                expected += (expected.empty() ? "" : " ") + t;
            ASSERT_EQ(Describe(queue), expected) << "round " << round << ", step " << step;
        }
    }
}
