/*
 * Exercises the small value types of the USB layer using plain numbers alone, so the tests need no
 * instrument. Most tests walk a table of cases, and SCOPED_TRACE adds the case's name or type to a
 * failure. The expected bytes, ids and texts are written out as literals, so a change in encoding,
 * matching or wording shows up here. No test shares state with another.
 */
#include "External/Brusk/USB/DeviceCap.h"
#include "External/Brusk/USB/Request.h"
#include "External/Brusk/USB/Result.h"

#include <gtest/gtest.h>

using namespace Brusk::USB;
using namespace Pellix::USB;

namespace ValuesTests
{
// Casts a bare number, so the tables can use ids without needing a named enumerator for them.
Pellix::EInstrumentId Id(int v) { return Pellix::EInstrumentId(v); }
}  // namespace ValuesTests
using ValuesTests::Id;

TEST(SetupPacket, DescriptorAndVendorRequestsHaveTheirWireBytes)
{
    struct Case
    {
        const char* name;
        Request::SDeviceRequest request;
        uint8_t bytes[8];
    };
    Request::SDeviceRequest str, dev, intf, setDesc;
    Request::Standard::Init_DescriptorRequest(&str, Request::eDirection_In, eDescriptorType_String, 2, 255,
                                              eLanguageId_EnglishUS);
    // A language is passed here too, yet the expected index bytes are 0, 0: only the string
    // descriptor carries it. Direction also picks the request code, 6 for In and 7 for Out.
    Request::Standard::Init_DescriptorRequest(&setDesc, Request::eDirection_Out, eDescriptorType_Device, 0, 18,
                                              eLanguageId_EnglishUS);
    Request::Vendor::Init_ReqDevice(&dev, Request::eDirection_In, Request::Vendor::eCode_MaxBulkBufferSize, 4, 0);
    Request::Vendor::Init_ReqInterface(&intf, Request::eDirection_In, Request::Vendor::eCode_InterfaceType, 0, 2, 0);
    // The 16-bit fields go low byte first. For the string descriptor, type 3 and index 2 make the
    // value 0x0302, sent as 2, 3, and language 0x0409 is sent as 0x09, 0x04. In the vendor rows
    // 0xC0 is In (0x80) plus vendor type 2 shifted left by 5 (0x40), and 0xC1 adds recipient 1.
    const Case cases[] = {
        {"string descriptor", str, {0x80, 6, 2, 3, 0x09, 0x04, 255, 0}},
        {"set device descriptor", setDesc, {0x00, 7, 0, 1, 0, 0, 18, 0}},
        {"vendor to device", dev, {0xC0, 8, 0, 0, 0, 0, 4, 0}},
        {"vendor to interface", intf, {0xC1, 9, 0, 0, 0, 0, 2, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t out[8];
        c.request.ToBytes(out);
        EXPECT_EQ(0, std::memcmp(out, c.bytes, 8));
        const auto back = Request::SDeviceRequest::FromBytes(out);
        EXPECT_EQ(back.value, c.request.value);
        EXPECT_EQ(back.index, c.request.index);
    }
    EXPECT_EQ(Request::GetDirection(str), 1u);
    EXPECT_EQ(Request::GetType(dev), 2u);
    EXPECT_EQ(Request::GetRecipient(intf), 1u);
    EXPECT_EQ(Request::GetDescriptorType(str), 3u);
    EXPECT_EQ(Request::GetDescriptorIndex(str), 2u);
    EXPECT_EQ(Request::GetLanguageId(str), 0x0409u);
}

TEST(DeviceSpec, MatchesIdsAndInterfaceTypes)
{
    const Pellix::EInstrumentId models[] = {Id(3), Id(8)};
    struct Case
    {
        const char* name;
        CDeviceSpec spec;
        int id;
        int type;
        bool compatible;
    };
    const Case cases[] = {
        {"listed id, main interface", CDeviceSpec(eInterfaceType_Main, models, 2), 8, 0, true},
        {"unlisted id", CDeviceSpec(eInterfaceType_Main, models, 2), 5, 0, false},
        {"trace interface refused", CDeviceSpec(eInterfaceType_Main, models, 2), 3, 1, false},
        {"wildcard id accepts an unread id", CDeviceSpec(kAnyInstrument, eInterfaceType_Main), -1, 0, true},
        {"wildcard interface", CDeviceSpec(Id(3), eInterfaceType_Any), 3, 2, true},
        {"empty list accepts nothing", CDeviceSpec(eInterfaceType_Any, nullptr, 0), 3, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDeviceCap caps(0);
        caps.SetProductID(uint16_t(c.id));
        // A negative id stands for one not read yet: -1 first goes in as 65535, and Init then
        // resets the record.
        if (c.id < 0)
            caps.Init();
        // Set after Init, so the reset can't replace the type this case asks for.
        caps.SetInterfaceType(EInterfaceType(c.type));
        EXPECT_EQ(caps.IsCompatible(c.spec), c.compatible);
    }
}

TEST(DeviceCap, ResetValuesAndTheEmptyRecord)
{
    CDeviceCap caps(5);
    EXPECT_EQ(caps.GetDeviceID(), 5);
    EXPECT_EQ(caps.GetInterfaceType(), eInterfaceType_Unknown);
    EXPECT_EQ(caps.GetProductID(), kInstrumentNotRead);
    caps.SetIgnored(true);
    caps.SetModel(4);
    caps.Init();
    EXPECT_FALSE(caps.IsIgnored());
    EXPECT_EQ(caps.GetModel(), 0);
    // Init clears the flag and the model but keeps the device ID given to the constructor.
    EXPECT_EQ(caps.GetDeviceID(), 5);
    // The shared empty record differs from a fresh one: its device ID is -1 and its interface is
    // Main instead of Unknown.
    EXPECT_EQ(CDeviceCap::g_nullCap.GetDeviceID(), -1);
    EXPECT_EQ(CDeviceCap::g_nullCap.GetProductID(), Id(0));
    EXPECT_EQ(CDeviceCap::g_nullCap.GetInterfaceType(), eInterfaceType_Main);
}

TEST(DeviceDriverList, KeepsArrivalOrder)
{
    CUSBDeviceDriverList list;
    list.Add(7);
    // Duplicates are kept, so 7, 9, 7 counts as three entries.
    list.Add(9);
    list.Add(7);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetIndex(9), 1);
    // An absent id gives 0, the same answer as for the first entry, so only IsMember tells the two
    // apart.
    EXPECT_EQ(list.GetIndex(42), 0);
    // Removes just the first match: 7, 9, 7 becomes 9, 7.
    list.Remove(7);
    EXPECT_EQ(list.GetNativeId(0), 9u);
    EXPECT_EQ(list.GetNativeId(1), 7u);
    EXPECT_TRUE(list.IsMember(7));
    list.Remove(42);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(ResultText, EveryTypeHasItsText)
{
    struct Case
    {
        int type;
        int code;
        const char* text;
    };
    // The type picks the sentence, and some types append the code's own text. Types without a
    // sentence, such as 5, 33 and 99, fall back to "Unknown error". An unrecognised code is split
    // into bit fields: 0x12345678 has 5752 in its low 14 bits, 2257 in the next 12 and 4 in the
    // top 6.
    const Case cases[] = {
        {0, 0, "Success"},
        {1, eSystem_Access,
         "Unable to open device: LIBUSB_ERROR_ACCESS - access denied (insufficient permissions). You need read and "
         "write permission on the instrument's USB device node: install the udev rule from the README "
         "(/etc/udev/rules.d/70-korvalo.rules), then plug the instrument in again"},
        {1, eSystem_IO, "Unable to open device: LIBUSB_ERROR_IO - input/output error"},
        {2, eSystem_Busy, "Device already opened by another application"},
        {3, 0, "Bulk pipe read cancelled"},
        {5, 0, "Unknown error"},
        {8, eSystem_Timeout, "Bulk pipe write failed: LIBUSB_ERROR_TIMEOUT - I/O Timeout"},
        {9, eSystem_Aborted, "Interrupt pipe read failed: LIBUSB_TRANSFER_CANCELLED - operation aborted"},
        {10, 0, "Unknown internal error"},
        {25, 0, "Unable to query device: ok"},
        {31, 0, "Device has no interfaces"},
        {33, 0, "Unknown error"},
        {34, 0, "Unknown error"},
        {99, 0, "Unknown error"},
        {7, 0x12345678, "Bulk pipe read failed: Unknown Error:5752 Sub:2257 System:4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(GetResultText(CResult(c.type, c.code)), c.text);
    }
    EXPECT_EQ(XUSBException().GetResult(), CResult(34, 0));
}
