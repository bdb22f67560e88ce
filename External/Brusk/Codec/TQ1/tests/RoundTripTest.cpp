#include "External/Brusk/Codec/TQ1/tests/CodecFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace CodecFixture;
using namespace Pellix::TavloSmp;

namespace RoundTripTests
{
struct SMetricRow
{
    const char* name;
    SCodec codec;
};

struct SSignalRow
{
    const char* name;
    ESignal signal;
    int frames;
    int loopFrame;  // where a looped source's loop begins
};

struct SDecoded
{
    CAttributes attributes;
    SStrokeAttributes stroke;
    std::unique_ptr<CSmpStreamBridgeDecode> samples = std::make_unique<CSmpStreamBridgeDecode>();
};

void DecodeOne(const RUzuStream& file, unsigned id, SDecoded* out)
{
    CDecode decoder(SDecodeAttributes{});
    decoder.DecodeBegin(file, &out->attributes);
    decoder.DecodeStroke(id, file, &out->stroke, out->samples.get());
    decoder.DecodeEnd(file, &out->attributes);
}

// The first file as a second encoding of its decoded stroke must write it.
// A decoded stroke is 14 bits deep; where the first encoding lowered the
// depth (a negative encode shift) the second one keeps the decoded values
// as they are, so the same gain is stored with a mantissa 2^-shift larger
// and a gain shift that much smaller, and the level float beside it is the
// level that gain reads as. Every other byte is the same.
std::vector<uint8_t> AsEncodedAgain(const SCodec& codec, const RUzuStreamMemory& file, int encodeShift)
{
    std::vector<uint8_t> bytes = Bytes(file);
    CSectionIterator it(codec.format, file);
    if (encodeShift >= 0 || !it.Seek(kTagStroke))
        return bytes;
    const size_t at = size_t(it.GetBodyStart()) + 9;
    if (at + 4 > bytes.size())
        return bytes;
    const uint32_t mantissa = uint32_t(bytes[at]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at + 2];
    const uint32_t scaled = mantissa << -encodeShift;
    bytes[at] = uint8_t(scaled >> 16);
    bytes[at + 1] = uint8_t(scaled >> 8);
    bytes[at + 2] = uint8_t(scaled);
    bytes[at + 3] = uint8_t(bytes[at + 3] + encodeShift);
    const bool attack = codec.format == kFormat_4 || codec.subFormat == kSubFormat_1;
    const size_t levelAt = size_t(it.GetBodyStart()) + 51 + (attack ? 5 : 0) + 1;
    const float level = CSectionStroke::GainToLevel(int(scaled), bytes[at + 3]);
    uint32_t bits = 0;
    std::memcpy(&bits, &level, 4);
    for (int i = 0; i < 4 && levelAt + 4 <= bytes.size(); ++i)
        bytes[levelAt + size_t(i)] = uint8_t(bits >> (24 - 8 * i));
    return bytes;
}

int Shifted(int32_t v, int shift) { return shift >= 0 ? int(uint32_t(v) << shift) : v >> -shift; }
}  // namespace RoundTripTests

// Every metric, both channel counts, looped and one-shot, over signals of
// every kind: the encoded stream passes the checker, decodes to the source
// (at the encoder's depth, the loop played on past the end, a one-shot's
// padding silent), and encoding the decoded stroke again gives the same file.
TEST(TQ1RoundTrip, LosslessAndStableOverMetricsChannelsLoopsAndSignals)
{
    using namespace RoundTripTests;
    const SMetricRow kMetrics[] = {
        {"sharc", CodecOf(kFormat_3, kMetric_Sharc)},
        {"sharc planar", CodecOf(kFormat_4, kMetric_Sharc)},
        {"freescale", CodecOf(kFormat_3, kMetric_Freescale)},
        {"void", CodecOf(kFormat_3, kMetric_Void)},
    };
    const SSignalRow kSignals[] = {
        {"silence", ESignal::Silence, 2000, 700},
        {"full-scale square", ESignal::Square, 3000, 1000},
        {"sine sweep", ESignal::Sweep, 6000, 2500},
        {"white noise", ESignal::Noise, 2500, 900},
        {"one-sample stroke", ESignal::OneSample, 1, 0},
        {"odd length sweep", ESignal::Sweep, 1001, 333},
    };
    const int id = 3;
    for (const auto& metric : kMetrics)
        for (int channels = 1; channels <= 2; ++channels)
            for (bool loop : {false, true})
                for (const auto& signal : kSignals)
                {
                    SCOPED_TRACE(std::string(metric.name) + (channels == 2 ? " stereo " : " mono ") + (loop ? "looped " : "one-shot ") +
                                 signal.name);
                    std::vector<int32_t> values = Make(signal.signal, signal.frames, channels);
                    for (auto& v : values)
                        v >>= 2;
                    const int end = signal.frames * channels;
                    const int loopBegin = loop ? signal.loopFrame * channels : end;
                    auto source = Source(values, channels, 14, 0, loopBegin, end);
                    CAttributes attributes;
                    Describe(attributes, {id});
                    attributes.GetCommon().SetTranscodeInfo({1, 1});
                    SEncodeAttributes params;
                    params.tgtBitDepth = SMetric::kNomTgtBitDepth;
                    SEncoded first;
                    ASSERT_NO_THROW(EncodeOne(metric.codec, params, attributes, StrokeOf(id, loop), *source, &first));

                    const SCheck check = CheckStroke(metric.codec, first.file, id, channels);
                    EXPECT_EQ(check.fault, "");

                    SDecoded decoded;
                    ASSERT_NO_THROW(DecodeOne(first.file, id, &decoded));
                    const CSmpStream& out = *decoded.samples;
                    ASSERT_EQ(out.GetChannelCnt(), channels);
                    EXPECT_EQ(decoded.stroke.loop, loop);
                    ASSERT_GE(out.GetLength(), unsigned(end));
                    const int shift = first.aux.encodeShift;
                    bool same = true;
                    for (unsigned p = 0; p < out.GetLength() && same; ++p)
                    {
                        int expected = 0;
                        if (int(p) < end)
                            expected = Shifted(values[p], shift);
                        else if (loop)
                            expected = Shifted(values[size_t(loopBegin + (int(p) - loopBegin) % (end - loopBegin))], shift);
                        int32_t got = 0;
                        out.ReadAt(&got, 1, p);
                        same = got == expected;
                        if (!same)
                            ADD_FAILURE() << "sample " << p << " is " << got << ", expected " << expected;
                    }
                    if (loop)
                    {
                        EXPECT_GE(out.GetLoopBegin(), loopBegin);
                        EXPECT_EQ((out.GetLoopEnd() - out.GetLoopBegin()) % (end - loopBegin), 0);
                        EXPECT_GT(out.GetLoopEnd(), out.GetLoopBegin());
                    }
                    else
                        EXPECT_GE(out.GetLoopEnd(), end);

                    // Encoded again as decoded, level included: the stored gain survives.
                    SEncoded second;
                    ASSERT_NO_THROW(EncodeOne(metric.codec, params, decoded.attributes, decoded.stroke, *decoded.samples, &second));
                    EXPECT_EQ(FirstDifference(second.blocks, first.blocks), "");
                    EXPECT_EQ(FirstDifference(Bytes(second.file), AsEncodedAgain(metric.codec, first.file, first.aux.encodeShift)), "");
                }
}
