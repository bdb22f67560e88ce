/*
 * Checks the container streams of TavloFile.h against real files: what RUzuOutputTavloFile puts on
 * disk, what RUzuInputTavloFile and its S_ReadPayload give back, and which files they refuse.
 * Tests that need files of their own declare an STempDir first, so the folder outlives the streams
 * opened in it. A file is written in an inner scope, since it is complete only after Close or the
 * destructor, and is then read back through the input class, as raw bytes, or both. The raw view
 * pins the layout: a 44-byte header with little-endian fields, then the payload.
 */
#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/TQ1/tests/CodecFixture.h"
#include "External/Brusk/Thread/ThreadBase.h"
#include "instrument-protocol/TavloSmp/Category.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <unistd.h>

using namespace Brusk::Codec::Util;
using namespace CodecFixture;
using namespace Pellix::TavloSmp;

namespace TavloFileTests
{
// The process id in the name keeps test programs that run side by side apart. Within one process
// the name is the same each time: two of these alive at once would share the folder, and the first
// one destroyed would remove it under the other.
struct STempDir
{
    STempDir() : path(std::filesystem::temp_directory_path() / ("korvalo_tavlofile_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~STempDir() { std::filesystem::remove_all(path); }
    wxString File(const char* name) const { return wxString::FromUTF8((path / name).string()); }
    std::filesystem::path path;
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts at the highest byte and shifts each lower one in below it: 93 01 00 00 with width 4 gives
// 0x193, or 403. The caller keeps at + width within b and width at 4 or less.
uint32_t LE(const std::vector<uint8_t>& b, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

// A small generation-4 sample file, encoded into the given stream.
void EncodeSample(RUzuStream* out)
{
    // The stream is handed over only at EncodeEnd, after the attributes and the one stroke have
    // gone in. The tests rely on equal calls giving equal bytes, as they compare a container's
    // payload with a second encoding made in memory.
    CAttributes attributes;
    Describe(attributes, {1});
    auto source = Source(Make(ESignal::Sweep, 500, 2), 2, 16, 0, 1000, 1000);
    CProgress progress;
    CEncode encoder(CodecOf(kFormat_4, kMetric_Sharc), SEncodeAttributes{}, progress);
    encoder.EncodeBegin(attributes);
    encoder.EncodeStroke(StrokeOf(1, false), *source);
    encoder.EncodeEnd(out);
}

std::vector<uint8_t> Payload(const RUzuInputTavloFile& in)
{
    std::vector<uint8_t> payload(size_t(in.GetSize()));
    if (!payload.empty())
    {
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(in.Get(payload.data(), int(payload.size())), int(payload.size()));
    }
    return payload;
}
}  // namespace TavloFileTests

// Written through the container stream, with and without Close, the sample
// reads back with the same payload and the container header of a sample file.
TEST(TavloFile, WriteAndReadBack)
{
    using namespace TavloFileTests;
    STempDir dir;
    RUzuStreamMemory expected;
    EncodeSample(&expected);
    const unsigned category = EncodeCategory(EMainCat(5), 2);
    for (bool close : {true, false})
    {
        SCOPED_TRACE(close ? "closed" : "destroyed without close");
        // Each pass has its own file, so the second cannot succeed by reading what the first left
        // behind.
        const wxString path = dir.File(close ? "closed.tsmp4" : "destroyed.tsmp4");
        {
            // The scope ends before the file is read: on the pass without Close, it is the
            // destructor that has to finish the file.
            RUzuOutputTavloFile out(path, Brusk::FileSystem::CFileType::s_kTSMP, 403, category);
            ASSERT_TRUE(out.IsOpened());
            EncodeSample(&out);
            if (close)
            {
                EXPECT_TRUE(out.Close());
            }
        }
        RUzuInputTavloFile in(path);
        ASSERT_TRUE(in.IsOpened());
        EXPECT_EQ(Payload(in), Bytes(expected));

        const std::vector<uint8_t> file = ReadAll(path);
        // Stops the test here when the header is cut short, as the checks below index into it.
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[8]), 4),
                  std::string(Brusk::FileSystem::CFileType::s_kTSMP.GetCode(), 4));
        // The two 16-bit fields at 12 and 14 are expected with all bits set; the category and the
        // 403 given to the constructor follow at 16 and 20.
        EXPECT_EQ(LE(file, 12, 2), 0xFFFFu);
        EXPECT_EQ(LE(file, 14, 2), 0xFFFFu);
        EXPECT_EQ(LE(file, 16, 4), category);
        EXPECT_EQ(LE(file, 20, 4), 403u);

        // The payload decodes as a sample file.
        RUzuStreamMemory payload;
        const std::vector<uint8_t> bytes = Payload(RUzuInputTavloFile(path));
        payload.AssignCopy(bytes.data(), bytes.size());
        CAttributes attributes;
        SStrokeAttributes stroke;
        CSmpStreamBridgeDecode samples;
        EXPECT_NO_THROW(DecodeFile(payload, 1, &attributes, &stroke, &samples));
        // Decoding without an exception is not enough: the stroke must also come out with at least
        // the 1000 samples encoded.
        EXPECT_GE(samples.GetLength(), 1000u);
    }
}

// The header's checksum covers the payload as it ends up in the file,
// whether it was written front to back, patched or written again afterwards
// (in the file or while still staged), or written out of order; the one read
// of a whole payload accepts it and gives its bytes.
TEST(TavloFile, ChecksumMatchesThePayloadWhateverTheOrderOfWrites)
{
    using namespace TavloFileTests;
    STempDir dir;
    // Over two stages: the first bytes are in the file long before the last.
    const size_t size = 2 * RUzuOutputTavloFile::kStageSize + 70000;
    const size_t half = size / 2;
    std::vector<uint8_t> data(size);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: positions 0 and 256 hold
    // 0 and 1, so data written at a wrong offset shows up.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + i / 251);
    struct SWrite
    {
        // Offset in the payload and number of bytes, both for the target and for the source the
        // bytes are taken from.
        size_t at, len;
    };
    struct SCase
    {
        const char* name;
        std::vector<SWrite> writes;
        std::vector<uint8_t> expected;
    };
    // One-byte writes take their byte from the patched payload.
    std::vector<uint8_t> patched = data;
    // Position 10 held 70 (0x46) before, so a lost patch or a checksum kept from the first write
    // is noticed. It is early enough to be in the file already when it is patched, while size - 5
    // is near the end.
    patched[10] = 0xA5;
    patched[size - 5] = 0x5A;
    // For the case that patches only the early byte; the write of the second half after it must go
    // on at its own offset, not behind the patch.
    std::vector<uint8_t> patchedEarly = data;
    patchedEarly[10] = 0xA5;
    // The expected bytes are the result of applying the writes in order, with later ones winning.
    // The overlapping case goes back 10000 bytes before the middle and then runs to the end, so it
    // both replaces and extends. With no writes at all the file is still a valid container, of 44
    // bytes.
    const std::vector<SCase> cases = {
        {"front to back", {{0, 30000}, {30000, size - 30000}}, data},
        {"patched afterwards, in the file and in the stage", {{0, size}, {10, 1}, {size - 5, 1}}, patched},
        {"patched midway, then on to the end", {{0, half}, {10, 1}, {half, size - half}}, patchedEarly},
        {"written again past the end", {{0, half}, {half - 10000, size - half + 10000}}, data},
        {"written again whole", {{0, size}, {0, size}}, data},
        {"second half first", {{half, size - half}, {0, half}}, data},
        {"nothing", {}, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = dir.File("order.tsmp4");
        {
            RUzuOutputTavloFile out(path, Brusk::FileSystem::CFileType::s_kTSMP, 403, 0);
            for (const SWrite& w : c.writes)
            {
                const uint8_t* from = w.len == 1 ? &patched[w.at] : &data[w.at];
                out.WriteBuffer(from, int(w.len), w.at);
            }
            // The header is checked only after this, when the checksum has to match the final
            // payload.
            ASSERT_TRUE(out.Close());
        }
        const std::vector<uint8_t> file = ReadAll(path);
        ASSERT_EQ(file.size(), 44 + c.expected.size());
        // The checksum at offset 24 is computed afresh over the expected payload alone; the header
        // is not part of it.
        EXPECT_EQ(LE(file, 24, 4), Pellix::CRC::CCRC32X(c.expected.data(), unsigned(c.expected.size())).Get());
        RUzuStreamMemory whole;
        ASSERT_TRUE(RUzuInputTavloFile::S_ReadPayload(path, &whole));
        EXPECT_EQ(Bytes(whole), c.expected);
    }
}

// Read in pieces, however they are run, the payload gives the same bytes
// as read whole, and a damaged byte in any piece refuses the file.
TEST(TavloFile, PayloadReadInPiecesMatchesTheWholeRead)
{
    using namespace TavloFileTests;
    STempDir dir;
    // 3158073 bytes, deliberately not a round size, so that the last piece has an uneven end.
    std::vector<uint8_t> data(3 * 1024 * 1024 + 12345);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13 + i / 4099);
    const wxString good = dir.File("pieces.tsmp4");
    {
        RUzuOutputTavloFile out(good, Brusk::FileSystem::CFileType::s_kTSMP, 403, 0);
        out.WriteBuffer(data.data(), int(data.size()), 0);
        ASSERT_TRUE(out.Close());
    }
    std::vector<uint8_t> damaged = ReadAll(good);
    // The third byte from the end of the payload, past the 44 header bytes. A check that left out
    // the uneven tail would still accept this file.
    damaged[44 + data.size() - 3] ^= 0x10;
    // The temporary stream is flushed and closed at the end of the statement, before the file is
    // read.
    std::ofstream(dir.path / "damaged.tsmp4", std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));

    using FShare = Brusk::FileStream::RUZUFileInputStream::FShare;
    // Runs the last piece first: 3 pieces go 2, 1, 0. The test before the decrement ends the
    // unsigned loop at zero. Declaring the three functions as FShare, not auto, gives them one
    // type, which the braced list in the loop below needs.
    const FShare backwards = [](unsigned pieces, const std::function<void(unsigned)>& work) {
        for (unsigned i = pieces; i-- > 0;)
            work(i);
    };
    const FShare threads = [](unsigned pieces, const std::function<void(unsigned)>& work) {
        Brusk::Thread::CThreadBase::S_SharePieces(pieces, 3, work);
    };
    unsigned seen = 0;
    // Captures seen by reference, so the copy made for the list below still sets the variable
    // checked at the end.
    const FShare counted = [&seen](unsigned pieces, const std::function<void(unsigned)>& work) {
        seen = pieces;
        for (unsigned i = 0; i < pieces; ++i)
            work(i);
    };
    for (const auto& [name, share] : {std::pair{"backwards", backwards}, std::pair{"on threads", threads}, std::pair{"counted", counted}})
    {
        SCOPED_TRACE(name);
        RUzuStreamMemory whole;
        ASSERT_TRUE(RUzuInputTavloFile::S_ReadPayload(good, &whole, share));
        EXPECT_EQ(Bytes(whole), data);
        RUzuStreamMemory refused;
        EXPECT_FALSE(RUzuInputTavloFile::S_ReadPayload(dir.File("damaged.tsmp4"), &refused, share));
    }
    // The payload was shared out in more than one piece.
    EXPECT_GT(seen, 1u);
}

TEST(TavloFile, InputRefusesMissingForeignAndDamagedFiles)
{
    using namespace TavloFileTests;
    STempDir dir;
    const wxString good = dir.File("good.tsmp4");
    {
        // No Close here: leaving the scope has to complete the file.
        RUzuOutputTavloFile out(good, Brusk::FileSystem::CFileType::s_kTSMP, 403, 0);
        EncodeSample(&out);
    }
    std::vector<uint8_t> damaged = ReadAll(good);
    // Flipping all bits makes sure the byte changes, whatever it was.
    damaged[damaged.size() / 2] ^= 0xFF;
    std::ofstream(dir.path / "damaged.tsmp4", std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    // 33 bytes, so it is shorter than the 44-byte header as well as having the wrong content.
    std::ofstream(dir.path / "foreign.tsmp4", std::ios::binary) << "not a container at all, just text";
    struct SCase
    {
        const char* name;
        const char* file;
        bool opened;
    };
    const SCase kCases[] = {
        {"intact", "good.tsmp4", true},
        {"missing", "missing.tsmp4", false},
        {"not a container", "foreign.tsmp4", false},
        {"checksum fails", "damaged.tsmp4", false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuInputTavloFile in;
        // The result of Open and the state it leaves behind must agree, for accepted and refused
        // files alike.
        EXPECT_EQ(in.Open(dir.File(c.file)), c.opened);
        EXPECT_EQ(in.IsOpened(), c.opened);
        // The one-read path of the decoder refuses and accepts the same files.
        RUzuStreamMemory whole;
        EXPECT_EQ(RUzuInputTavloFile::S_ReadPayload(dir.File(c.file), &whole), c.opened);
        if (c.opened)
        {
            EXPECT_EQ(Bytes(whole), Payload(in));
        }
        if (!c.opened)
        {
            uint8_t byte = 0;
            // A refused stream acts as an empty one: nothing is read and the size is 0, even where
            // the file on disk has bytes.
            EXPECT_EQ(in.Get(&byte, 1), 0);
            EXPECT_EQ(in.GetSize(), 0u);
        }
    }
}

TEST(TavloFile, OutputThatCannotBeCreatedWritesNothing)
{
    using namespace TavloFileTests;
    STempDir dir;
    const wxString path = dir.File("no/such/folder/x.tsmp4");
    RUzuOutputTavloFile out(path, Brusk::FileSystem::CFileType::s_kTSMP, 403, 0);
    EXPECT_FALSE(out.IsOpened());
    // Writing to a stream that never opened must be harmless, and Close must still report the
    // failure.
    out.PutU32(1);
    EXPECT_FALSE(out.Close());
    // The missing parent folders must not be created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "no"));
}

TEST(TavloFile, OutputOnAFullDiskReportsFailure)
{
    // Every write to this device fails as on a full disk.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    RUzuOutputTavloFile out("/dev/full", Brusk::FileSystem::CFileType::s_kTSMP, 403, 0);
    if (!out.IsOpened())
        GTEST_SKIP() << "/dev/full cannot be opened for writing here";
    // 400000 bytes. Writes are staged, so the single calls are not checked; the failure has to be
    // remembered until Close.
    for (uint32_t i = 0; i < 100000; ++i)
        out.PutU32(i);
    EXPECT_FALSE(out.Close());
}
