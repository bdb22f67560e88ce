/*
 * Runs display messages and a state notification through one queue and checks their order as seen
 * from the instrument. The owner closes the circle: each display answer calls QueueProcess, which
 * frees the waiting entry and runs on to the next one that waits. The view copies the responder's
 * log at the moment the state arrives, so the test can tell that the end message got there first.
 */
#include "External/Brusk/Protocol/Ctrl/tests/SimLink.h"
#include "External/Brusk/ProtocolManager/FileNotifications.h"
#include "External/Brusk/ProtocolManager/QueueProcessor.h"
#include "External/Brusk/ProtocolManager/UIRequests.h"
#include "External/Brusk/UIManager/UIManager.h"
#include "tests/SimInstrument/Responders/UIResponder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Brusk::ProtocolManager;
using Brusk::FileManager::ICallback;
using SimLink::RunUntil;

namespace DisplayQueueTests
{
using Log = std::vector<std::string>;

// Resumes the queue on every display answer, as the connection does, and
// keeps the end result.
class COwner : public Brusk::UIManager::ICallback, public IQueueProcessor
{
public:
    // The result is ignored here and in the two callbacks below, so failures lists only entries
    // whose Execute failed.
    void OnInitSent(Brusk::UIManager::ICallback::EResult) override { processor->QueueProcess(); }
    void OnBeginSent(Brusk::UIManager::ICallback::EResult) override { processor->QueueProcess(); }
    void OnEndSent(Brusk::UIManager::ICallback::EResult) override { processor->QueueProcess(); }
    void OnQueueProcessed(IQueueProcessor::EResult r) override { ended = int(r); }
    void OnQueueEntryFailed(IQueueProcessor::EResult, const SQueueError& e) override
    {
        failures.push_back(std::string(e.message.utf8_str()));
    }
    // Not owned, and set after construction because the processor needs the owner as its receiver.
    // It must be set before the run starts, since the answers go through it.
    CQueueProcessor* processor = nullptr;
    // Stays at -1 until the run ends; the results start at 0, so a value of 0 or more means
    // finished.
    int ended = -1;
    Log failures;
};

// Notes what the instrument had received when the Ready state arrived.
class CView : public ICallback
{
public:
    explicit CView(const SimInstrument::CUIResponder& r) : responder(r) {}
    // Records nothing, so a notification sent through this overload would leave heard empty and
    // fail the test.
    void OnState(unsigned, EState, wxString const&) override {}
    void OnState(unsigned partition, EState state, EState others, wxString const& text) override
    {
        heard = "state " + std::to_string(partition) + " " + std::to_string(state) + " " + std::to_string(others) +
                " " + std::string(text.utf8_str());
        // Copied now, because the log read after the run could not show what came before the
        // state.
        instrumentHadReceived = responder.GetLog();
    }
    void OnCommandStarted(unsigned, ECommand, wxString const&) override {}
    bool OnCommandProgress(unsigned, ECommand, SInfo const&) override { return false; }
    void OnCommandCompleted(SCmdInfo const&) override {}
    void OnPartitionState(unsigned, EResult, Brusk::Protocol::FileTransfer::CPartInfo const&,
                          Brusk::Protocol::FileTransfer::CFilePtrList const&, wxString const&, bool) override
    {
    }
    void OnFileState(unsigned, Brusk::Protocol::FileTransfer::CFile const&) override {}

    const SimInstrument::CUIResponder& responder;
    std::string heard;
    Log instrumentHadReceived;
};
}  // namespace DisplayQueueTests

using DisplayQueue = SimLink::CLinkTest;

TEST_F(DisplayQueue, ReadyQueuedBehindTheEndIsHeardAfterTheInstrumentGotTheEnd)
{
    SimInstrument::CUIResponder responder(*device);
    responder.SetInfo(0, {{0, 1, 15}});
    ASSERT_TRUE(PlugAndOpen());
    DisplayQueueTests::COwner owner;
    DisplayQueueTests::CView view(responder);
    Brusk::UIManager::CUIManager ui(port.get());
    ui.Temp_SetInterface(&owner);

    auto queue = std::make_unique<CQueue>();
    queue->Enqueue(std::make_unique<CUIReqInfo>(&ui));
    queue->Enqueue(std::make_unique<CUIReqBegin>(&ui));
    // Synchronous, so the end entry runs right behind it without an answer in between.
    queue->Enqueue(std::make_unique<CUIReqText>(&ui, "Synchronizing..."));
    queue->Enqueue(std::make_unique<CUIReqEnd>(&ui));
    queue->Enqueue(std::make_unique<CFTNotifyState>(&view, Brusk::FileManager::kAllPartitions, ICallback::kState_Ready,
                                                    ICallback::kState_Ready, "Ready"));
    CQueueProcessor processor(std::move(queue), &owner);
    owner.processor = &processor;
    // Returns with the information entry waiting for its answer, so the notification at the back
    // cannot have run yet.
    processor.QueueProcess();
    EXPECT_TRUE(view.heard.empty());

    ASSERT_TRUE(RunUntil([&] { return owner.ended >= 0; }));
    EXPECT_EQ(owner.ended, 0);
    EXPECT_TRUE(owner.failures.empty());
    // The partition is kAllPartitions printed as a number, 2^32 - 2; the two zeros are
    // kState_Ready given twice.
    EXPECT_EQ(view.heard, "state 4294967294 0 0 Ready");
    // The queued text has 16 characters and arrives as its first 15, without the last dot. ReqEnd
    // being in this copy is the point of the test.
    EXPECT_EQ(view.instrumentHadReceived,
              (DisplayQueueTests::Log{"QryInfo", "ReqBegin", "ReqText 0 Synchronizing..", "ReqEnd"}));
}
