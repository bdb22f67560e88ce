/*
 * Decodes sample streams in three ways, encodes the result again and holds the whole outcome, as
 * text, against a committed file. Decode turns one stream into text and leaves its attributes,
 * codec and strokes with the caller; Encode takes those three and gives the text that is appended.
 * The run in turn supplies both the reference text and the strokes to encode, while the other two
 * ways just have to give the same text. Codec errors become lines of that text, so a stream that
 * fails to decode is a usable fixture too, with its error code as the expected result.
 */
#include "External/Brusk/Codec/TQ1/tests/CodecFixture.h"
#include "tests/support/Golden.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace CodecFixture;

// Every sample stream committed under fuzz/corpus for the block decoder is
// decoded (stroke by stroke from its bytes in memory, once more with every
// stroke on a thread of its own, and once from a store that only copies its
// bytes out) and encoded again into its own generation as the encode driver
// does; what that gives must be, byte for byte, what the committed result
// next to this test says.
namespace FixtureTests
{
namespace fs = std::filesystem;

const char* const kCorpora[] = {"tq1_decoder", "sample_threaded_decode"};

std::string Hex(uint64_t v)
{
    // Sixteen digits and the closing null. Leading zeros are kept, so 255 reads 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

// FNV-1a over the values, each fed in as four bytes, lowest first. The bytes are taken by shifting
// and not from memory, so the hash does not depend on the host's byte order: 258 goes in as 02,
// 01, 00, 00.
uint64_t Fnv(const CSmpStreamMemory& samples)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned i = 0; i < samples.GetLength(); ++i)
        for (int b = 0; b < 4; ++b)
        {
            h ^= (uint32_t(samples[i]) >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// A store that hands out its bytes only by copying them, as a file on disk
// would: the decoder cannot read them in place.
class CCopyingStore : public RUzuStream
{
public:
    explicit CCopyingStore(const RUzuStreamMemory& src) : m_src(src) {}
    uint64_t GetSize() const override { return m_src.GetSize(); }
    void WriteBuffer(const uint8_t*, int, uint64_t) override {}
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override { return m_src.ReadBuffer(pos, len, dst); }

private:
    // Not owned: the source has to outlive the store, as the file does in Decode.
    const RUzuStreamMemory& m_src;
};

enum class EWay
{
    kInTurn,
    kOnThreads,
    kCopied,
};

struct SStroke
{
    SStrokeAttributes attributes;
    std::unique_ptr<CSmpStreamBridgeDecode> samples = std::make_unique<CSmpStreamBridgeDecode>();
    // The error code of a failed decode. -1 stands for none, so a code of 0 still counts as a
    // failure.
    int thrown = -1;
};

// The decode of every stroke the map lists, as text; the strokes are kept.
std::string Decode(const RUzuStreamMemory& file, EWay way, CAttributes* attributes, SCodec* codec, std::vector<SStroke>* strokes)
{
    std::ostringstream out;
    CDecode decoder(SDecodeAttributes{});
    try
    {
        decoder.DecodeBegin(file, attributes);
    }
    catch (CSmpDecode::EException e)
    {
        // The codec and the strokes stay as the caller made them; this one line is the whole text.
        out << "opening sections fail with " << int(e) << "\n";
        return out.str();
    }
    *codec = decoder.GetCodec();
    const auto& list = attributes->GetMap().GetStrokeList();
    // Sized before the first thread starts: each call of the lambda below writes its own element,
    // and a later resize could move the elements under a running thread.
    strokes->resize(list.size());
    // May run for several strokes at once, so the view and the copying store are made anew in each
    // call, while the decoder and the file are shared. With kCopied it is the strokes that go
    // through the copying store; DecodeBegin and DecodeEnd read from the file itself.
    auto one = [&](size_t i) {
        Util::RUzuStreamRef view(file);
        CCopyingStore copying(file);
        // The cast gives both branches the base type, so the reference binds to the chosen object
        // without a copy.
        const RUzuStream& in = way == EWay::kCopied ? static_cast<const RUzuStream&>(copying) : view;
        SStroke& s = (*strokes)[i];
        try
        {
            decoder.DecodeStroke(unsigned(list[i].GetId()), in, &s.attributes, s.samples.get());
        }
        catch (CSmpDecode::EException e)
        {
            // Kept with the stroke and not written to the text here, as threads would mix their
            // lines. The text is put together after the joins, in list order, whichever stroke
            // finished first.
            s.thrown = int(e);
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < list.size(); ++i)
        if (way == EWay::kOnThreads)
            threads.emplace_back(one, i);
        else
            one(i);
    // The joins must come before DecodeEnd and before the strokes are read below.
    for (auto& t : threads)
        t.join();
    decoder.DecodeEnd(file, attributes);
    out << "generation " << codec->format << " sub-format " << codec->subFormat << " metric " << codec->metric << " minor " << codec->minor
        << "\n";
    for (size_t i = 0; i < list.size(); ++i)
    {
        const SStroke& s = (*strokes)[i];
        out << "stroke " << list[i].GetId() << ": ";
        if (s.thrown >= 0)
        {
            out << "fails with " << s.thrown << "\n";
            continue;
        }
        const SSmpAttributes& a = s.samples->GetAttributes();
        out << s.samples->GetLength() << " values, rate " << a.sampleRate << ", channels " << a.channelCnt << ", depth " << a.srcBitDepth
            << ", second start " << a.secondStart << ", loop " << a.loopBegin << ".." << a.loopEnd << ", peaks " << a.srcPeakRef << " "
            << a.srcPeakTrue << ", loop " << (s.attributes.loop ? "on" : "off") << ", values " << Hex(Fnv(*s.samples)) << "\n";
    }
    return out.str();
}

// The decoded strokes encoded again with the encode driver's settings, as text.
std::string Encode(const SCodec& codec, const CAttributes& attributes, const std::vector<SStroke>& strokes)
{
    std::ostringstream out;
    SEncodeAttributes params;
    params.tgtBitDepth = 14;
    params.normalizeMode = kNormalizeEncode_TruePeak;
    CProgress progress;
    RUzuStreamMemory file;
    {
        // The encoder's life ends with this block, before the progress and the file are read; both
        // are declared ahead of it and outlive it.
        CEncode encoder(codec, params, progress);
        encoder.EncodeBegin(attributes);
        for (const SStroke& s : strokes)
            try
            {
                encoder.EncodeStroke(s.attributes, *s.samples);
            }
            catch (CSmpEncode::EException e)
            {
                // The failure becomes part of the text and the loop goes on, so one failing stroke
                // does not hide the others.
                out << "stroke " << s.attributes.id << " fails to encode with " << int(e) << "\n";
            }
        encoder.EncodeEnd(&file);
    }
    Util::SDetails d;
    Util::GetDetails(&progress, &d);
    out << "consumed " << d.consumedBytes << ", produced " << d.producedBytes << ", density " << d.minDensity << ".." << d.maxDensity
        << "\norders";
    for (unsigned i = 0; i < d.fltOrderCnt; ++i)
        out << " " << d.fltOrder[i];
    out << "\nwidths";
    for (unsigned i = 0; i < d.bitWidthCnt; ++i)
        out << " " << d.bitWidth[i];
    const std::vector<uint8_t> bytes = Bytes(file);
    out << "\nencoded again, " << bytes.size() << " bytes:";
    // Starts a new row at every 32nd byte: 70 bytes give rows of 32, 32 and 6.
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        out << (i % 32 ? "" : "\n") << hex;
    }
    out << "\n";
    return out.str();
}

}  // namespace FixtureTests

TEST(TQ1Fixtures, DecodeAndEncodeAgainGiveTheCommittedResults)
{
    using namespace FixtureTests;
    unsigned fixtures = 0;
    for (const char* corpus : kCorpora)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(fs::path(KORVALO_FUZZ_CORPUS) / corpus))
            files.push_back(entry.path());
        // A directory is listed in no fixed order; sorting makes the order of the reports
        // repeatable.
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files)
        {
            SCOPED_TRACE(path.string());
            const std::string bytes = TestSupport::ReadFile(path.string());
            RUzuStreamMemory file;
            file.AssignCopy(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

            CAttributes attributes;
            SCodec codec;
            std::vector<SStroke> strokes;
            std::string got = Decode(file, EWay::kInTurn, &attributes, &codec, &strokes);
            for (EWay way : {EWay::kOnThreads, EWay::kCopied})
            {
                CAttributes again;
                SCodec unused;
                std::vector<SStroke> others;
                EXPECT_EQ(Decode(file, way, &again, &unused, &others), got)
                    << (way == EWay::kOnThreads ? "strokes decoded on threads" : "strokes read from a store that only copies");
            }
            // all_of holds for an empty list, so the strokes alone cannot tell a failed opening.
            // The format has to, as Decode sets the codec only once DecodeBegin has returned.
            const bool decoded = codec.format != 0 && std::all_of(strokes.begin(), strokes.end(), [](const SStroke& s) { return s.thrown < 0; });
            if (decoded)
                got += Encode(codec, attributes, strokes);

            // The corpus name in front keeps files of the same name in two corpora apart: sample a
            // of tq1_decoder is compared with tq1_decoder.a.txt.
            const fs::path result = fs::path(KORVALO_CODEC_RESULTS) / (std::string(corpus) + "." + path.filename().string() + ".txt");
            ++fixtures;
            TestSupport::CompareWithGolden(result.string(), got);
        }
    }
    // Without this, empty corpus directories would let the test pass with nothing compared.
    EXPECT_GT(fixtures, 0u);
}
