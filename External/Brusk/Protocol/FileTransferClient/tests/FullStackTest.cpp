// The client over the real message port, USB manager and simulated device.
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Protocol/FileTransferClient/tests/ClientFixture.h"
#include "External/Brusk/USB/Factory.h"
#include "External/Brusk/USB/USBMan.h"
#include "tests/SimInstrument/FileSystem/DeviceLink.h"
#include "tests/SimInstrument/SimBackend.h"
#include "tests/support/LastingLoop.h"

using namespace FtClientFixture;

namespace FullStackTests
{
// Receives the events of the port and the USB manager. Only opening and closing are counted; the
// handlers for failures and for added or removed devices do nothing.
class COwner : public wxEvtHandler
{
public:
    COwner()
    {
        Bind(Brusk::Port::EVT_PORTUSB_OPENED, [this](Brusk::Port::CPortUSBEvent&) { ++opened; });
        Bind(Brusk::Port::EVT_PORTUSB_CLOSED, [this](Brusk::Port::CPortUSBEvent&) { ++closed; });
        Bind(Brusk::Port::EVT_PORTUSB_FAILURE, [](Brusk::Port::CPortUSBEvent&) {});
        Bind(Brusk::USB::EVT_USB_DEVICE_ADDED, [](Brusk::USB::CEvent&) {});
        Bind(Brusk::USB::EVT_USB_DEVICE_REMOVED, [](Brusk::USB::CEvent&) {});
    }
    // Open waits for this to rise above 0, so a test that opens a second port has to set it back
    // first.
    int opened = 0;
    int closed = 0;
};

// Stacks the real parts on a simulated bus: the factory's manager finds the plugged device, the
// port opens it, and the client talks through the port to fs. The file system belongs to the
// fixture and not to the device, so files outlive an unplugged device. Tests call Plug, then Open,
// then start operations.
class FullStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the factory is made, so that its manager works on the simulated bus
        // from the start.
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return backend; });
        // Shortens the wait before the port tries to reopen, which the cable test depends on.
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(20);
        factory = std::make_unique<Brusk::USB::CFactory>(&owner, -1);
        factory->GetManager()->UpdateDeviceDriverList();
        fs.AddPartition("Program", 1024, 8192);
        fs.AddBank(0, "A", 16);
    }
    void TearDown() override
    {
        // Takes the stack down from the top, because the client uses the port and the port uses
        // the factory.
        client.reset();
        port.reset();
        factory.reset();
        // This setting is static and the function captures the fixture, so it must not stay behind
        // when the fixture goes.
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(0);
    }
    std::shared_ptr<SimInstrument::CSimDevice> Plug(const std::string& product)
    {
        SimInstrument::SIdentity id;
        // Must match the instrument id in the filter of Open, or the port would not pick this
        // device.
        id.productId = 3;
        id.product = product;
        id.maxBulkBufferSize = 0x2000;
        auto device = std::make_shared<SimInstrument::CSimDevice>(id);
        SimInstrument::AttachFileSystem(fs, device);
        // Only the latest device is remembered, so Unplug(deviceId) acts on the one plugged last.
        deviceId = backend->Plug(device);
        return device;
    }
    // Opens the port, then makes the client as the connection does.
    void Open(unsigned version = PFT::eVersionMax)
    {
        const Brusk::USB::CDeviceSpec filter(Pellix::EInstrumentId(3), Pellix::USB::eInterfaceType_Main);
        port = std::make_unique<Brusk::Port::CPortUSB>(factory.get(), filter, &owner, Brusk::USB::ePendingMode_Wait);
        ASSERT_TRUE(RunUntil([&] { return owner.opened > 0; }));
        client = std::make_unique<CFileTransfer>(port.get(), &listener);
        client->SetProtocolVersion(int(version));
    }
    // Runs the event loop on the calling thread until done() holds, and returns false once
    // timeoutMs has passed. The condition is tested first, so one that already holds costs no
    // dispatch.
    bool RunUntil(const std::function<bool()>& done, long timeoutMs = 20000)
    {
        wxEventLoop& loop = KorvaloTest::LastingLoop();
        wxEventLoopActivator active(&loop);
        wxStopWatch clock;
        while (!done())
        {
            if (clock.Time() > timeoutMs)
                return false;
            // Waits at most 1 ms for an event, so the condition and the time limit are looked at
            // again soon even when nothing happens.
            loop.DispatchTimeout(1);
            // Delivers queued events, among them the functions passed to CallAfter, such as the
            // unplugging in the cable test.
            wxTheApp->ProcessPendingEvents();
        }
        return true;
    }
    bool Complete()
    {
        // Waits for one completion more than there are now. It has to be called before the loop
        // runs again, or the awaited completion would already be counted.
        const int target = listener.completions + 1;
        return RunUntil([&] { return listener.completions >= target; });
    }

    std::shared_ptr<SimInstrument::CSimBackend> backend = std::make_shared<SimInstrument::CSimBackend>();
    SimInstrument::CSimFileTransfer fs;
    COwner owner;
    std::unique_ptr<Brusk::USB::CFactory> factory;
    std::unique_ptr<Brusk::Port::CPortUSB> port;
    CListener listener;
    std::unique_ptr<CFileTransfer> client;
    unsigned deviceId = 0;
};
}  // namespace FullStackTests
using FullStackTests::FullStackTest;

TEST_F(FullStackTest, DownloadAndUploadAreByteIdentical)
{
    Plug("Tavlo Vorta 4");
    Open();
    EXPECT_TRUE(client->IsIdle());
    // The chunk of an 8 KiB receive buffer.
    EXPECT_EQ(client->GetMaxChunkSize(), 0x2000u - 42u);
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(client->SendBeginAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());

    // With at most 8150 bytes per chunk, 100000 bytes need at least 13 chunks, so joining them in
    // the right order is tested too.
    const Bytes data = Pattern(100000, 3);
    CMemInput input(data);
    const CFile file(SFileSpec(0, 0, 4), "Wide", 0, unsigned(data.size()), Brusk::FileSystem::CFileType("TPRG"),
                     wxDateTime::Now(), 1, 0, 0, PFT::eFileStatusOK);
    ASSERT_EQ(client->DownloadAsync(file, input), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "DownloadCompleted 0 Success @0,0,4");
    ASSERT_NE(fs.FindFile(0, 0, 4), nullptr);
    EXPECT_EQ(fs.FindFile(0, 0, 4)->data, data);

    CMemOutput output;
    CFile target;
    // Reads the file back from the instrument: output takes the data and target the description.
    ASSERT_EQ(client->UploadAsync(SFileSpec(0, 0, 4), &target, &output), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "UploadCompleted 0 Success");
    EXPECT_EQ(output.data, data);
    EXPECT_EQ(target.GetName(), "Wide");
}

TEST_F(FullStackTest, TheProductNameOfTheDeviceDecidesTheOldEraseRule)
{
    struct SCase
    {
        const char* product;
        bool erase;
    };
    const SCase cases[] = {{"Tavlo Quenta", true}, {"Tavlo Vorta 4", false}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.product);
        // With protocol version 4 and unknown usage, erase support depends on the product name,
        // which here comes from the plugged device.
        fs.Partition(0).info.usageUnknown = true;
        Plug(c.product);
        Open(PFT::eVersion4);
        ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
        ASSERT_TRUE(Complete());
        ASSERT_EQ(listener.partitions.size(), 1u);
        EXPECT_EQ(listener.partitions[0].m_props.m_eraseSupported, c.erase);
        client.reset();
        port.reset();
        owner.opened = 0;
        backend->Unplug(deviceId);
        // The condition never holds, so this simply runs the loop for 20 ms. That gives the
        // removal time to be handled before the next device is plugged in.
        RunUntil([] { return false; }, 20);
    }
}

TEST_F(FullStackTest, CableCutMidTransferLeavesAUsableClient)
{
    Plug("Tavlo Vorta 4");
    Open();
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(client->SendBeginAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    // The third chunk pulls the cable; the removal reaches the manager on the GUI thread.
    fs.SetDisconnect([this] { wxTheApp->CallAfter([this] { backend->Unplug(deviceId); }); });
    // The last value lets two writes pass before the fault strikes. 60000 bytes need eight chunks
    // of up to 8150, so the third is in the middle of the transfer.
    fs.AddFault(PFT::eReqFileWrite, SimInstrument::SFaultRule{SimInstrument::EFault::eDisconnect, PFT::eSuccess, 0, 0, 2});
    CMemInput input(Pattern(60000));
    const CFile file(SFileSpec(0, 0, 4), "Cut", 0, 60000, Brusk::FileSystem::CFileType("TPRG"), wxDateTime::Now(), 1,
                     0, 0, PFT::eFileStatusOK);
    ASSERT_EQ(client->DownloadAsync(file, input), eResultSuccess);
    ASSERT_TRUE(RunUntil([&] { return listener.Has("Disconnect"); }));
    EXPECT_FALSE(client->IsConnected());

    // The instrument comes back: the port reopens and the client works again.
    Plug("Tavlo Vorta 4");
    ASSERT_TRUE(RunUntil([&] { return client->IsConnected(); }));
    EXPECT_EQ(listener.Last(), "Connect");
    client->Cancel();  // nothing of the lost download is left to cancel
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateCancelled);
    // The cancelled state has to be cleared before the client is given new commands.
    client->Reset();
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    ASSERT_EQ(client->SendBeginAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    CMemInput again(Pattern(30000, 5));
    // Copies the description but corrects its size, which has to agree with the 30000 bytes of the
    // new input.
    CFile smaller(file);
    smaller.SetSize(30000);
    ASSERT_EQ(client->DownloadAsync(smaller, again), eResultSuccess);
    ASSERT_TRUE(Complete());
    // rfind with position 0 tests for a prefix, so the address that follows in the event does not
    // matter.
    EXPECT_EQ(listener.Last().rfind("DownloadCompleted 0 Success", 0), 0u);
}
