/*
 * Checks how CQueueProcessor runs the entries of a CQueue, when it deletes them and what it
 * reports. Entries and receiver write to one shared log, so a test compares the whole order of
 * execution, deletion and reports. QueueProcess runs synchronous entries one after another and
 * returns at an asynchronous one, which stays alive until the owner calls again. The end report
 * comes once the queue is used up and carries the worst result of the run.
 */
#include "External/Brusk/ProtocolManager/QueueProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Brusk::ProtocolManager;

namespace QueueProcessorTests
{
using Log = std::vector<std::string>;

// Used with positional braces: {"a", 0, false} is an asynchronous entry that succeeds, {"b", 1} a
// synchronous one that fails.
struct SEntrySpec
{
    std::string name;
    int result = 0;  // what Execute returns
    bool synchronous = true;
    bool resumesInside = false;  // calls QueueProcess from inside Execute
};

class CScriptedEntry : public CQueueEntry
{
public:
    // The processor is taken as a reference to a pointer because entries are built before it
    // exists; Execute reads whatever the pointer holds by then.
    CScriptedEntry(SEntrySpec spec, Log& log, CQueueProcessor*& processor)
        : m_spec(std::move(spec)), m_log(log), m_processor(processor)
    {
    }
    ~CScriptedEntry() override { m_log.push_back("~" + m_spec.name); }
    int Execute() override
    {
        m_log.push_back(m_spec.name);
        // This nested call must have no effect; if it resumed the run, the entry could be deleted
        // while its own Execute is still on the stack.
        if (m_spec.resumesInside)
            m_processor->QueueProcess();
        // The processor hands this error to the receiver, where it appears as "failed 2 b
        // failed|Title|detail".
        if (m_spec.result != 0)
            m_error = {m_spec.name + " failed", "Title", "detail"};
        return m_spec.result;
    }
    bool WasSynchronous() const override { return m_spec.synchronous; }

private:
    SEntrySpec m_spec;
    Log& m_log;
    CQueueProcessor*& m_processor;
};

class CReceiver : public IQueueProcessor
{
public:
    explicit CReceiver(Log& log) : m_log(log) {}
    void OnQueueProcessed(EResult result) override
    {
        // The number is 0 for a run without trouble, 1 after a cancelled entry and 2 after a
        // failed one.
        m_log.push_back("end " + std::to_string(result));
        if (deleteProcessor)
        {
            // The processor is still calling this method when it is deleted, so it may not touch
            // its own members once the end report returns. Clearing the pointer keeps ~SRun from
            // deleting it again.
            delete *deleteProcessor;
            *deleteProcessor = nullptr;
        }
    }
    void OnQueueEntryFailed(EResult result, const SQueueError& e) override
    {
        m_log.push_back("failed " + std::to_string(result) + " " + std::string(e.message.utf8_str()) + "|" +
                        std::string(e.title.utf8_str()) + "|" + std::string(e.detail.utf8_str()));
    }
    CQueueProcessor** deleteProcessor = nullptr;

private:
    Log& m_log;
};

// Entries log their run and their deletion ("~name"), the receiver its reports.
struct SRun
{
    explicit SRun(const std::vector<SEntrySpec>& specs)
    {
        auto queue = std::make_unique<CQueue>();
        for (const SEntrySpec& s : specs)
            queue->Enqueue(std::make_unique<CScriptedEntry>(s, log, processor));
        // The queue moves into the processor, which from then on owns the entries.
        processor = new CQueueProcessor(std::move(queue), &receiver);
    }
    // Runs before the members are destroyed, so entries deleted here can still write to the log. A
    // pointer already cleared by a test is harmless.
    ~SRun() { delete processor; }

    // Declared first because the receiver keeps a reference to it.
    Log log;
    CReceiver receiver{log};
    CQueueProcessor* processor = nullptr;
};
}  // namespace QueueProcessorTests

using namespace QueueProcessorTests;

TEST(QueueProcessor, RunsEntriesAndReportsOneEndResult)
{
    struct SRow
    {
        const char* name;
        std::vector<SEntrySpec> entries;
        // What the owner does after the first QueueProcess.
        std::function<void(CQueueProcessor&)> owner;
        // A failure is reported before its entry is deleted, and the end only after the last
        // deletion. A refused result deletes the waiting entry and the rest without an end report.
        Log expected;
    } rows[] = {
        {"empty queue reports done", {}, nullptr, {"end 0"}},
        {"three synchronous entries in one call",
         {{"a"}, {"b"}, {"c"}},
         nullptr,
         {"a", "~a", "b", "~b", "c", "~c", "end 0"}},
        {"asynchronous entry waits for the owner",
         {{"a", 0, false}, {"b"}},
         nullptr,
         {"a"}},
        {"resume goes on after the waiting entry",
         {{"a", 0, false}, {"b"}},
         [](CQueueProcessor& p) { p.QueueProcess(); },
         {"a", "~a", "b", "~b", "end 0"}},
        {"resume from inside Execute is ignored",
         {{"a", 0, false, true}, {"b"}},
         nullptr,
         {"a"}},
        {"resume after the end does nothing",
         {{"a"}},
         [](CQueueProcessor& p) { p.QueueProcess(); },
         {"a", "~a", "end 0"}},
        {"failing last entry: failure, then end 2",
         {{"a"}, {"b", 1}},
         nullptr,
         {"a", "~a", "b", "failed 2 b failed|Title|detail", "~b", "end 2"}},
        {"a failure never stops the run",
         {{"a", 1}, {"b"}},
         nullptr,
         {"a", "failed 2 a failed|Title|detail", "~a", "b", "~b", "end 2"}},
        {"cancelled waiting entry gives 1",
         {{"a", 0, false}},
         [](CQueueProcessor& p) {
             // Only marks the run as cancelled; the waiting entry is deleted, and the run ended
             // with 1, by the QueueProcess that follows.
             p.OnQueueEntryCancelled();
             p.QueueProcess();
         },
         {"a", "~a", "end 1"}},
        {"cancelled then failed gives 2",
         {{"a", 0, false}, {"b", 0, false}},
         [](CQueueProcessor& p) {
             p.OnQueueEntryCancelled();
             p.QueueProcess();
             // Failure outranks the earlier cancellation, so the run ends with 2. A failure told
             // by the owner this way produces no "failed" line, unlike one returned by Execute.
             p.OnQueueEntryFailed();
             p.QueueProcess();
         },
         {"a", "~a", "b", "~b", "end 2"}},
        {"a refused result drops the run without a report",
         {{"a", 0, false}, {"b"}},
         [](CQueueProcessor& p) { p.QueueHandleResult(IQueueProcessor::eFailed); },
         {"a", "~a", "~b"}},
        {"a done result resumes",
         {{"a", 0, false}, {"b"}},
         [](CQueueProcessor& p) { p.QueueHandleResult(IQueueProcessor::eDone); },
         {"a", "~a", "b", "~b", "end 0"}},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        SRun run(r.entries);
        run.processor->QueueProcess();
        if (r.owner)
            r.owner(*run.processor);
        // Compared while the run is still alive: an entry that is waiting shows no "~" line yet,
        // as in the rows that expect just "a".
        EXPECT_EQ(run.log, r.expected);
    }
}

TEST(QueueProcessor, EndsWithoutAQueue)
{
    SRun run({{"a"}});
    run.processor->QueueProcess();
    // After the end report the queue is gone, so GetQueue must be checked for null before anything
    // is appended.
    EXPECT_EQ(run.processor->GetQueue(), nullptr);
}

TEST(QueueProcessor, DestroyedMidRunDeletesTheRestUnexecuted)
{
    SRun run({{"a", 0, false}, {"b"}, {"c"}});
    run.processor->QueueProcess();
    // Entry a is waiting at this point; b and c have not started, and the log shows them deleted
    // in order without having run.
    delete run.processor;
    run.processor = nullptr;
    EXPECT_EQ(run.log, (Log{"a", "~a", "~b", "~c"}));
}

TEST(QueueProcessor, ReceiverMayDeleteTheProcessorInTheEndReport)
{
    SRun run({{"a", 0, false}, {"b", 1}});
    run.receiver.deleteProcessor = &run.processor;
    run.processor->QueueProcess();
    // Deletes a, runs b, reports its failure, deletes it and sends the end report, in which the
    // receiver deletes the processor.
    run.processor->QueueProcess();
    EXPECT_EQ(run.processor, nullptr);
    EXPECT_EQ(run.log, (Log{"a", "~a", "b", "failed 2 b failed|Title|detail", "~b", "end 2"}));
}

TEST(QueueProcessor, OwnerAppendsWhileTheRunWaits)
{
    SRun run({{"a", 0, false}});
    run.processor->QueueProcess();
    ASSERT_NE(run.processor->GetQueue(), nullptr);
    // The run is waiting for a, its last entry, yet the queue still exists; the appended entry
    // therefore joins this run instead of arriving after its end.
    run.processor->GetQueue()->Enqueue(std::make_unique<CScriptedEntry>(SEntrySpec{"late"}, run.log, run.processor));
    run.processor->QueueProcess();
    EXPECT_EQ(run.log, (Log{"a", "~a", "late", "~late", "end 0"}));
}

TEST(Queue, KeepsOrderCountsAndTakenFlag)
{
    Log log;
    // The entries need a pointer to refer to, but none of them resumes from inside Execute, so it
    // is not used.
    CQueueProcessor* none = nullptr;
    auto entry = [&](const char* name) { return std::make_unique<CScriptedEntry>(SEntrySpec{name}, log, none); };
    {
        CQueue q;
        EXPECT_EQ(q.Peek(), nullptr);
        EXPECT_EQ(q.Dequeue(), nullptr);
        EXPECT_TRUE(q.IsFirstEntry());
        q.Enqueue(entry("b"));
        q.Enqueue(entry("c"));
        q.EnqueueFirst(entry("a"));
        EXPECT_EQ(q.GetSize(), 3u);
        // Positions count from 0, so with three entries 2 is the last valid one and 3 gives null.
        EXPECT_EQ(q.PeekAt(3), nullptr);
        EXPECT_NE(q.PeekAt(2), nullptr);
        {
            // Dequeue hands ownership to the caller; a is deleted at the end of this inner block,
            // before b runs.
            std::unique_ptr<CQueueEntry> first = q.Dequeue();
            first->Execute();
        }
        EXPECT_FALSE(q.IsFirstEntry());
        EXPECT_EQ(q.GetSize(), 2u);
        // The start size still counts the entry taken out, while GetSize has dropped to 2.
        EXPECT_EQ(q.GetStartSize(), 3u);
        // Peek leaves b in the queue, so the size stays the same and b is deleted only with the
        // queue.
        q.Peek()->Execute();
        EXPECT_EQ(q.GetSize(), 2u);
    }
    // The destructor deletes front to back.
    EXPECT_EQ(log, (Log{"a", "~a", "b", "~b", "~c"}));
}
