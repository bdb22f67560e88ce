/*
 * Drives CInvalidate against a recording owner and checks which reports merge into the pending
 * list, when that list is offered, and what follows a refusal. Reports go in through Enqueue;
 * Invalidate_OnSend receives the list, and the fixture's owner stores it as one string before
 * giving its scripted answer. Accepting an offer goes together with Reset on the same object,
 * which leaves nothing pending and stops the timer. Tests that wait for an offer do so through
 * RunUntil and RunFor, with intervals set short for each test.
 */
#include "External/Brusk/ProtocolManager/Invalidate.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <variant>
#include <vector>

using Brusk::ProtocolManager::CInvalidate;
using Brusk::ProtocolManager::IInvalidate;
using Brusk::ProtocolManager::SInvalidate;
using Pellix::Protocol::FileTransfer::SFileSpec;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

namespace InvalidateTests
{
// The two waits differ so that GetInterval can tell a collecting wait (20) from a retry wait (60).
constexpr unsigned kCollectMs = 20;
constexpr unsigned kRetryMs = 60;

// Items are joined in list order, so comparing the text also checks the order. Whole partition 1
// followed by file (2, 0, 0) gives "P1 F2.0.0"; an empty list gives an empty string.
std::string Describe(const std::vector<SInvalidate>& items)
{
    std::string out;
    for (const SInvalidate& i : items)
    {
        if (!out.empty())
            out += " ";
        out += i.wholePartition ? "P" + std::to_string(i.spec.partition)
                                : "F" + std::to_string(i.spec.partition) + "." + std::to_string(i.spec.bank) + "." +
                                      std::to_string(i.spec.location);
    }
    return out;
}

// Answers the offers in turn with the scripted answers (then true), and
// takes a list the way the connection does: it reads it, then resets.
class COwner : public IInvalidate
{
public:
    bool Invalidate_OnSend(const std::vector<SInvalidate>& pending) override
    {
        // The list is turned into text before Reset runs, because pending may refer to the very
        // list that Reset empties.
        offers.push_back(Describe(pending));
        bool take = true;
        if (!answers.empty())
        {
            take = answers.front();
            answers.pop_front();
        }
        if (take)
            invalidate->Reset();
        return take;
    }
    std::deque<bool> answers;
    std::vector<std::string> offers;
    CInvalidate* invalidate = nullptr;
};

class Invalidate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CInvalidate::S_SetIntervalsForTests(kCollectMs, kRetryMs);
        // inv is built on the owner, and the owner needs inv to reset it; this pointer closes the
        // circle once both exist.
        owner.invalidate = &inv;
    }
    void TearDown() override { CInvalidate::S_SetIntervalsForTests(0, 0); }

    // Must stay declared before inv: members are built in this order and destroyed in reverse, so
    // the owner outlives the object that calls it.
    COwner owner;
    CInvalidate inv{owner};
};

using Report = std::variant<uint32_t, SFileSpec>;
}  // namespace InvalidateTests

using namespace InvalidateTests;

TEST_F(Invalidate, InsertionDropsWhatIsAlreadyCovered)
{
    struct SRow
    {
        const char* name;
        std::vector<Report> before;
        Report last;
        // True if the last report changes the list and so starts the stopped timer again; a report
        // that is covered or ignored leaves it stopped.
        bool lastRestarts;
        // Whole partition 1 after F1.0.0, F2.0.0 and F1.0.1 removes both files of partition 1 and
        // goes to the end, giving "F2.0.0 P1". Report 33 removes the files of every partition but
        // keeps P2.
        const char* pending;
    } rows[] = {
        {"same file twice", {SFileSpec(1, 2, 3)}, SFileSpec(1, 2, 3), false, "F1.2.3"},
        {"another file of the partition", {SFileSpec(1, 2, 3)}, SFileSpec(1, 2, 4), true, "F1.2.3 F1.2.4"},
        {"file after its whole partition", {1u}, SFileSpec(1, 0, 0), false, "P1"},
        {"whole partition after its files",
         {SFileSpec(1, 0, 0), SFileSpec(2, 0, 0), SFileSpec(1, 0, 1)},
         1u,
         true,
         "F2.0.0 P1"},
        {"two whole partitions keep their order", {1u}, 2u, true, "P1 P2"},
        {"same whole partition twice", {1u, 2u}, 1u, false, "P1 P2"},
        {"file of another partition than a whole one", {1u}, SFileSpec(2, 0, 0), true, "P1 F2.0.0"},
        {"partition 32 is no partition", {1u}, 32u, false, "P1"},
        {"file in partition 40 is ignored", {1u}, SFileSpec(40, 0, 0), false, "P1"},
        {"every partition drops every file", {SFileSpec(1, 0, 0), 2u, SFileSpec(3, 1, 1)}, 33u, true, "P2 P33"},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        inv.Reset();
        // The variant's type picks the Enqueue overload: a number reports a whole partition, an
        // SFileSpec a single file.
        for (const Report& rep : r.before)
            std::visit([&](const auto& v) { inv.Enqueue(v); }, rep);
        // Stopping here isolates the last report: IsRunning can be true afterwards only if that
        // one Enqueue started the timer.
        inv.Stop();
        std::visit([&](const auto& v) { inv.Enqueue(v); }, r.last);
        EXPECT_EQ(inv.IsRunning(), r.lastRestarts);
        EXPECT_EQ(Describe(inv.GetPending()), r.pending);
    }
    EXPECT_TRUE(owner.offers.empty());
}

TEST_F(Invalidate, LookupsTellFileAndWholeItemsApart)
{
    inv.Enqueue(1u);
    inv.Enqueue(SFileSpec(2, 3, 4));
    EXPECT_TRUE(inv.IsEnqueued(1u));
    EXPECT_FALSE(inv.IsEnqueued(2u));
    EXPECT_TRUE(inv.IsEnqueued(SFileSpec(2, 3, 4)));
    // Whole partition 1 is queued and covers its files, yet the lookup for a file finds only file
    // items.
    EXPECT_FALSE(inv.IsEnqueued(SFileSpec(1)));
    EXPECT_TRUE(inv.IsPending());
    inv.Reset();
    EXPECT_FALSE(inv.IsPending());
    EXPECT_FALSE(inv.IsRunning());
}

TEST_F(Invalidate, BurstIsOfferedOnce)
{
    inv.Enqueue(SFileSpec(1, 0, 0));
    inv.Enqueue(SFileSpec(1, 0, 0));
    inv.Enqueue(SFileSpec(1, 0, 1));
    inv.Enqueue(2u);
    ASSERT_TRUE(RunUntil([&] { return !owner.offers.empty(); }));
    // Waiting three retry intervals, 180 ms, gives a wrongly repeated offer time to show up.
    RunFor(3 * kRetryMs);
    EXPECT_EQ(owner.offers, std::vector<std::string>{"F1.0.0 F1.0.1 P2"});
    EXPECT_FALSE(inv.IsPending());
}

TEST_F(Invalidate, RefusedOfferIsRepeatedUntilTaken)
{
    owner.answers = {false, false, true};
    inv.Enqueue(1u);
    ASSERT_TRUE(RunUntil([&] { return owner.offers.size() == 1; }));
    EXPECT_TRUE(inv.IsRunning());
    // The refusal itself has restarted the timer, now with the longer wait.
    EXPECT_EQ(inv.GetInterval(), int(kRetryMs));
    ASSERT_TRUE(RunUntil([&] { return owner.offers.size() == 3; }));
    RunFor(3 * kRetryMs);
    EXPECT_EQ(owner.offers, (std::vector<std::string>{"P1", "P1", "P1"}));
    EXPECT_FALSE(inv.IsPending());
    EXPECT_FALSE(inv.IsRunning());
}

TEST_F(Invalidate, ReportDuringTheRetryWaitShortensIt)
{
    owner.answers = {false};
    inv.Enqueue(1u);
    ASSERT_TRUE(RunUntil([&] { return owner.offers.size() == 1; }));
    ASSERT_EQ(inv.GetInterval(), int(kRetryMs));
    // The new report pulls the pending retry forward from 60 to 20 ms, and the refused item
    // travels with it in the next offer.
    inv.Enqueue(2u);
    EXPECT_EQ(inv.GetInterval(), int(kCollectMs));
    ASSERT_TRUE(RunUntil([&] { return owner.offers.size() == 2; }));
    EXPECT_EQ(owner.offers.back(), "P1 P2");
}

TEST_F(Invalidate, ResetInTheRetryWaitCancelsTheNextOffer)
{
    owner.answers = {false};
    inv.Enqueue(1u);
    ASSERT_TRUE(RunUntil([&] { return owner.offers.size() == 1; }));
    inv.Reset();
    // Any further offer would be recorded in this time, so a count still at one proves that Reset
    // also stopped the retry.
    RunFor(3 * kRetryMs);
    EXPECT_EQ(owner.offers.size(), 1u);
}

TEST_F(Invalidate, SendOffersAtOnceAndAnEmptyListIsLeftAlone)
{
    EXPECT_FALSE(inv.Send());
    EXPECT_FALSE(inv.IsRunning());
    // A running timer with an unmistakable interval shows that Send on an empty list neither calls
    // the owner nor changes the wait.
    inv.Delayed(10000);
    EXPECT_FALSE(inv.Send());
    EXPECT_EQ(inv.GetInterval(), 10000);
    EXPECT_TRUE(owner.offers.empty());

    inv.Enqueue(SFileSpec(4, 5, 6));
    // No event loop runs here, so the offer must happen inside Send. The owner accepts and resets,
    // which is why the timer is stopped afterwards.
    EXPECT_TRUE(inv.Send());
    EXPECT_EQ(owner.offers, std::vector<std::string>{"F4.5.6"});
    EXPECT_FALSE(inv.IsRunning());
}
