/*
 * Checks the byte stream and the sample stream that keep their data in memory. The byte stream
 * works through a 4096-byte window over its store, so many tests place reads, writes and seeks
 * around the window's edges. A recording subclass shows when the window is really exchanged with
 * the store, and other tests compare bulk operations with the same work done byte by byte. Both
 * streams are also checked for how they grow, what memory they take and that gaps read as 0.
 */
#include "External/Brusk/Codec/SmpStream.h"
#include "External/Brusk/Codec/UzuStream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Brusk::Codec;

namespace UzuStreamTests
{
// A memory stream that records every call into its store.
class CRecordingStream : public RUzuStreamMemory
{
public:
    struct SCall
    {
        bool write;
        uint64_t pos;
        int len;
    };

    // The call is noted before it is passed on, so the list keeps the order in which the window
    // reached the store.
    void WriteBuffer(const uint8_t* data, int len, uint64_t pos) override
    {
        calls.push_back({true, pos, len});
        RUzuStreamMemory::WriteBuffer(data, len, pos);
    }
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override
    {
        calls.push_back({false, pos, len});
        return RUzuStreamMemory::ReadBuffer(pos, len, dst);
    }

    // Mutable because ReadBuffer is const and still has to add its entry.
    mutable std::vector<SCall> calls;
};

// The tests read straight after loading, without a Seek, so they also rely on the position being 0
// after AssignCopy.
void Load(RUzuStreamMemory& stream, const std::vector<uint8_t>& bytes) { stream.AssignCopy(bytes.data(), bytes.size()); }
}  // namespace UzuStreamTests

TEST(UzuStream, TypedReadsAreBigEndian)
{
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // A plain function pointer is enough since the lambdas capture nothing. The 64-bit result
        // holds both 0xDEADBEEF and the negative 24-bit values without wrapping.
        int64_t (*read)(const RUzuStream&);
        int64_t expected;
    };
    // The first byte is the highest: 0x12, 0x34 gives 18 * 256 + 52 = 4660. For the signed 24-bit
    // read, bit 23 is the sign, so 0x800000 becomes 8388608 - 16777216 = -8388608. With only 0x12
    // present, the three missing bytes count as 0.
    const SCase kCases[] = {
        {"u8", {0xFE}, [](const RUzuStream& s) { return int64_t(s.GetU8()); }, 254},
        {"u16", {0x12, 0x34}, [](const RUzuStream& s) { return int64_t(s.GetU16()); }, 4660},
        {"u24 all ones", {0xFF, 0xFF, 0xFF}, [](const RUzuStream& s) { return int64_t(s.GetU24()); }, 16777215},
        {"s24 all ones", {0xFF, 0xFF, 0xFF}, [](const RUzuStream& s) { return int64_t(s.GetS24()); }, -1},
        {"s24 lowest", {0x80, 0x00, 0x00}, [](const RUzuStream& s) { return int64_t(s.GetS24()); }, -8388608},
        {"s24 positive", {0x7F, 0xFF, 0xFF}, [](const RUzuStream& s) { return int64_t(s.GetS24()); }, 8388607},
        {"u32", {0xDE, 0xAD, 0xBE, 0xEF}, [](const RUzuStream& s) { return int64_t(s.GetU32()); }, 0xDEADBEEF},
        {"s32", {0xFF, 0xFF, 0xFF, 0xFE}, [](const RUzuStream& s) { return int64_t(s.GetS32()); }, -2},
        {"float one", {0x3F, 0x80, 0x00, 0x00}, [](const RUzuStream& s) { return int64_t(s.GetFloat() * 1000); }, 1000},
        {"past the end reads zeros", {0x12}, [](const RUzuStream& s) { return int64_t(s.GetU32()); }, 0x12000000},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory stream;
        UzuStreamTests::Load(stream, c.bytes);
        EXPECT_EQ(c.read(stream), c.expected);
    }
}

TEST(UzuStream, WritesReadBack)
{
    RUzuStreamMemory stream;
    // Only the low 8 bits are kept, so 0x1FF is stored as 0xFF.
    stream.PutU8(0x1FF);
    stream.PutU16(0xABCD);
    stream.PutU24(0x123456);
    stream.PutU32(0xCAFEBABE);
    stream.PutS32(-5);
    stream.PutFloat(-2.5f);
    // 1 + 2 + 3 + 4 + 4 + 4 bytes have been put.
    EXPECT_EQ(stream.GetSize(), 18u);
    // -5 is stored in two's complement as FF FF FF FB, and -2.5f as its IEEE 754 bits, C0 20 00
    // 00.
    const std::vector<uint8_t> expected = {0xFF, 0xAB, 0xCD, 0x12, 0x34, 0x56, 0xCA, 0xFE, 0xBA, 0xBE,
                                           0xFF, 0xFF, 0xFF, 0xFB, 0xC0, 0x20, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + 18), expected);
    stream.Seek(0);
    EXPECT_EQ(stream.GetU8(), 0xFF);
    EXPECT_EQ(stream.GetU16(), 0xABCDu);
    EXPECT_EQ(stream.GetU24(), 0x123456u);
    EXPECT_EQ(stream.GetU32(), 0xCAFEBABEu);
    EXPECT_EQ(stream.GetS32(), -5);
    EXPECT_EQ(stream.GetFloat(), -2.5f);
    EXPECT_EQ(stream.Tell(), 18u);
}

TEST(UzuStream, FullWindowIsHandedOverAtOnce)
{
    UzuStreamTests::CRecordingStream stream;
    // Exactly one window of bytes. The write to the store comes with the byte that fills the
    // window, not with the one after it.
    for (int i = 0; i < 4096; ++i)
        stream.PutU8(unsigned(i));
    ASSERT_EQ(stream.calls.size(), 1u);
    EXPECT_TRUE(stream.calls[0].write);
    EXPECT_EQ(stream.calls[0].pos, 0u);
    EXPECT_EQ(stream.calls[0].len, 4096);
    stream.PutU8(7);
    EXPECT_EQ(stream.calls.size(), 1u);  // the 4097th byte waits in the window
    // Asking for the size hands the waiting byte to the store, which is why a second call is
    // expected right after this line and not before it.
    EXPECT_EQ(stream.GetSize(), 4097u);
    ASSERT_EQ(stream.calls.size(), 2u);
    EXPECT_EQ(stream.calls[1].pos, 4096u);
    EXPECT_EQ(stream.calls[1].len, 1);
}

TEST(UzuStream, SeekInsideTheReadWindowDoesNotCallTheStore)
{
    UzuStreamTests::CRecordingStream stream;
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    UzuStreamTests::Load(stream, bytes);
    EXPECT_EQ(stream.GetU8(), 0);
    // Counted after the first read, because that read is the one that fills the window. All 100
    // bytes fit into it, so seeking forward to 50 and back to 3 must add no call.
    const size_t calls = stream.calls.size();
    stream.Seek(50);
    EXPECT_EQ(stream.GetU8(), 50);
    stream.Seek(3);
    EXPECT_EQ(stream.GetU8(), 3);
    EXPECT_EQ(stream.calls.size(), calls);
}

TEST(UzuStream, PatchingASizeField)
{
    UzuStreamTests::CRecordingStream stream;
    stream.PutU32(0xFFFFFFFF);
    stream.PutU16(0x1111);
    // Remembered before going back, so that writing can go on behind the data once the size field
    // is filled in.
    const uint64_t end = stream.Tell();
    stream.Seek(0);  // a stream only written flushes on every seek
    ASSERT_EQ(stream.calls.size(), 1u);
    EXPECT_EQ(stream.calls[0].len, 6);
    // Overwrites the placeholder with the 6 bytes written so far. The store then receives only
    // these 4 bytes at position 0, which leaves the two 0x11 bytes behind them untouched.
    stream.PutU32(6);
    stream.Seek(end);
    ASSERT_EQ(stream.calls.size(), 2u);
    EXPECT_EQ(stream.calls[1].pos, 0u);
    EXPECT_EQ(stream.calls[1].len, 4);
    stream.PutU8(0x22);
    const std::vector<uint8_t> expected = {0, 0, 0, 6, 0x11, 0x11, 0x22};
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + 7), expected);
}

TEST(UzuStream, GrowsAsOftenAsNeeded)
{
    RUzuStreamMemory stream;
    // Three times the first capacity, so doubling it once would not be enough to hold the byte.
    const uint64_t far = 3 * RUzuStreamMemory::kInitialCapacity;
    stream.Seek(far);
    stream.PutU8(0x5A);
    EXPECT_EQ(stream.GetSize(), far + 1);
    stream.Seek(far);
    EXPECT_EQ(stream.GetU8(), 0x5A);
    uint8_t byte = 1;
    // Reading at the end, or well beyond it, reports 0 bytes read.
    EXPECT_EQ(stream.ReadBuffer(far + 1, 1, &byte), 0);
    EXPECT_EQ(stream.ReadBuffer(far + 100, 1, &byte), 0);
}

TEST(UzuStream, PutStreamAppendsAndKeepsTheSourcePosition)
{
    RUzuStreamMemory source;
    for (unsigned i = 0; i < 5000; ++i)
        source.PutU8(i * 7);
    // A position in the middle of the source shows two things: all 5000 bytes are appended, not
    // just those from 1234 on, and the position is put back afterwards.
    source.Seek(1234);
    RUzuStreamMemory target;
    target.PutU16(0xBEEF);
    target.PutStream(source);
    EXPECT_EQ(source.Tell(), 1234u);
    EXPECT_EQ(target.GetSize(), 5002u);
    // The two bytes of 0xBEEF come first, so source byte n sits at 2 + n, and 5001 is the last
    // position.
    target.Seek(2 + 4999);
    EXPECT_EQ(target.GetU8(), uint8_t(4999 * 7));

    // The view has a position of its own: target now stands at 5002, yet the view's first read
    // starts at 0.
    Util::RUzuStreamRef view(target);
    EXPECT_EQ(view.GetSize(), 5002u);
    EXPECT_EQ(view.GetU16(), 0xBEEFu);
    view.Seek(2 + 4096);
    EXPECT_EQ(view.GetU8(), uint8_t(4096 * 7));
}

TEST(SmpStream, MemoryStreamOperations)
{
    CSmpStreamMemory stream;
    const int values[] = {1, -2, 3};
    stream.Write(values, 3);
    EXPECT_EQ(stream.Tell(), 3u);
    stream << 4;
    EXPECT_EQ(stream.GetLength(), 4u);
    // Writing at 10 makes the length 10 + 2 = 12 but leaves the position at 4, unlike Write and
    // <<, which move it.
    stream.WriteAt(10, values, 2);
    EXPECT_EQ(stream.GetLength(), 12u);
    EXPECT_EQ(stream.Tell(), 4u);
    int out[4] = {};
    // Four values are asked for, but only those at 10 and 11 exist. From the length on, the count
    // is 0.
    EXPECT_EQ(stream.ReadAt(out, 4, 10), 2u);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(stream.ReadAt(out, 4, 12), 0u);
    EXPECT_EQ(stream.ReadAt(out, 4, 100), 0u);
    stream.Seek(1);
    EXPECT_EQ(stream.Read(out, 2), 2u);
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(stream.Tell(), 3u);
    // Indexing a stream that is not const lengthens it to the index + 1, here past the first
    // capacity.
    stream[CSmpStreamMemory::kInitialCapacity + 5] = 9;
    EXPECT_GE(stream.GetCapacity(), CSmpStreamMemory::kInitialCapacity + 6);
    EXPECT_EQ(stream.GetLength(), CSmpStreamMemory::kInitialCapacity + 6);
    // The const reference selects the indexing operator that only reads.
    const CSmpStreamMemory& constant = stream;
    EXPECT_EQ(constant[CSmpStreamMemory::kInitialCapacity + 5], 9);
    EXPECT_EQ(constant[0], 1);

    SSmpAttributes attributes;
    attributes.loopEnd = 77;
    stream.SetAttributes(attributes);
    EXPECT_EQ(stream.GetEnd(), stream.GetLoopEnd());
    EXPECT_EQ(stream.GetEnd(), 77);
    EXPECT_EQ(stream.GetStart(), 0u);
}

TEST(SmpStream, MemoryIsTakenOnlyForWhatIsWritten)
{
    CSmpStreamMemory fresh;
    EXPECT_EQ(fresh.GetAllocated(), 0u);
    EXPECT_EQ(fresh.GetCapacity(), CSmpStreamMemory::kInitialCapacity);
    const CSmpStreamMemory& unwritten = fresh;
    EXPECT_EQ(unwritten[1000], 0) << "values within the capacity read as 0 before they are written";
    // An empty write is accepted even with a null pointer and takes no memory. The const read
    // above took none either.
    fresh.Write(nullptr, 0);
    EXPECT_EQ(fresh.GetAllocated(), 0u);

    // A short stroke's stream holds about what it was given, not 2 MiB.
    std::vector<int> samples(2000 * 2, 7);
    CSmpStreamMemory stroke;
    stroke.Write(samples.data(), unsigned(samples.size()));
    EXPECT_GE(stroke.GetAllocated(), samples.size());
    // Growth may leave spare room, but no more than the 4000 values already stored.
    EXPECT_LE(stroke.GetAllocated(), 2 * samples.size());
    int back[3] = {};
    // 3997 to 3999 are the last three values, so the full count of 3 comes back.
    EXPECT_EQ(stroke.ReadAt(back, 3, 3997), 3u);
    EXPECT_EQ(back[2], 7);
}

// The run operations (PutBytes, PutZeros, PutStream, GetBytes) leave the
// bytes, the position and the store's content exactly as the same bytes
// put or got one at a time, at any position around the window's edges and
// past the end of the data.
TEST(UzuStream, RunsMatchByteByByte)
{
    struct SCase
    {
        const char* name;
        uint64_t start;  // where the run begins
        uint64_t len;
    };
    // Window edges lie at multiples of 4096: 4000 + 96 ends on one, and 4090 + 20 crosses it. With
    // 16000 bytes of data, the last case runs 1000 bytes past the end, and the run from 4096 ends
    // at 16391, also past it.
    const SCase kCases[] = {
        {"inside one window", 10, 100},
        {"ending on the window's edge", 4000, 96},
        {"across one edge", 4090, 20},
        {"from an edge over several windows", 4096, 3 * 4096 + 7},
        {"over several windows", 5, 9000},
        {"past the end of the data", 15000, 2000},
    };
    std::vector<uint8_t> data(16000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 3);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory source;
        source.AssignCopy(data.data(), data.size());
        RUzuStreamMemory other;
        other.AssignCopy(data.data(), data.size());
        source.Seek(c.start);
        other.Seek(c.start);
        // The 0xEE filling exposes bytes that GetBytes fails to write, since the loop below
        // overwrites every byte of single, with 0 past the end.
        std::vector<uint8_t> run(c.len, 0xEE), single(c.len, 0xEE);
        source.GetBytes(run.data(), c.len);
        for (auto& b : single)
            b = other.GetU8();
        EXPECT_EQ(run, single);
        EXPECT_EQ(source.Tell(), other.Tell());
        // Equal positions alone would not show a window left in the wrong state, so one more byte
        // is read from each.
        EXPECT_EQ(source.GetU8(), other.GetU8()) << "the read after the run";

        RUzuStreamMemory bulk, bytes;
        bulk.Seek(c.start);
        bytes.Seek(c.start);
        bulk.PutBytes(data.data(), c.len);
        bulk.PutZeros(5);
        // Appends all of source although its position has moved. For the first case the size
        // becomes 10 + 100 + 5 + 16000 = 16115.
        bulk.PutStream(source);
        for (uint64_t i = 0; i < c.len; ++i)
            bytes.PutU8(data[size_t(i)]);
        for (int i = 0; i < 5; ++i)
            bytes.PutU8(0);
        for (uint8_t b : data)
            bytes.PutU8(b);
        EXPECT_EQ(bulk.Tell(), bytes.Tell());
        ASSERT_EQ(bulk.GetSize(), bytes.GetSize());
        EXPECT_EQ(std::vector<uint8_t>(bulk.GetBuffer(), bulk.GetBuffer() + bulk.GetSize()),
                  std::vector<uint8_t>(bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetSize()));
        // Every case starts at 5 or later, so byte 0 always lies in the gap before the run.
        EXPECT_EQ(bulk.GetBuffer()[0], 0) << "bytes before a write further on read as 0";
    }
}

// Memory is taken as it is written and never holds stale values: whatever a
// write further on skips reads as 0, in byte and in sample streams alike.
TEST(UzuStream, SkippedValuesReadAsZero)
{
    RUzuStreamMemory bytes;
    EXPECT_EQ(bytes.GetAllocated(), 0u);
    bytes.PutU8(1);
    // Seeking past the end is allowed. The single byte put there then makes the size 70001.
    bytes.Seek(70000);
    bytes.PutU8(2);
    ASSERT_EQ(bytes.GetSize(), 70001u);
    EXPECT_EQ(bytes.GetBuffer()[0], 1);
    EXPECT_EQ(bytes.GetBuffer()[1], 0);
    EXPECT_EQ(bytes.GetBuffer()[69999], 0);
    EXPECT_EQ(bytes.GetBuffer()[70000], 2);

    CSmpStreamMemory samples;
    const int values[2] = {5, 6};
    samples.Write(values, 2);
    // Gaps are made in several ways here: by WriteAt, by Seek and <<, by indexing, and by Seek and
    // Extend. Each may grow the memory on its own path, so each is checked for zeros.
    samples.WriteAt(9000, values, 2);
    samples.Seek(20000);
    samples << 7;
    const CSmpStreamMemory& read = samples;
    EXPECT_EQ(read[1], 6);
    EXPECT_EQ(read[2], 0);
    EXPECT_EQ(read[8999], 0);
    EXPECT_EQ(read[9001], 6);
    EXPECT_EQ(read[19999], 0);
    EXPECT_EQ(read[20000], 7);
    EXPECT_EQ(samples[30000], 0) << "a new value handed out for writing reads 0";
    samples.Seek(40000);
    // Extend returns a place for three values at the position and moves the position behind them,
    // to 40003. The caller fills them in afterwards.
    int32_t* appended = samples.Extend(3);
    appended[0] = appended[1] = appended[2] = 8;
    EXPECT_EQ(read[39999], 0);
    EXPECT_EQ(read[40002], 8);
    EXPECT_EQ(samples.Tell(), 40003u);
    EXPECT_EQ(samples.GetLength(), 40003u);
}
