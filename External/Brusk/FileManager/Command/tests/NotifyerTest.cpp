/*
 * Drives CNotifyer with recording listeners and compares the exact calls each one heard, with
 * their order and number. Every listener logs the partition it was told and the numeric code, so a
 * report sent through the wrong row shows up as a different string. The cases cover state reports,
 * which skip repeated listeners, the per-partition reports, which do not, and partition numbers
 * outside the rows.
 */
#include "External/Brusk/FileManager/Command/Notifyer.h"

#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Brusk::FileManager;
using Brusk::Protocol::FileTransfer::CFile;
using Brusk::Protocol::FileTransfer::CFilePtrList;
using Brusk::Protocol::FileTransfer::CPartInfo;

namespace
{
// Writes every call it hears as "<what> <partition> <value>".
class CListener : public ICallback
{
public:
    // The flag is the answer to each progress report; the other calls ignore it.
    explicit CListener(bool cancel = false) : m_cancel(cancel) {}

    void OnState(unsigned partition, EState state, wxString const& text) override
    {
        Log("state", partition, state);
    }
    void OnCommandStarted(unsigned partition, ECommand command, wxString const&) override
    {
        Log("started", partition, command);
    }
    bool OnCommandProgress(unsigned partition, ECommand command, SInfo const&) override
    {
        Log("progress", partition, command);
        return m_cancel;
    }
    void OnCommandCompleted(SCmdInfo const& info) override { Log("completed", info.spec.partition, info.command); }
    void OnPartitionState(unsigned partition, EResult result, CPartInfo const&, CFilePtrList const&, wxString const&,
                          bool) override
    {
        Log("partition", partition, result);
    }
    // A file report carries no code, so a fixed 0 fills the value's place.
    void OnFileState(unsigned partition, CFile const&) override { Log("file", partition, 0); }
    void OnContentVersion(unsigned version) override { Log("version", 0, version); }

    std::vector<std::string> calls;

private:
    // A Busy state for partition 2 becomes "state 2 1", the form the expectations below are
    // written in.
    void Log(const char* what, unsigned partition, unsigned value)
    {
        calls.push_back(std::string(what) + " " + std::to_string(partition) + " " + std::to_string(value));
    }

    bool m_cancel;
};

using Calls = std::vector<std::string>;

// The listener joins row 5 before row 2, yet hears 2, because the rows are walked by number and
// not by time of registration. The other one is in row 7 twice and must still be called once.
TEST(Notifyer, StateForAllPartitionsReachesEachListenerOnce)
{
    CNotifyer notifyer;
    CListener twice, other;
    notifyer.RegisterCallback(5, &twice);
    notifyer.RegisterCallback(2, &twice);
    notifyer.RegisterCallback(7, &other);
    notifyer.RegisterCallback(7, &other);
    notifyer.OnState(kAllPartitions, ICallback::kState_Busy, "Busy");
    EXPECT_EQ(twice.calls, Calls{"state 2 1"}) << "with the first row it is found in";
    EXPECT_EQ(other.calls, Calls{"state 7 1"});

    // A report for one partition starts a new walk, so the listener called before is called again,
    // now with row 5.
    notifyer.OnState(5, ICallback::kState_Ready, "Ready");
    EXPECT_EQ(twice.calls.back(), "state 5 0") << "one partition: only its row";
    EXPECT_EQ(other.calls.size(), 1u);
}

// The listener in rows 1 and 5 is met in row 1 first, so it hears Ready (0) for partition 1 and
// nothing for 5, although 5 is the partition named Busy.
TEST(Notifyer, TwoStatesSplitByPartition)
{
    CNotifyer notifyer;
    CListener inFive, inOneAndFive, elsewhere;
    notifyer.RegisterCallback(5, &inFive);
    notifyer.RegisterCallback(1, &inOneAndFive);
    notifyer.RegisterCallback(5, &inOneAndFive);
    notifyer.RegisterCallback(31, &elsewhere);
    notifyer.OnState(5, ICallback::kState_Busy, ICallback::kState_Ready, "x");
    EXPECT_EQ(inFive.calls, Calls{"state 5 1"});
    EXPECT_EQ(inOneAndFive.calls, Calls{"state 1 0"});
    EXPECT_EQ(elsewhere.calls, Calls{"state 31 0"});
}

TEST(Notifyer, ProgressAsksEveryListener)
{
    CNotifyer notifyer;
    // The cancelling listener is registered first, so the other one is called only if the loop
    // goes on after a true answer.
    CListener cancels(true), goesOn(false);
    notifyer.RegisterCallback(3, &cancels);
    notifyer.RegisterCallback(3, &goesOn);
    EXPECT_TRUE(notifyer.OnCommandProgress(3, ICallback::kCommand_Download, {}));
    EXPECT_EQ(goesOn.calls, Calls{"progress 3 2"}) << "called after another asked to cancel";
    // Row 4 has no listeners, and without anybody asking to cancel the answer is false.
    EXPECT_FALSE(notifyer.OnCommandProgress(4, ICallback::kCommand_Download, {}));
}

// Two registrations in one row double each report, and both calls come before the next report's.
// The neighbour in row 6 shows that nothing spills into other rows.
TEST(Notifyer, PerPartitionReportsGoToTheirRowInOrder)
{
    CNotifyer notifyer;
    CListener listener, neighbour;
    notifyer.RegisterCallback(4, &listener);
    notifyer.RegisterCallback(4, &listener);
    notifyer.RegisterCallback(6, &neighbour);
    ICallback::SCmdInfo done;
    done.command = ICallback::kCommand_Delete;
    // A completion has no partition argument; the 4 in the spec is what picks the row.
    done.spec = SFileSpec(4, 1, 2);
    notifyer.OnCommandStarted(4, ICallback::kCommand_Convert, "Converting...");
    notifyer.OnCommandCompleted(done);
    notifyer.OnPartitionState(4, ICallback::kResult_UnknownError, CPartInfo(), CFilePtrList(), "", false);
    notifyer.OnFileState(4, CFile());
    const Calls expect = {"started 4 19", "started 4 19", "completed 4 5", "completed 4 5",
                          "partition 4 2", "partition 4 2", "file 4 0", "file 4 0"};
    EXPECT_EQ(listener.calls, expect);
    EXPECT_TRUE(neighbour.calls.empty());
}

TEST(Notifyer, ReportsOutsideTheRowsReachNobody)
{
    CNotifyer notifyer;
    CListener listener;
    // With the listener in all 32 rows, a report that wrongly landed in some row would be heard.
    for (unsigned row = 0; row < CNotifyer::kRowCnt; ++row)
        notifyer.RegisterCallback(row, &listener);
    ICallback::SCmdInfo done;
    done.spec = SFileSpec(32, 0, 0);
    notifyer.OnCommandCompleted(done);
    notifyer.OnCommandStarted(40, ICallback::kCommand_Begin, "");
    EXPECT_FALSE(notifyer.OnCommandProgress(0xFFFFFFFF, ICallback::kCommand_Download, {}));
    notifyer.OnFileState(32, CFile());
    // 33 is neither a row nor the value for all partitions, so even a state report finds no one.
    notifyer.OnState(33, ICallback::kState_Ready, "Ready");
    // CNotifyer does not override this report, so the listener's own override must stay uncalled.
    notifyer.OnContentVersion(5);
    EXPECT_TRUE(listener.calls.empty());
}

// Row 31 is the last, so 32 is the first number refused. The count of 2 shows that repeating a
// listener counts again and that the refused null for row 0 does not.
TEST(Notifyer, RegistrationRefusesBadArguments)
{
    CNotifyer notifyer;
    CListener listener;
    EXPECT_EQ(notifyer.RegisterCallback(0, &listener), ICommand::kResult_Success);
    EXPECT_EQ(notifyer.RegisterCallback(0, &listener), ICommand::kResult_Success);
    EXPECT_EQ(notifyer.RegisterCallback(32, &listener), ICommand::kResult_InputArgument);
    EXPECT_EQ(notifyer.RegisterCallback(0, nullptr), ICommand::kResult_InputArgument);
    EXPECT_EQ(notifyer.GetListenerCnt(0), 2);
    EXPECT_EQ(notifyer.GetListenerCnt(1), 0);
}
}  // namespace
