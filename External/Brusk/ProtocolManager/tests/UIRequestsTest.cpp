/*
 * Checks the queue entries that each wrap one call to the display. Execute makes the call, returns
 * 0 or 1 and, on failure, leaves a fixed message in GetError. A table pairs each kind with its
 * expected call, synchronous flag and message, and runs it with a willing, a refusing and an
 * absent display.
 */
#include "External/Brusk/ProtocolManager/UIRequests.h"
#include "External/Brusk/UIManager/UIManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Brusk::ProtocolManager;

namespace UIRequestsTests
{
// Logs each display call and answers with the scripted result.
class CScriptedDisplay : public Brusk::UIManager::ICommand
{
public:
    int SendInitAsync() override { return Log("init"); }
    int SendBeginAsync() override { return Log("begin"); }
    int SendEndAsync() override { return Log("end"); }
    int SendTextAsyncNoAck(const wxString& text) override { return Log("text " + std::string(text.utf8_str())); }
    int SendProgressAsyncNoAck(int value) override { return Log("progress " + std::to_string(value)); }
    int ShutdownNoAck() override { return Log("shutdown"); }

    int Log(std::string call)
    {
        // Calls are joined without a separator, so a second call by the same entry would spoil the
        // comparison with the expected text.
        calls += call;
        return answer;
    }
    std::string calls;
    int answer = 0;
};
}  // namespace UIRequestsTests

using UIRequestsTests::CScriptedDisplay;

TEST(UIRequests, EachKindMakesItsCallAndFailsWithItsMessage)
{
    using Make = std::function<std::unique_ptr<CQueueEntry>(Brusk::UIManager::ICommand*)>;
    struct SRow
    {
        const char* name;
        // A factory instead of a finished entry, because each row needs a new one for each answer
        // and one more without a display.
        Make make;
        const char* call;
        // Checked only after a successful Execute. The begin, end and info entries leave the queue
        // waiting; the others let it go on at once.
        bool synchronous;
        const char* failure;
    } rows[] = {
        {"info", [](auto* ui) { return std::make_unique<CUIReqInfo>(ui); }, "init", false, "Unable to execute UIInfo"},
        {"begin", [](auto* ui) { return std::make_unique<CUIReqBegin>(ui); }, "begin", false, "Unable to execute UIBegin"},
        {"end", [](auto* ui) { return std::make_unique<CUIReqEnd>(ui); }, "end", false, "Unable to execute UIEnd"},
        {"text", [](auto* ui) { return std::make_unique<CUIReqText>(ui, "Hello %s"); }, "text Hello %s", true,
         "Unable to execute UIReqText"},
        {"progress", [](auto* ui) { return std::make_unique<CUIReqProgress>(ui, -3); }, "progress -3", true,
         "Unable to execute UIReqProgress"},
        {"shut-down", [](auto* ui) { return std::make_unique<CUIShutdownNoAck>(ui); }, "shutdown", true,
         "Unable to execute UIShutdown"},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        // 2 is used as the failing answer to show that Execute returns 1 instead of passing the
        // display's own value through.
        for (int answer : {0, 2})
        {
            CScriptedDisplay display;
            display.answer = answer;
            std::unique_ptr<CQueueEntry> entry = r.make(&display);
            EXPECT_EQ(entry->Execute(), answer == 0 ? 0 : 1);
            EXPECT_EQ(display.calls, r.call);
            if (answer == 0)
            {
                EXPECT_EQ(entry->WasSynchronous(), r.synchronous);
                EXPECT_TRUE(entry->GetError().message.empty());
            }
            else
            {
                EXPECT_EQ(entry->GetError().message, r.failure);
                EXPECT_TRUE(entry->GetError().title.empty());
                EXPECT_TRUE(entry->GetError().detail.empty());
            }
        }
        // Without a display nothing is called and the entry fails.
        std::unique_ptr<CQueueEntry> orphan = r.make(nullptr);
        EXPECT_EQ(orphan->Execute(), 1);
        // Only the info entry has a message of its own for a missing display; the others give the
        // same one as for a refused call.
        EXPECT_EQ(orphan->GetError().message, std::string(r.name) == "info" ? "UIManager is null" : r.failure);
    }
}
