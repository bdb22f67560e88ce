// Partition list, bank lists, partition state, file listing and file information.
#include "External/Brusk/Protocol/FileTransferClient/tests/ClientFixture.h"

using namespace FtClientFixture;

namespace ListingTests
{
// Adds nothing to the common fixture. Each test fills the simulator itself and then connects,
// because the contents and the protocol version differ from test to test.
class ListingTest : public CClientTest
{
};

// Stands for an instrument whose USB product string names it.
class CNamedClient : public CFileTransfer
{
public:
    CNamedClient(Pellix::Port::CPortBase* port, IFileTransfer* listener, wxString product)
        : CFileTransfer(port, listener), m_product(std::move(product))
    {
    }

protected:
    // The erase rule of protocol version 4 depends on this name. Overriding it lets a test choose
    // the product without a USB device.
    wxString GetDeviceProductName() const override { return m_product; }

private:
    wxString m_product;
};
}  // namespace ListingTests
using ListingTests::ListingTest;

// Checks the whole exchange: one query for the partitions, then one for the banks of each, and a
// single callback when the last answer is in.
TEST_F(ListingTest, BankListsFollowThePartitionListInOrderAndOneCallbackEndsIt)
{
    sim->AddPartition("Program");
    // Gets no bank on purpose; its bank list is still asked for and comes back empty.
    sim->AddPartition("Piano");
    sim->AddPartition("Samp Lib");
    sim->AddBank(0, "User", 64);
    sim->AddBank(2, "Lib A", 8);
    sim->AddBank(2, "Lib B", 9);
    Connect();
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    const std::vector<PFT::EMsgID> expected = {PFT::eQryPartList, PFT::eQryBankList, PFT::eQryBankList,
                                               PFT::eQryBankList};
    EXPECT_EQ(sim->GetLogIds(), expected);
    const auto log = sim->GetLog();
    // Entry 0 of the log is the partition list, so the bank query of partition i stands at i + 1.
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(log[i + 1].partition, i);
    // Compares all events and not just the last, so a callback for each bank list would fail here.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"Connect", "PartitionList 0 Success n3"}));
    ASSERT_EQ(listener.partitions.size(), 3u);
    EXPECT_EQ(listener.partitions[2].m_props.m_name, "Samp Lib");
    EXPECT_EQ(listener.partitions[2].m_props.m_bankCnt, 2u);
    EXPECT_EQ(listener.partitions[2].m_props.m_banks[1].GetBankName_UI(), "Lib B");
    EXPECT_EQ(listener.partitions[2].m_props.m_banks[1].GetEntryCnt(), 9u);
    EXPECT_EQ(listener.partitions[1].m_props.m_bankCnt, 0u);
}

TEST_F(ListingTest, EmptyPartitionListAsksForNoBankList)
{
    Connect();
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "PartitionList 0 Success n0");
    // With no partition there is nothing to follow up, and the first answer ends the operation.
    EXPECT_EQ(sim->GetLogIds(), std::vector<PFT::EMsgID>{PFT::eQryPartList});
}

TEST_F(ListingTest, RefusedListsEndTheSequence)
{
    sim->AddPartition("Program");
    sim->AddPartition("Piano");
    Connect();
    // The last value lets one bank list pass, so the query for the second partition is refused.
    // The callback reports the failure together with both partitions, as they were known before.
    sim->AddFault(PFT::eQryBankList, SFaultRule{EFault::eRefuse, PFT::EResult(18), 0, 0, 1});
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "PartitionList 1 CRpyBankList failed: 18 n2");
    // Leaves the failed state, so that a second listing can start on the same client.
    client->Reset();
    // Here the very first query is refused, so the callback carries no partitions, although the
    // listing before it found two.
    sim->AddFault(PFT::eQryPartList, SFaultRule{EFault::eRefuse, PFT::EResult(18)});
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "PartitionList 1 CRpyPartList failed: Internal error (18) n0");
}

// In version 4, a partition with known usage can be erased whatever its flag says; with unknown
// usage only the "Program" partition of a Quenta can. From version 5 on the erase flag decides.
// The dependency flag counts from version 6 on and is ignored before that.
TEST_F(ListingTest, VersionRulesForEraseAndDependencySupport)
{
    struct SCase
    {
        const char* name;
        unsigned version;
        const char* partition;
        const char* product;
        // What the instrument reports about the partition.
        bool usageUnknown, eraseFlag, depsFlag;
        // What the client must make of it.
        bool erase, deps;
    };
    const SCase cases[] = {
        {"v4, usage known", 4, "Program", "", false, false, true, true, false},
        {"v4, usage unknown", 4, "Program", "Tavlo Arden", true, true, true, false, false},
        {"v4, usage unknown, the Quenta program partition", 4, "Program", "Tavlo Quenta", true, false, false, true,
         false},
        {"v4, usage unknown, another Quenta partition", 4, "Piano", "Tavlo Quenta", true, false, false, false, false},
        {"v5, flag set", 5, "Program", "", true, true, true, true, false},
        {"v5, flag clear", 5, "Program", "Tavlo Quenta", false, false, true, false, false},
        {"v6, dependencies follow the flag", 6, "Program", "", false, true, true, true, true},
        {"v6, no dependency flag", 6, "Program", "", false, true, false, true, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The parts are put together by hand because the client has to be a CNamedClient. The
        // simulator comes first, since the port is built on it.
        sim = std::make_unique<CSimFileTransfer>(c.version);
        sim->AddPartition(c.partition);
        sim->Partition(0).info.usageUnknown = c.usageUnknown;
        sim->Partition(0).info.eraseSupported = c.eraseFlag;
        sim->Partition(0).info.depsSupported = c.depsFlag;
        port = std::make_unique<CLoopPort>(*sim);
        client = std::make_unique<ListingTests::CNamedClient>(port.get(), &listener, c.product);
        // Client and simulator are set to the same version, so each row tests the rules of exactly
        // that version.
        client->SetProtocolVersion(int(c.version));
        port->Connect();
        ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
        ASSERT_TRUE(Complete());
        ASSERT_EQ(listener.partitions.size(), 1u);
        EXPECT_EQ(listener.partitions[0].m_props.m_eraseSupported, c.erase);
        EXPECT_EQ(listener.partitions[0].m_props.m_depsSupported, c.deps);
    }
}

TEST_F(ListingTest, FileListingWalksEveryBankWithInformationAndDependencies)
{
    sim = std::make_unique<CSimFileTransfer>(PFT::eVersion9);
    Populate();
    sim->Partition(0).info.depsSupported = true;
    sim->PutFile(0, 0, 3, "Grand", Pattern(100)).category = 5;
    sim->PutFile(0, 0, 7, "Strings", Pattern(2000));
    SSimFile& pad = sim->PutFile(0, 2, 0, "Pad", Pattern(10));
    PFT::SDepSpec dep;
    dep.valid = true;
    dep.partition = 1;
    PFT::CopyText(dep.name, "Piano One");
    // Two equal entries are enough to show that the whole list is taken over; the second one is
    // checked below.
    pad.deps = {dep, dep};
    Connect(PFT::eVersion9);
    ListAndBegin(0);
    sim->ClearLog();
    // The dependency query of the second file is refused: the listing goes on.
    sim->AddFault(PFT::eQryFileGetDependency, SFaultRule{EFault::eRefuse, PFT::EResult(18), 0, 0, 1});
    ASSERT_EQ(client->GetPartitionStateAndFileListAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "PartitionStateList 0 Success n3");
    ASSERT_EQ(listener.files.size(), 3u);
    EXPECT_EQ(listener.files[0].GetName(), "Grand");
    EXPECT_EQ(listener.files[0].GetCategory(), 5u);
    EXPECT_EQ(Addr(listener.files[1].GetSpec()), "0,0,7");
    // A refused dependency query marks only this file. It keeps its place in the list, and the
    // next bank is still read.
    EXPECT_EQ(listener.files[1].GetDepState(), eDepStateFailed);
    EXPECT_EQ(listener.files[2].GetDepState(), eDepStateValid);
    ASSERT_EQ(listener.files[2].GetDeps().size(), 2u);
    EXPECT_STREQ(listener.files[2].GetDeps()[1].name, "Piano One");
    EXPECT_EQ(listener.partitions[0].m_fileCnt, 3u);

    using I = PFT::EMsgID;
    // Each file costs three requests: find it, ask for its information, ask for its dependencies.
    // One more iterate per bank finds no further file and leads on to the next bank. Three files
    // in three banks thus make 9 + 3 requests after the partition state, 13 in all.
    const std::vector<I> expected = {
        PFT::eQryPartState,
        PFT::eQryFileIterate, PFT::eQryFileInfo, PFT::eQryFileGetDependency,  // bank 0, location 3
        PFT::eQryFileIterate, PFT::eQryFileInfo, PFT::eQryFileGetDependency,  // bank 0, location 7
        PFT::eQryFileIterate,                                                 // bank 0 ends
        PFT::eQryFileIterate,                                                 // bank 1 is empty
        PFT::eQryFileIterate, PFT::eQryFileInfo, PFT::eQryFileGetDependency,  // bank 2, location 0
        PFT::eQryFileIterate,                                                 // bank 2 ends
    };
    EXPECT_EQ(sim->GetLogIds(), expected);
    const auto log = sim->GetLog();
    EXPECT_EQ(log[1].bank, 0u);
    // kNone asks for the first file of a bank.
    EXPECT_EQ(log[1].location, PFT::kNone);
    // The search goes on from the location found last, here 3, which leads to the file at 7.
    EXPECT_EQ(log[4].location, 3u);
    EXPECT_EQ(log[8].bank, 1u);
    // A new bank starts from kNone again and does not carry on from location 7 of bank 0.
    EXPECT_EQ(log[8].location, PFT::kNone);
}

TEST_F(ListingTest, UnreadableFileKeepsItsPlaceAndAPartitionWithoutBanksListsNothing)
{
    Populate();
    // Gets no bank, so its listing has nowhere to search.
    sim->AddPartition("Empty");
    sim->PutFile(0, 1, 2, "Broken", Pattern(10));
    Connect();
    ListAndBegin(0);
    // Result 8 for the file information must not end the listing. The file appears with a
    // placeholder name and the status for an invalid checksum.
    sim->AddFault(PFT::eQryFileInfo, SFaultRule{EFault::eRefuse, PFT::EResult(8)});
    ASSERT_EQ(client->GetPartitionStateAndFileListAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(listener.files.size(), 1u);
    EXPECT_EQ(listener.files[0].GetName(), "(Unknown name)");
    EXPECT_EQ(listener.files[0].GetStatus(), PFT::eFileStatusInvalidChecksum);
    EXPECT_EQ(Addr(listener.files[0].GetSpec()), "0,1,2");

    // Closes partition 0 before partition 1 is opened.
    ASSERT_EQ(client->SendEndAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(client->SendBeginAsync(1), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(client->GetPartitionStateAndFileListAsync(1), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "PartitionStateList 0 Success n0");
    // Partition 0 is no longer the open one, so even a query that only reads its state is turned
    // away.
    EXPECT_EQ(client->GetPartitionStateOnlyAsync(0), eResultWrongPartition);
}

// Asks for one file outside a listing. The rows cover a known file, a missing CRC, an address
// without a file and a refused query, each on a new simulator and client.
TEST_F(ListingTest, SingleFileInformation)
{
    struct SCase
    {
        const char* name;
        unsigned location;
        bool crcSupported;
        SFaultRule fault;
        std::string event;
        // Empty when the query fails as a whole; the remaining checks are then skipped, as no file
        // was delivered.
        std::string fileName;
        unsigned status;
        bool crcIsNone;
    };
    // Leaves the query untouched, so the loop can add a rule in every row without a special case.
    const SFaultRule none{EFault::eRefuse, PFT::eSuccess, 0, 0, 0, 0};
    const SCase cases[] = {
        {"known file with CRC", 4, true, none, "FileInfo 0 Success", "Lead", 0, false},
        {"partition without CRC support", 4, false, none, "FileInfo 0 Success", "Lead", 0, true},
        {"unknown address", 5, true, none, "FileInfo 5 Success", "(Unknown name)", 2, true},
        {"refused query", 4, true, SFaultRule{EFault::eRefuse, PFT::EResult(8)},
         "FileInfo 1 CRpyFileInfo failed: File read error (8)", "", 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sim = std::make_unique<CSimFileTransfer>(PFT::eVersion10);
        Populate();
        // Set before connecting, so the client's partition list already carries the flag.
        sim->Partition(0).info.crcSupported = c.crcSupported;
        sim->Partition(0).info.depsSupported = true;
        const Bytes data = Pattern(333);
        sim->PutFile(0, 1, 4, "Lead", data).status = PFT::eFileStatusOK;
        Connect(PFT::eVersion10);
        ListAndBegin(0);
        sim->AddFault(PFT::eQryFileInfo, c.fault);
        sim->ClearLog();
        ASSERT_EQ(client->GetFileInfoAsync(SFileSpec(0, 1, c.location)), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.event);
        EXPECT_EQ(listener.file.GetName(), c.fileName);
        if (c.fileName.empty())
            continue;
        EXPECT_EQ(unsigned(listener.file.GetStatus()), c.status);
        EXPECT_EQ(Addr(listener.file.GetSpec()), "0,1," + std::to_string(c.location));
        // Computed here from the same 333 bytes, so the value from the instrument is compared with
        // an independent result.
        const unsigned crc = Pellix::CRC::CCRC32X(data.data(), unsigned(data.size())).Get();
        // 0xFFFFFFFF stands for "no CRC", both without CRC support and for an address without a
        // file.
        EXPECT_EQ(listener.file.GetCRC(), c.crcIsNone ? 0xFFFFFFFFu : crc);
        // Dependencies are asked for a known file only.
        const bool asked = sim->GetLogIds().back() == PFT::eQryFileGetDependency;
        // Location 4 holds the file and 5 is empty, so only the rows with 4 may end with a
        // dependency query.
        EXPECT_EQ(asked, c.location == 4);
    }
}
