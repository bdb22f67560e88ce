/*
 * Runs the format detection over small in-memory streams. PeekFormat names the generation from the
 * header at the current position, while ProbeFormat and ProbeCodec go on to a full SCodec. The
 * tests also check that a probe leaves the stream position as it found it.
 */
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/tests/SectionFixture.h"

#include <gtest/gtest.h>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using namespace SectionFixture;

TEST(Probe, RecognisesEveryGeneration)
{
    struct SCase
    {
        const char* name;
        Bytes bytes;
        EFormat peek;
        bool ok;
        SCodec codec;
    };
    // The map version settles the sub-format: 12 gives kSubFormat_Normal and 13 gives
    // kSubFormat_1, with minor 12 in both. Without a map a generation 3 stream can be peeked but
    // not probed.
    auto withMap = [](unsigned mapVersion) {
        Bytes bytes = FirstSection(kFormat_3, 1, 12);
        AddSection(bytes, kFormat_3, kTagCommon, 10, Bytes(8, 0), 4);
        AddSection(bytes, kFormat_3, kTagMap, mapVersion, Bytes(8, 0), 4);
        return bytes;
    };
    Bytes tsmp35;
    PutHeader(tsmp35, kFormat_3, kTagTSMP, 35, 4);
    PutAll(tsmp35, {0, 2, 0, 0});
    Bytes tqs9;
    PutHeader(tqs9, kFormat_1, kTagTQS, 9, 0);
    const SCase kCases[] = {
        {"generation 1", FirstSection(kFormat_1, 0, 0, 3), kFormat_1, true, {kFormat_1, kSubFormat_Normal, kMetric_Freescale, 0}},
        {"generation 2", FirstSection(kFormat_2, 0, 0, 3), kFormat_2, true, {kFormat_2, kSubFormat_Normal, kMetric_Freescale, 0}},
        {"generation 3, map 12", withMap(12), kFormat_3, true, {kFormat_3, kSubFormat_Normal, kMetric_Freescale, 12}},
        {"generation 3, map 13", withMap(13), kFormat_3, true, {kFormat_3, kSubFormat_1, kMetric_Freescale, 12}},
        {"generation 3 without map", FirstSection(kFormat_3, 2, 12), kFormat_3, false, {}},
        {"generation 4", FirstSection(kFormat_4, 2, 5), kFormat_4, true, {kFormat_4, kSubFormat_Normal, kMetric_Sharc, 5}},
        {"TSMP version 35", tsmp35, kFormat_None, false, {}},
        {"TQS version 9", tqs9, kFormat_None, false, {}},
        {"too short", Bytes{'T', 'S'}, kFormat_None, false, {}},
        {"empty", Bytes{}, kFormat_None, false, {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory stream;
        Load(stream, c.bytes);
        EXPECT_EQ(PeekFormat(stream), c.peek);
        EXPECT_EQ(stream.Tell(), 0u);
        SCodec codec;
        // No case expects 77, so a successful probe that leaves minor unwritten fails the
        // comparison.
        codec.minor = 77;
        EXPECT_EQ(ProbeFormat(stream, &codec), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(codec, c.codec);
        }
        EXPECT_EQ(ProbeCodec(stream), c.codec);
        EXPECT_EQ(stream.Tell(), 0u);
    }
}

TEST(Probe, RestoresThePositionFromTheMiddle)
{
    Bytes bytes = FirstSection(kFormat_4, 2, 5);
    AddSection(bytes, kFormat_4, kTagCommon, 11, Bytes(200, 1), 4);
    RUzuStreamMemory stream;
    Load(stream, bytes);
    // The first section takes 16 bytes and the next header 12, so 101 lies inside the 200 bytes of
    // value 1. Reading a 1 there shows that reading really resumes at that place.
    stream.Seek(101);
    EXPECT_EQ(ProbeCodec(stream).format, kFormat_4);
    EXPECT_EQ(stream.Tell(), 101u);
    EXPECT_EQ(stream.GetU8(), 1u);
    // Peeking looks at the current position, not the start.
    EXPECT_EQ(PeekFormat(stream), kFormat_None);
    EXPECT_EQ(stream.Tell(), 102u);

    // The stream stands at 102, yet a new iterator begins at the first section. IsMatch needs tag
    // and version to agree.
    CSectionIterator it(kFormat_4, stream);
    EXPECT_TRUE(IsMatch(it, kTagTSMP, 40));
    EXPECT_FALSE(IsMatch(it, kTagTSMP, 30));
}
