/*
 * Checks that the notification entries store their arguments when built and make their callback
 * only when executed. The receiver turns each callback into a text with its arguments, and each
 * table row pairs a factory with the partition and the text expected. The loop gives every row a
 * receiver of its own, so no call can leak from one row into the next.
 */
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/ProtocolManager/FileNotifications.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Brusk::ProtocolManager;
using Brusk::FileManager::ICallback;
using Brusk::Protocol::FileTransfer::CFilePtrList;
using Brusk::Protocol::FileTransfer::CPartInfo;
using Pellix::Protocol::FileTransfer::SFileSpec;

namespace FileNotificationsTests
{
// Enum values are logged as plain numbers, so the rows expect numbers too: kState_Ready is 0 and
// kState_Busy is 1.
class CNotifyReceiver : public ICallback
{
public:
    // Logs a text that no row expects, so an entry using this shorter overload would fail its row.
    void OnState(unsigned p, EState s, wxString const& t) override { Log("OnState1"); }
    void OnState(unsigned p, EState s, EState s2, wxString const& t) override
    {
        Log("OnState(" + std::to_string(p) + ", " + std::to_string(s) + ", " + std::to_string(s2) + ", " +
            std::string(t.utf8_str()) + ")");
    }
    void OnCommandStarted(unsigned p, ECommand c, wxString const& t) override
    {
        Log("OnCommandStarted(" + std::to_string(p) + ", " + std::to_string(c) + ", " + std::string(t.utf8_str()) + ")");
    }
    bool OnCommandProgress(unsigned p, ECommand c, SInfo const& i) override
    {
        // The percentage is cut to a whole number, which keeps the expected text free of decimals.
        Log("OnCommandProgress(" + std::to_string(p) + ", " + std::to_string(c) + ", " + std::to_string(int(i.percent)) +
            ")");
        return true;
    }
    void OnCommandCompleted(SCmdInfo const& i) override
    {
        Log("OnCommandCompleted(" + std::to_string(i.spec.partition) + ", " + std::to_string(i.command) + ", " +
            std::to_string(i.result) + ", " + std::string(i.text.utf8_str()) + ")");
    }
    void OnPartitionState(unsigned p, EResult r, CPartInfo const& info, CFilePtrList const& files, wxString const& t,
                          bool own) override
    {
        // The partition appears twice, once from the argument and once from the info, so a mix-up
        // of the two sources would show. The flag prints as "own" or "reply"; the row's factory
        // passes no flag and expects "reply", that is false.
        Log("OnPartitionState(" + std::to_string(p) + ", " + std::to_string(r) + ", part " +
            std::to_string(info.m_partition) + ", " + std::to_string(files.GetCnt()) + " files, " +
            std::string(t.utf8_str()) + ", " + (own ? "own" : "reply") + ")");
    }
    void OnFileState(unsigned, Brusk::Protocol::FileTransfer::CFile const&) override { Log("OnFileState"); }
    // Calls are joined without a separator; a second call would lengthen the text and break the
    // comparison.
    void Log(std::string call) { calls += call; }
    std::string calls;
};
}  // namespace FileNotificationsTests

using FileNotificationsTests::CNotifyReceiver;

TEST(FileNotifications, EachKindForwardsItsStoredCallLater)
{
    // Declared before the list that holds its address, so it outlives the list.
    Brusk::Protocol::FileTransfer::CFile file(SFileSpec(3, 0, 1));
    CFilePtrList files;
    files.Add(&file);
    CPartInfo info;
    info.m_partition = 3;
    ICallback::SInfo progress;
    progress.percent = 55;
    // This entry gets no separate partition argument: the 4 expected from GetPartition comes from
    // the spec. The command and result print as 7 and 2.
    ICallback::SCmdInfo done;
    done.command = ICallback::kCommand_Move;
    done.result = ICallback::kResult_UnknownError;
    done.spec = SFileSpec(4, 1, 2);
    done.text = "Move: Unknown error";

    using MakeNotify = std::function<std::unique_ptr<CFTNotifyBase>(CNotifyReceiver*)>;
    // The factory takes the receiver as a parameter because each row's receiver is created only
    // inside the loop.
    struct SRow
    {
        const char* name;
        MakeNotify make;
        uint32_t partition;
        std::string call;
    } rows[] = {
        {"state", [](CNotifyReceiver* r) { return std::make_unique<CFTNotifyState>(r, 2, ICallback::kState_Ready, ICallback::kState_Busy, "Ready"); },
         2, "OnState(2, 0, 1, Ready)"},
        {"started", [](CNotifyReceiver* r) { return std::make_unique<CFTNotifyStarted>(r, 5, ICallback::kCommand_Convert, "Converting..."); },
         5, "OnCommandStarted(5, 19, Converting...)"},
        {"progress", [&](CNotifyReceiver* r) { return std::make_unique<CFTNotifyProgress>(r, 6, ICallback::kCommand_Upload, progress); },
         6, "OnCommandProgress(6, 3, 55)"},
        {"completed", [&](CNotifyReceiver* r) { return std::make_unique<CFTNotifyCompleted>(r, done); },
         4, "OnCommandCompleted(4, 7, 2, Move: Unknown error)"},
        {"partition state", [&](CNotifyReceiver* r) { return std::make_unique<CFTNotifyPartitionState>(r, 3, ICallback::kResult_Success, files, info, "Listed"); },
         3, "OnPartitionState(3, 0, part 3, 1 files, Listed, reply)"},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        CNotifyReceiver receiver;
        std::unique_ptr<CFTNotifyBase> entry = row.make(&receiver);
        EXPECT_EQ(entry->GetPartition(), row.partition);
        EXPECT_FALSE(entry->IsDownload());
        // Building the entry must not call the receiver; the whole text has to come from Execute
        // below.
        EXPECT_EQ(receiver.calls, "");
        EXPECT_EQ(entry->Execute(), 0);
        // The callback has returned by now, so a queue can go straight on to the next entry.
        EXPECT_TRUE(entry->WasSynchronous());
        EXPECT_EQ(receiver.calls, row.call);
    }
}
