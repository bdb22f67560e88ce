/*
 * Builds a CUSBHandle straight on a simulated backend, without a device manager, and checks the
 * device record it fills. The tests start from one common identity and change it, or the device's
 * answers, before the handle is built, so that the reads already meet the change. They then
 * compare the record with what the device was set to answer. The device's control log shows which
 * requests were sent, and in what order.
 */
#include "External/Brusk/USB/USBHandle.h"
#include "tests/SimInstrument/SimBackend.h"

#include <gtest/gtest.h>

using namespace Brusk::USB;
using SimInstrument::Bytes;
using SimInstrument::CSimBackend;
using SimInstrument::CSimDevice;
using SimInstrument::SIdentity;

namespace IdentityTests
{
// The values differ from field to field, so that a mix-up shows. Version 510 (0x01FE) and build
// 0x1234 each have two different bytes, which also reveals a wrong byte order.
SIdentity Identity()
{
    SIdentity id;
    id.productId = 3;
    id.model = 2;
    id.version = 510;
    id.build = 0x1234;
    id.maxBulkBufferSize = 0x8000;
    id.interfaceType = 0;
    id.product = "Vorta 4";
    id.manufacturer = "Veldra";
    id.serial = "A1B2";
    return id;
}
}  // namespace IdentityTests

TEST(Identity, RecordIsFilledFromDescriptorsAndVendorRequestsInOrder)
{
    CSimBackend sim;
    auto device = std::make_shared<CSimDevice>(IdentityTests::Identity());
    const unsigned id = sim.Plug(device);
    // Port 4 is what the record later returns as its device id, not the backend's native id.
    CUSBHandle handle(sim, 4, id);
    const CDeviceCap& caps = *handle.GetCaps();
    EXPECT_EQ(caps.GetDeviceID(), 4);
    EXPECT_EQ(caps.GetVendorID(), GetMakerVendorID());
    EXPECT_EQ(caps.GetProductID(), Pellix::EInstrumentId(3));
    EXPECT_EQ(caps.GetModel(), 2);
    EXPECT_EQ(caps.GetVersion(), 510);
    EXPECT_EQ(caps.GetBuild(), 0x1234);
    EXPECT_EQ(caps.GetMaxBulkBufferSize(), 0x8000u);
    EXPECT_EQ(caps.GetInterfaceType(), Pellix::USB::eInterfaceType_Main);
    EXPECT_EQ(caps.GetProductName(), "Vorta 4");
    EXPECT_EQ(caps.GetManufacturerName(), "Veldra");
    EXPECT_EQ(caps.GetSerialNumber(), "A1B2");
    EXPECT_EQ(caps.GetInterfaceName(), "Control");
    EXPECT_EQ(caps.GetUserText(), "Mac default user text");
    EXPECT_EQ(caps.GetNumberOfEndpoints(), 3);
    EXPECT_EQ(caps.GetNumberOfConfigurations(), 1);

    // The vendor requests come after the strings, in the order 8, 5, 0, 4, 9.
    struct SExpected
    {
        uint8_t type, code;
        uint16_t length;
    };
    // Code 8 reads the four-byte buffer size, 4 the version and 9 the interface type. By the USB
    // standard 0xC0 is a vendor read from the device and 0xC1 one from an interface.
    const SExpected vendor[] = {{0xC0, 8, 4}, {0xC0, 5, 2}, {0xC0, 0, 2}, {0xC0, 4, 2}, {0xC1, 9, 2}};
    const auto logged = device->GetControlLog();
    ASSERT_GE(logged.size(), 5u);
    // Covers all but the last five entries. Writing i + 5 on the left avoids subtracting from an
    // unsigned size: with 8 entries it checks 0 to 2.
    for (size_t i = 0; i + 5 < logged.size(); ++i)
        EXPECT_EQ(logged[i].requestType, 0x80) << "string reads come first";
    for (size_t i = 0; i < 5; ++i)
    {
        const auto& r = logged[logged.size() - 5 + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.requestType, vendor[i].type);
        EXPECT_EQ(r.request, vendor[i].code);
        EXPECT_EQ(r.length, vendor[i].length);
        EXPECT_EQ(r.value, 0);
        EXPECT_EQ(r.index, 0);
    }
}

// The vendor id is known without a control request, so a foreign device is left alone entirely and
// its product stays marked as not read.
TEST(Identity, DeviceOfAnotherVendorGetsNoRequest)
{
    CSimBackend sim;
    SIdentity other = IdentityTests::Identity();
    other.vendorId = 0x1111;
    auto device = std::make_shared<CSimDevice>(other);
    CUSBHandle handle(sim, 0, sim.Plug(device));
    EXPECT_EQ(handle.GetCaps()->GetVendorID(), 0x1111);
    EXPECT_TRUE(device->GetControlLog().empty());
    EXPECT_EQ(handle.GetCaps()->GetProductID(), kInstrumentNotRead);
}

// One bad answer must spoil only its own field, and each kind of fault has a fixed replacement
// value.
TEST(Identity, FaultyAnswersLeaveTheDocumentedValues)
{
    struct Case
    {
        const char* name;
        std::function<void(CSimDevice&)> fault;
        std::function<void(const CDeviceCap&)> check;
    };
    // The oversized answer starts with 00 40 00 00, little-endian 0x4000, and the two extra bytes
    // are ignored. The string that claims 0x20 bytes holds four, a two-byte header and one
    // character, so "A" is all that is read. A string that is malformed or not ASCII gives the
    // error text instead.
    const Case cases[] = {
        {"version request stalls",
         [](CSimDevice& d) { d.StallVendorRequest(4); },
         [](const CDeviceCap& c) {
             EXPECT_EQ(c.GetVersion(), 0);
             EXPECT_EQ(c.GetBuild(), 0x1234);
             EXPECT_EQ(c.GetModel(), 2);
         }},
        {"buffer size answered with more than asked",
         [](CSimDevice& d) { d.OverrunVendorRequest(8, {0x00, 0x40, 0x00, 0x00, 0xEE, 0xEE}); },
         [](const CDeviceCap& c) { EXPECT_EQ(c.GetMaxBulkBufferSize(), 0x4000u); }},
        {"interface request fails",
         [](CSimDevice& d) { d.StallVendorRequest(9); },
         [](const CDeviceCap& c) { EXPECT_EQ(c.GetInterfaceType(), Pellix::USB::eInterfaceType_Unknown); }},
        {"buffer size request fails",
         [](CSimDevice& d) { d.StallVendorRequest(8); },
         [](const CDeviceCap& c) { EXPECT_EQ(c.GetMaxBulkBufferSize(), 0u); }},
        {"string descriptor shorter than its header",
         [](CSimDevice& d) { d.SetStringDescriptor(2, {0x01}); },
         [](const CDeviceCap& c) { EXPECT_EQ(c.GetProductName(), "ERROR 00000000"); }},
        {"string descriptor that claims more than it holds",
         [](CSimDevice& d) { d.SetStringDescriptor(2, {0x20, 0x03, 'A', 0}); },
         [](const CDeviceCap& c) { EXPECT_EQ(c.GetProductName(), "A"); }},
        {"string that is not ASCII",
         [](CSimDevice& d) { d.SetStringDescriptor(2, {0x04, 0x03, 0xE9, 0x00}); },
         [](const CDeviceCap& c) { EXPECT_EQ(c.GetProductName(), "ERROR 00000000"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new backend and device for each case keep one fault from reaching the next.
        CSimBackend sim;
        auto device = std::make_shared<CSimDevice>(IdentityTests::Identity());
        // Set before the handle is built, so that its reads already meet the fault.
        c.fault(*device);
        CUSBHandle handle(sim, 0, sim.Plug(device));
        c.check(*handle.GetCaps());
    }
}

// A missing serial gives an empty text, unlike a malformed string, which gives the error text. The
// product name shows that the other strings are still read.
TEST(Identity, MissingSerialStringGivesAnEmptyText)
{
    CSimBackend sim;
    SIdentity id = IdentityTests::Identity();
    id.serial.clear();
    CUSBHandle handle(sim, 0, sim.Plug(std::make_shared<CSimDevice>(id)));
    EXPECT_EQ(handle.GetCaps()->GetSerialNumber(), "");
    EXPECT_EQ(handle.GetCaps()->GetProductName(), "Vorta 4");
}
