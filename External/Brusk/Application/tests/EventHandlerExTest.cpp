/*
 * Tests the handler chain's order, links, return values and queued delivery. Listeners write their
 * names into one shared log, which shows who saw an event and in what order, while Chain shows the
 * links themselves. Listeners are local objects that the chain does not own, so the removal and
 * queue tests unlink theirs before they go out of scope.
 */
#include "External/Brusk/Application/EventHandlerEx.h"

#include <gtest/gtest.h>

#include <wx/thread.h>

#include <string>
#include <thread>
#include <vector>

namespace EventHandlerExTests
{
wxDEFINE_EVENT(EVT_TEST_CHAIN, wxCommandEvent);

// Records the events it sees; passes them on along the chain unless told to
// consume them.
class CListener : public wxEvtHandler
{
public:
    CListener(std::string name, std::vector<std::string>& log, bool consume = false)
        : m_name(std::move(name)), m_log(log), m_consume(consume)
    {
        Bind(EVT_TEST_CHAIN, &CListener::OnEvent, this);
    }

    int lastId = 0;
    // Shows on which thread the handler ran, which the queue test compares with its own.
    wxThreadIdType lastThread = 0;

    void OnEvent(wxCommandEvent& event)
    {
        m_log.push_back(m_name);
        lastId = event.GetId();
        lastThread = wxThread::GetCurrentId();
        // Skipping tells wxWidgets to go on to the next handler; a consuming listener ends the
        // search and makes ProcessEvent return true.
        event.Skip(!m_consume);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_consume;
};

std::vector<wxEvtHandler*> Chain(Brusk::CEventHandlerEx& source)
{
    std::vector<wxEvtHandler*> out;
    // The limit of 10 ends the walk even if faulty links form a loop, so such a test fails instead
    // of hanging.
    for (wxEvtHandler* h = source.GetEventHandler(); h && out.size() < 10; h = h->GetNextHandler())
        out.push_back(h);
    return out;
}
}  // namespace EventHandlerExTests

TEST(EventHandlerEx, PushedHandlersSeeEventsNewestFirstWithTheFixedId)
{
    using namespace EventHandlerExTests;
    std::vector<std::string> log;
    Brusk::CEventHandlerEx source(4711);
    // Pushed first, hence last before the source; it consumes, so the event counts as processed.
    CListener older("older", log, true);
    CListener newer("newer", log);
    source.PushEventHandler(&older);
    source.PushEventHandler(&newer);

    EXPECT_EQ(Chain(source), (std::vector<wxEvtHandler*>{&newer, &older, &source}));
    EXPECT_EQ(older.GetPreviousHandler(), &newer);
    EXPECT_EQ(source.GetPreviousHandler(), &older);

    // Starts with id 1 to prove that the source replaces it with 4711.
    wxCommandEvent event(EVT_TEST_CHAIN, 1);
    EXPECT_TRUE(source.EmitEvent(event));
    EXPECT_EQ(log, (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(newer.lastId, 4711);
    EXPECT_EQ(older.lastId, 4711);

    // Nobody consumes it: reported as not processed.
    older.Unbind(EVT_TEST_CHAIN, &CListener::OnEvent, &older);
    log.clear();
    wxCommandEvent ignored(EVT_TEST_CHAIN, 1);
    // The newer listener skips the event, and neither the older one nor the source has a handler
    // bound for it any more.
    EXPECT_FALSE(source.EmitEvent(ignored));
    EXPECT_EQ(log, (std::vector<std::string>{"newer"}));

    EXPECT_EQ(source.PopEventHandler(), &newer);
    EXPECT_EQ(newer.GetNextHandler(), nullptr);
    // Popping must also clear the new head's backward link, or it would still point at the removed
    // listener.
    EXPECT_EQ(older.GetPreviousHandler(), nullptr);
    EXPECT_EQ(Chain(source), (std::vector<wxEvtHandler*>{&older, &source}));
}

TEST(EventHandlerEx, PopOnEmptyChainReturnsTheObjectItself)
{
    Brusk::CEventHandlerEx source(1);
    EXPECT_EQ(source.GetEventHandler(), &source);
    // The object stands in for an empty chain, so popping returns it rather than null and changes
    // nothing visible.
    EXPECT_EQ(source.PopEventHandler(), &source);
    EXPECT_EQ(source.GetEventHandler(), &source);
}

TEST(EventHandlerEx, RemoveUnlinksFromAnyPlaceAndRefusesStrangers)
{
    using namespace EventHandlerExTests;
    std::vector<std::string> log;
    struct SCase
    {
        const char* name;
        int remove;  // index into {a, b, c}
        std::vector<int> left;
    };
    // Pushing a, b, c gives the chain c, b, a, source. Index 2 is therefore the first handler, and
    // removing index 1 leaves c and a, written {2, 0}.
    const SCase cases[] = {
        {"first", 2, {1, 0}},
        {"middle", 1, {2, 0}},
        {"last before the object", 0, {2, 1}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Brusk::CEventHandlerEx source(7);
        CListener a("a", log), b("b", log), c2("c", log);
        CListener* all[] = {&a, &b, &c2};
        for (CListener* l : all)
            source.PushEventHandler(l);

        CListener* removed = all[c.remove];
        EXPECT_TRUE(source.RemoveEventHandler(removed));
        // A removed listener must keep no links, so that it can be pushed again or destroyed
        // without touching the chain.
        EXPECT_EQ(removed->GetNextHandler(), nullptr);
        EXPECT_EQ(removed->GetPreviousHandler(), nullptr);

        std::vector<wxEvtHandler*> expected;
        for (int i : c.left)
            expected.push_back(all[i]);
        expected.push_back(&source);
        EXPECT_EQ(Chain(source), expected);
        // Matters most in the "first" case, where the new head used to have a predecessor.
        EXPECT_EQ(source.GetEventHandler()->GetPreviousHandler(), nullptr);

        // Clean up the links before the listeners go out of scope.
        while (source.GetEventHandler() != &source)
            source.PopEventHandler();
    }

    Brusk::CEventHandlerEx source(7);
    CListener inChain("in", log), stranger("stranger", log);
    source.PushEventHandler(&inChain);
    // The search runs to the end of the chain without a match and must leave the links as they
    // were.
    EXPECT_FALSE(source.RemoveEventHandler(&stranger));
    EXPECT_EQ(Chain(source), (std::vector<wxEvtHandler*>{&inChain, &source}));
    source.PopEventHandler();
}

TEST(EventHandlerEx, PendingEventFromAnotherThreadIsHandledWhereTheQueueIsProcessed)
{
    using namespace EventHandlerExTests;
    std::vector<std::string> log;
    Brusk::CEventHandlerEx source(99);
    CListener listener("listener", log, true);
    source.PushEventHandler(&listener);

    std::thread producer(
        [&source]
        {
            // This event dies with the lambda, so delivery depends on the queued copy.
            wxCommandEvent event(EVT_TEST_CHAIN, 0);
            source.EmitPendingEvent(event);
        });
    // Joining first means the log is read with no other thread running, and the empty log then
    // proves that queuing alone handles nothing.
    producer.join();
    EXPECT_TRUE(log.empty());

    // The event sits in the listener's queue, not the source's, because the listener was first in
    // the chain when it was sent.
    listener.ProcessPendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"listener"}));
    EXPECT_EQ(listener.lastId, 99);
    // The handler ran on the thread that processed the queue, not on the producer's.
    EXPECT_EQ(listener.lastThread, wxThread::GetCurrentId());
    source.PopEventHandler();
}
