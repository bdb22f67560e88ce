// Start-up, partition listing, listener registration and re-reads against
// the simulated instrument.

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"

#include <algorithm>
#include <set>

namespace EngineFixture
{
namespace
{
using EngineStartupTest = CEngineTest;

// At protocol 7 the engine settles the request by itself: nothing is sent and the owner's content
// version stays 0. At protocol 8 it sends V, and the 42 set in the simulator reaches the owner.
TEST_F(EngineStartupTest, ContentVersionByProtocolVersion)
{
    struct SCase
    {
        const char* name;
        int version;
        // Holds either an ICommand result or the engine's own kAnsweredAtOnce, which is cast so
        // that one column serves both cases.
        ICommand::EResult result;
        unsigned owned;        // what the owner hears
        const char* requests;  // what the instrument hears
    };
    const SCase cases[] = {
        {"version 7 has no content version", 7, ICommand::EResult(IEngine::kAnsweredAtOnce), 0, ""},
        {"version 8 asks the instrument", 8, ICommand::kResult_Success, 42, "V"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        Populate();
        // Has to be set before the request goes out, or the version 8 case would not get 42 back.
        sim->SetContentVersion(42);
        Connect(c.version);
        ASSERT_EQ(fm->Init_GetContentVersionAsync(), c.result);
        ASSERT_TRUE(RunUntil([&] { return fm->IsReady(); }));
        EXPECT_EQ(owner.contentVersion, c.owned);
        EXPECT_EQ(Requests(), c.requests);
        // Only once: the engine is no longer waiting for a content version.
        fm->OnContentVersion(7);
        // A second delivery that got through would show as 7, in place of 42 at protocol 8 and of
        // 0 at protocol 7.
        EXPECT_EQ(owner.contentVersion, c.owned);
    }
}

// A refused step is reported as a State 5 event but does not stop the sequence. After a refused R
// the list is still read and gives 4 partitions; after a refused L the count is 0, yet the owner
// is told once that the list step is over and the engine is ready.
TEST_F(EngineStartupTest, PartitionListSteps)
{
    struct SCase
    {
        const char* name;
        int version;
        PFT::EMsgID refused;  // kNone-like 0xFF: nothing refused
        const char* requests;
        unsigned partitions;
        const char* errorState;  // "" when none
    };
    const SCase cases[] = {
        {"version 4 sends no reset", 4, PFT::EMsgID(0xFF), "L", 4, ""},
        {"version 5 resets first", 5, PFT::EMsgID(0xFF), "R L", 4, ""},
        {"a refused reset is reported and the list read anyway", 5, PFT::eReqReset, "R L", 4,
         "State 5 Unable to initialize protocol. Please re-connect instrument and try again."},
        {"a failed list still completes the list step", 5, PFT::eQryPartList, "R L", 0, "State 5 PartitionList failed: 1"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart(unsigned(c.version));
        Populate();
        // The fault must be in place before the requests are sent. A default rule refuses the
        // request; for the list this surfaces as the 1 that ends the error text.
        if (c.refused != PFT::EMsgID(0xFF))
            sim->AddFault(c.refused, SFaultRule{});
        Connect(c.version);
        // Registering ahead of the list request lets the owner hear the State 3 and State 5 events
        // that the request causes.
        ASSERT_EQ(fm->RegisterCallback(0, &owner), ICommand::kResult_Success);
        ASSERT_EQ(fm->Init_GetPartitionListAsync(), ICommand::kResult_Success);
        ASSERT_TRUE(RunUntil([&] { return owner.partitionLists > 0; }));
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(owner.partitionLists, 1);
        EXPECT_EQ(fm->GetPartitionCnt(), c.partitions);
        EXPECT_TRUE(fm->IsReady());
        // The connection is reported first, so a refused reset is heard after it, never instead of
        // it.
        EXPECT_EQ(owner.events.front(), "State 3 Instrument connected.");
        if (*c.errorState)
            EXPECT_TRUE(owner.Has(c.errorState)) << owner.events.back();
        else
        {
            EXPECT_TRUE(owner.With("State 5").empty());
            EXPECT_EQ(fm->GetPartitionName(2), "Samp Lib");
            EXPECT_EQ(fm->GetPartitionConst(2)->GetProps().m_bankCnt, 2u);
        }
    }
}

// The first listener keeps the engine. Another one is refused even for a partition nobody has
// registered, and the refusal leaves that partition unregistered, while the same owner may add
// more partitions. Index 32 is refused for the accepted owner too.
TEST_F(EngineStartupTest, RegistrationKeepsOneListener)
{
    Populate();
    Connect();
    COwner other;
    EXPECT_EQ(fm->RegisterCallback(1, &owner), ICommand::kResult_Success);
    EXPECT_EQ(fm->RegisterCallback(2, &other), ICommand::kResult_InputArgument);
    EXPECT_FALSE(fm->GetPartitionConst(2)->IsRegistered());
    EXPECT_EQ(fm->RegisterCallback(2, &owner), ICommand::kResult_Success);
    EXPECT_TRUE(fm->GetPartitionConst(2)->IsRegistered());
    EXPECT_EQ(fm->RegisterCallback(32, &owner), ICommand::kResult_InputArgument);
}

// One switch request goes out per registered partition, in rising order. Partitions 0 and 2 exist
// as well but get none, and the owner hears no completion for the switch.
TEST_F(EngineStartupTest, ChangeReportsSwitchForRegisteredPartitionsOnly)
{
    Populate();
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp({1, 3}));
    ASSERT_EQ(fm->Shutdown_InvalidateDisableAsync(), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "N1=0 N3=0");
    EXPECT_TRUE(owner.With("Completed").empty());
}

TEST_F(EngineStartupTest, FailedChangeReportSwitchLeavesTheEngineReady)
{
    Populate();
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp({1}));
    // Added after StartUp, so start-up itself runs without the fault.
    sim->AddFault(PFT::eReqInvalidateEnable, SFaultRule{});
    ASSERT_EQ(fm->Init_InvalidateEnableAsync(), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(owner.Has("State 5 Unable to send InvalidateEnable: 1"));
    EXPECT_EQ(fm->GetDetailedErrorString(), "Unable to send InvalidateEnable: 1");
    // An engine still stuck in the failed command would not accept a new one, so this shows that
    // the failure was fully wound up.
    EXPECT_EQ(fm->GetFocusAsync(1), ICommand::kResult_Success);
}

// Each partition's B, S and E are finished before the next B is sent, so there is no single frame
// around both partitions.
TEST_F(EngineStartupTest, EveryRegisteredPartitionIsReadInItsOwnFrame)
{
    Populate();
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp({1, 3}));
    ASSERT_EQ(fm->GetPartitionStateAndFileListAsync(kEveryRegisteredPartition), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "B1 S1 E B3 S3 E");
    // The n part matches the file count: partition 1 holds two files, and the empty partition 3 is
    // reported as well, with n0.
    EXPECT_EQ(owner.With("Partition"), (std::vector<std::string>{"Partition 1 0 n2 Success", "Partition 3 0 n0 Success"}));
    EXPECT_TRUE(fm->GetPartitionConst(1)->IsValid());
    EXPECT_TRUE(fm->GetPartitionConst(1)->IsInSync());
    EXPECT_EQ(fm->GetPartitionConst(1)->GetFileCnt(), 2u);
    // Only kEveryRegisteredPartition stands for all of them; an index from 32 up, even one near
    // the top of the range, is an argument error.
    for (unsigned partition : {32u, 34u, 0xFFFFFFFEu})
        EXPECT_EQ(fm->GetPartitionStateAndFileListAsync(partition), ICommand::kResult_InputArgument) << partition;
}

TEST_F(EngineStartupTest, TheBarMovesWhileAPartitionIsListed)
{
    // Two partitions of many files, each read in a frame of its own: six
    // steps, so each listing spans a sixth of the bar.
    ApplyPersona(*sim, MakeSoundLibraryPersona(300, 0, 300));
    Connect();
    // Partition 1 has no files and is left unregistered, so it adds no steps to the six.
    ASSERT_NO_FATAL_FAILURE(StartUp({0, 2}));
    ASSERT_EQ(fm->GetPartitionStatesAndFileListsAsync(), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    std::vector<double> shown;
    // progress and progressCommands are filled in step, so one index fits both. Only the queue's
    // reports belong to the overall bar; those of single commands are left out.
    for (size_t i = 0; i < owner.progress.size(); ++i)
        if (owner.progressCommands[i] == ICallback::kCommand_Queue)
            shown.push_back(owner.progress[i].percent);
    ASSERT_FALSE(shown.empty());
    // Repeated values are allowed, steps backwards are not.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown.back(), 100);
    // Within each listing's sixth the bar takes most of its whole percents.
    for (auto [from, to] : {std::pair{100.0 / 6, 200.0 / 6}, std::pair{400.0 / 6, 500.0 / 6}})
    {
        // A set, so a percent reported several times counts once.
        std::set<double> within;
        for (double percent : shown)
            if (percent > from && percent < to)
                within.insert(percent);
        EXPECT_GE(within.size(), 10u) << from << " to " << to << ": " << ::testing::PrintToString(shown);
    }
}

// A state reply with the result "no such file" still carries a state the engine takes over: the
// partition becomes valid and in sync, and the owner gets the partition report with the text "Not
// found".
TEST_F(EngineStartupTest, StateOnlyNotFoundCountsAsValid)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    // The instrument keeps silent, so the reply below is the one the engine waits for.
    sim->AddFault(PFT::eQryPartState, SFaultRule{EFault::eSilent});
    // Starts from an invalid partition, so that being valid at the end can only come from the
    // reply.
    fm->GetPartition(1)->SetValid(false);
    ASSERT_EQ(fm->InvalidateAsync(SFileSpecList{SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    // Waits for the requests and not for readiness, since the silent S1 keeps the engine busy. The
    // reply may be handed in only once S1 is out.
    ASSERT_TRUE(RunUntil([&] { return Requests(true) == "B1 I0,4 S1"; }));
    // A copy of the present info with one changed number, so 1234 proves that the state came from
    // this reply.
    Brusk::Protocol::FileTransfer::CPartInfo info = fm->GetPartitionConst(1)->GetInfo();
    info.m_freeBlocks = 1234;
    // The client itself still waits for the real reply: only the engine's
    // handling of this one is looked at.
    fm->OnPartitionState(Brusk::Protocol::FileTransfer::eResultNoSuchFile, info, "Not found");
    EXPECT_TRUE(fm->GetPartitionConst(1)->IsValid());
    EXPECT_TRUE(fm->GetPartitionConst(1)->IsInSync());
    EXPECT_EQ(fm->GetPartitionConst(1)->GetState().m_freeBlocks, 1234u);
    EXPECT_TRUE(owner.Has("Partition 1 0 n2 Not found"));
}
}  // namespace
}  // namespace EngineFixture

namespace EngineFixture
{
namespace
{
// The three arguments are the file counts of the partitions in order. The image built from the
// listing is compared with the table, and so is the persona's own naming function.
TEST_F(EngineStartupTest, PersonaIsListedWithItsFlags)
{
    const SPersona persona = MakeSoundLibraryPersona(20, 5, 2500);
    ApplyPersona(*sim, persona);
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp({0, 1, 2}));
    ASSERT_EQ(fm->GetPartitionCnt(), 3u);
    struct SCase
    {
        unsigned partition;
        const char* name;
        unsigned files;
        unsigned banks;
        bool cacheable;
        bool deps;
        const char* lastName;
    };
    const SCase cases[] = {
        {0, "Program", 20, 1, false, true, "Program 00019"},
        {1, "Piano", 5, 1, true, false, "Grand 00004 1.4"},
        {2, "Samp Lib", 2500, 3, true, false, "Sample 02499 1.9"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPartition const& image = *fm->GetPartitionConst(c.partition);
        EXPECT_EQ(image.GetName(), c.name);
        EXPECT_EQ(image.GetFileCnt(), c.files);
        // GetFileCnt counts the files in the image and m_fileCnt is the count in the partition's
        // state; the two must agree.
        EXPECT_EQ(image.GetState().m_fileCnt, c.files);
        EXPECT_EQ(image.GetProps().m_bankCnt, c.banks);
        EXPECT_EQ(image.GetProps().IsCacheable(), c.cacheable);
        EXPECT_EQ(image.GetProps().IsDepsSupported(), c.deps);
        EXPECT_TRUE(image.IsNamesUnique());
        // Guards the next line, which dereferences the last entry.
        ASSERT_NE(image.RBegin(), image.REnd());
        EXPECT_EQ(image.RBegin()->second->GetName(), c.lastName);
        EXPECT_EQ(PersonaFileName(persona.partitions[c.partition], c.files - 1), c.lastName);
    }
    // Files fill the banks in order.
    CFileManager::CFile* file = nullptr;
    // Index 2499 is bank 2, entry 499: two full banks of 1000 files come before it. That is also
    // why 2500 files need three banks.
    ASSERT_EQ(fm->GetPartitionConst(2)->GetFile(SFileSpec(2, 2, 499), &file), 0);
    EXPECT_EQ(file->GetName(), "Sample 02499 1.9");
}
}  // namespace
}  // namespace EngineFixture
