// Delete, copy, move, swap, rename, category, focus, convert and dependencies.
#include "External/Brusk/Protocol/FileTransferClient/tests/ClientFixture.h"

using namespace FtClientFixture;

namespace FileOpsTests
{
// Start builds an instrument with two partitions and opens only the first, which holds Organ at
// 0,0,1, Flute at 0,1,2 and Combi at 0,2,3. Tests use partition 1 for addresses the client must
// refuse. Start has to run before any operation, and again after each renewal of the fixture.
class FileOpsTest : public CClientTest
{
protected:
    void Start()
    {
        // Replaces the simulator before anything is stored in it or connected to it; contents
        // added earlier would be lost with the old one.
        sim = std::make_unique<CSimFileTransfer>(PFT::eVersion9);
        Populate();
        // Has to be set before the listing, since the client learns of dependency support from the
        // partition list.
        sim->Partition(0).info.depsSupported = true;
        sim->AddPartition("Piano");
        sim->AddBank(1, "P", 4);
        sim->PutFile(0, 0, 1, "Organ", Pattern(700));
        sim->PutFile(0, 1, 2, "Flute", Pattern(300));
        SSimFile& withDeps = sim->PutFile(0, 2, 3, "Combi", Pattern(30));
        // Refers to its target by address alone. No file is put at 1,0,0, and the tests do not
        // need one.
        PFT::SDepSpec dep(PFT::SFileSpec(1, 0, 0));
        PFT::CopyText(dep.name, "Piano One");
        withDeps.deps = {dep};
        // The "get focus" row expects this address back.
        sim->SetFocus(PFT::SFileSpec(0, 1, 2));
        Connect(PFT::eVersion9);
        ListAndBegin(0);
        sim->ClearLog();
    }

    // Makes n valid entries that differ only in soundId, so a test can choose the length of the
    // list freely.
    static std::vector<SDepSpec> Deps(unsigned n)
    {
        std::vector<SDepSpec> deps(n);
        for (unsigned i = 0; i < n; ++i)
        {
            deps[i].valid = true;
            deps[i].partition = 1;
            deps[i].soundId = i;
        }
        return deps;
    }
};
}  // namespace FileOpsTests
using FileOpsTests::FileOpsTest;

// Every row runs its operation twice on one client: first refused by the instrument, then, after a
// reset, accepted. That covers the failure text, the state left behind and the way back to normal
// work.
TEST_F(FileOpsTest, EveryOperationSucceedsAndIsRefusedOnce)
{
    struct SCase
    {
        const char* name;
        PFT::EMsgID request;
        // Takes the client as an argument because each row gets a new one. It is called three
        // times per row: refused, busy and accepted.
        std::function<EResult(CFileTransfer&)> start;
        std::string success;
        std::string refusedName;  // the request named in the failure text
        std::string address;      // the address the completion carries, "" for none
        // Left empty where the simulator's files have nothing to show, as with the focus rows.
        std::function<void(CSimFileTransfer&)> check;
    };
    const SFileSpec organ(0, 0, 1), flute(0, 1, 2), combi(0, 2, 3);
    const SCase cases[] = {
        {"delete", PFT::eReqFileDelete, [&](CFileTransfer& c) { return c.DeleteAsync(organ); },
         "DeleteCompleted 0 Success", "CReqFileDelete", "",
         [](CSimFileTransfer& s) { EXPECT_EQ(s.FindFile(0, 0, 1), nullptr); }},
        {"copy", PFT::eReqFileCopy, [&](CFileTransfer& c) { return c.CopyAsync(organ, SFileSpec(0, 1, 5)); },
         "CopyCompleted 0 Success", "CReqFileCopy", "0,1,5",
         [](CSimFileTransfer& s) { EXPECT_EQ(s.FindFile(0, 1, 5)->name, "Organ"); }},
        {"move", PFT::eReqFileMove, [&](CFileTransfer& c) { return c.MoveAsync(organ, SFileSpec(0, 2, 9)); },
         "MoveCompleted 0 Success", "CReqFileMove", "0,2,9",
         [](CSimFileTransfer& s) {
             // A move must both clear the source and fill the destination; looking at the
             // destination alone would not tell it from a copy.
             EXPECT_EQ(s.FindFile(0, 0, 1), nullptr);
             EXPECT_EQ(s.FindFile(0, 2, 9)->name, "Organ");
         }},
        {"swap", PFT::eReqFileSwap, [&](CFileTransfer& c) { return c.SwapAsync(organ, flute); },
         "SwapCompleted 0 Success", "CReqFileSwap", "",
         [](CSimFileTransfer& s) { EXPECT_EQ(s.FindFile(0, 0, 1)->name, "Flute"); }},
        {"rename", PFT::eReqFileRename, [&](CFileTransfer& c) { return c.RenameAsync(flute, "Pan Flute"); },
         "RenameCompleted 0 Success", "CReqFileRename", "0,1,2",
         [](CSimFileTransfer& s) { EXPECT_EQ(s.FindFile(0, 1, 2)->name, "Pan Flute"); }},
        {"category", PFT::eReqFileSetCategory, [&](CFileTransfer& c) { return c.SetCategoryAsync(flute, 17); },
         "SetCategory 0 Success", "CReqFileSetCategory", "",
         [](CSimFileTransfer& s) { EXPECT_EQ(s.FindFile(0, 1, 2)->category, 17u); }},
        {"set focus", PFT::eReqFileSetFocus, [&](CFileTransfer& c) { return c.SetFocusAsync(organ); },
         "SetFocus 0 Success", "CReqFileSetFocus", "", nullptr},
        {"get focus", PFT::eQryFileGetFocus, [&](CFileTransfer& c) { return c.GetFocusAsync(0); },
         "GetFocus 0 Success", "CQryFileGetFocus", "0,1,2", nullptr},
        {"convert", PFT::eReqFileConvert, [&](CFileTransfer& c) { return c.ConvertAsync(flute); },
         "ConvertCompleted 0 Success", "CReqFileConvert", "0,1,2",
         [](CSimFileTransfer& s) { EXPECT_EQ(s.FindFile(0, 1, 2)->version, 1u); }},
        {"get dependencies", PFT::eQryFileGetDependency,
         [&](CFileTransfer& c) { return c.GetDependencyAsync(combi); }, "GetDependency 0 Success",
         "CQryFileGetDependency", "0,2,3", nullptr},
        {"set dependencies", PFT::eReqFileSetDependency,
         [&](CFileTransfer& c) { return c.SetDependencyAsync(flute, Deps(2)); }, "SetDependency 0 Success",
         "CReqFileSetDependency", "0,1,2",
         [](CSimFileTransfer& s) { EXPECT_EQ(s.FindFile(0, 1, 2)->deps.size(), 2u); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        // The default rule refuses one request with result 18 and is then used up, so the second
        // start below succeeds without removing it.
        sim->AddFault(c.request, SFaultRule{});
        ASSERT_EQ(c.start(*client), eResultSuccess);
        // No messages have been pumped since the first start, so that operation is still open and
        // the client turns the second one away.
        EXPECT_EQ(c.start(*client), eResultBusy);
        ASSERT_TRUE(Complete());
        // Builds the expected text around the event name taken from the result, for example
        // "DeleteCompleted" + " 1 " + "CReqFileDelete" + " failed: Internal error (18)". The event
        // name itself is checked by the success comparison further down.
        EXPECT_EQ(listener.Last().substr(0, listener.Last().find(' ')) + " 1 " + c.refusedName +
                      " failed: Internal error (18)",
                  listener.Last());
        // A refused dependency query is an answer, not a failure of the client.
        EXPECT_EQ(client->GetState(), c.request == PFT::eQryFileGetDependency ? CFileTransfer::eStateIdle
                                                                               : CFileTransfer::eStateFailed);
        // Clears the failed state, so the same client can take the next command.
        client->Reset();
        ASSERT_EQ(c.start(*client), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.success);
        if (!c.address.empty())
        {
            EXPECT_EQ(Addr(listener.lastSpec), c.address);
        }
        // Looks into the simulator's own files, which proves the effect on the instrument and not
        // just the callback.
        if (c.check)
            c.check(*sim);
        EXPECT_TRUE(client->IsIdle());
    }
}

TEST_F(FileOpsTest, StartedCallbacksComeOnlyForAcceptedCommands)
{
    Start();
    // The refusal comes back as the return value, and the listener hears nothing of the attempt.
    EXPECT_EQ(client->DeleteAsync(SFileSpec(1, 0, 0)), eResultWrongPartition);
    EXPECT_EQ(client->ConvertAsync(SFileSpec(1, 0, 0)), eResultWrongPartition);
    EXPECT_FALSE(listener.Has("DeleteStarted"));
    EXPECT_FALSE(listener.Has("ConvertStarted"));
    ASSERT_EQ(client->DeleteAsync(SFileSpec(0, 0, 1)), eResultSuccess);
    // No messages were pumped in between, so the started callback comes from within the call
    // itself.
    EXPECT_EQ(listener.Last(), "DeleteStarted");
    EXPECT_EQ(client->DeleteAsync(SFileSpec(0, 0, 1)), eResultBusy);
    ASSERT_TRUE(Complete());
    // Counted after the completion, so a late second callback from the busy attempt would show up
    // as well.
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "DeleteStarted"), 1);
}

TEST_F(FileOpsTest, CopyAndMoveStayInsideTheOpenPartition)
{
    Start();
    // An unchanged count shows that the client decides these refusals itself, before anything
    // reaches the port.
    const size_t sent = port->GetSentCnt();
    // The first address decides which partition counts.
    EXPECT_EQ(client->CopyAsync(SFileSpec(1, 1, 2), SFileSpec(0, 1, 5)), eResultWrongPartition);
    // A destination elsewhere would land in the open partition: refused too.
    EXPECT_EQ(client->CopyAsync(SFileSpec(0, 0, 1), SFileSpec(1, 0, 0)), eResultWrongPartition);
    EXPECT_EQ(client->MoveAsync(SFileSpec(0, 0, 1), SFileSpec(1, 0, 0)), eResultWrongPartition);
    EXPECT_EQ(port->GetSentCnt(), sent);
    ASSERT_EQ(client->CopyAsync(SFileSpec(0, 1, 2), SFileSpec(0, 1, 5)), eResultSuccess);
    ASSERT_TRUE(Complete());
    // The log keeps source and destination apart: bank and location hold 1,2, bank2 and location2
    // hold 1,5. Swapped addresses would therefore be noticed.
    const SRequestLog copy = sim->GetLog().back();
    EXPECT_EQ(copy.bank, 1u);
    EXPECT_EQ(copy.location, 2u);
    EXPECT_EQ(copy.bank2, 1u);
    EXPECT_EQ(copy.location2, 5u);
}

TEST_F(FileOpsTest, LongNamesAndLongDependencyLists)
{
    Start();
    const std::string name(200, 'n');
    ASSERT_EQ(client->RenameAsync(SFileSpec(0, 1, 2), wxString(name)), eResultSuccess);
    ASSERT_TRUE(Complete());
    // 128 bytes travel; the receiving side keeps 127 of them.
    EXPECT_EQ(sim->GetLog().back().name, name.substr(0, PFT::kTextMax));
    ASSERT_EQ(client->SetDependencyAsync(SFileSpec(0, 1, 2), Deps(9)), eResultSuccess);
    ASSERT_TRUE(Complete());
    // The value logged for this request is the number of entries. Of the nine passed in, eight
    // arrive, and the operation still reports success.
    EXPECT_EQ(sim->GetLog().back().value, 8u);
    EXPECT_EQ(listener.Last(), "SetDependency 0 Success");
}

TEST_F(FileOpsTest, DependenciesOfAFileAndARefusedQuery)
{
    Start();
    // Fills the client's own file list. GetFile further down reads the dependency state from
    // there.
    ASSERT_EQ(client->GetPartitionStateAndFileListAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(client->GetDependencyAsync(SFileSpec(0, 2, 3)), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(listener.deps.size(), 1u);
    EXPECT_STREQ(listener.deps[0].name, "Piano One");
    EXPECT_EQ(listener.deps[0].refKind, PFT::SDepSpec::eRefByAddress);

    // Added after the first query has been answered, so the refusal meets a client that already
    // holds a valid dependency for this file.
    sim->AddFault(PFT::eQryFileGetDependency, SFaultRule{});
    ASSERT_EQ(client->GetDependencyAsync(SFileSpec(0, 2, 3)), eResultSuccess);
    ASSERT_TRUE(Complete());
    // The refused query must hand over an empty list and not the entry from the answer before it.
    EXPECT_TRUE(listener.deps.empty());
    EXPECT_EQ(listener.Last(), "GetDependency 1 CQryFileGetDependency failed: Internal error (18)");
    ASSERT_NE(client->GetFile(SFileSpec(0, 2, 3)), nullptr);
    // The file stays in the client's list and only its dependency state turns to failed. The
    // client is idle again without a Reset.
    EXPECT_EQ(client->GetFile(SFileSpec(0, 2, 3))->GetDepState(), eDepStateFailed);
    EXPECT_TRUE(client->IsIdle());
}

TEST_F(FileOpsTest, InstrumentReportsItsOwnChangesOnceAskedTo)
{
    Start();
    ASSERT_EQ(client->RenameAsync(SFileSpec(0, 1, 2), "Quiet"), eResultSuccess);
    ASSERT_TRUE(Complete());
    // Has searches all events so far, so this check must come before notices are enabled and the
    // same file is renamed again.
    EXPECT_FALSE(listener.Has("InvalidateFile 0,1,2"));
    ASSERT_EQ(client->SendInvalidateEnableAsync(0, true), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(client->RenameAsync(SFileSpec(0, 1, 2), "Loud"), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_TRUE(listener.Has("InvalidateFile 0,1,2"));
    ASSERT_EQ(client->DeleteAsync(SFileSpec(0, 0, 1)), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_TRUE(listener.Has("InvalidateFile 0,0,1"));
    // A notice that nobody requested must not leave the client waiting for something.
    EXPECT_TRUE(client->IsIdle());
}
