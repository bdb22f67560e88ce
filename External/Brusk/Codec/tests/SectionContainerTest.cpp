/*
 * Exercises the container under the sections: the writer that pads a section and fills in its
 * size, the iterator that walks from header to header, the lookups built on it and the reader that
 * counts the bytes left in a body. Streams are built by hand, many with wrong sizes, versions or
 * tags, and the tests check where the walk goes next. Since a walk depends on the sizes in the
 * file, many cases place a known section behind the odd one and see whether it is reached.
 */
#include "External/Brusk/Codec/Section.h"
#include "External/Brusk/Codec/tests/SectionFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using namespace SectionFixture;

namespace SectionContainerTests
{
// A stream of the first section followed by sections "aaa", "bbb", "ccc" (generation 3, align 4).
Bytes ThreeSections()
{
    Bytes bytes = FirstSection(kFormat_3);
    // The three bytes are padded to 4 and the size counts the padding, so the iterator reports 4
    // for this section.
    AddSection(bytes, kFormat_3, MakeTag("aaa"), 1, {1, 2, 3}, 4);
    AddSection(bytes, kFormat_3, MakeTag("bbb"), 7, {4}, 4);
    AddSection(bytes, kFormat_3, MakeTag("ccc"), 3, {5, 6, 7, 8}, 4);
    return bytes;
}

// A generation-1 map section of version v: the fixed part, then `strokes`
// entries of 12 bytes, with a size field that declares `declaredExtra` bytes more.
Bytes OldMap(unsigned version, unsigned strokes, uint32_t declaredExtra)
{
    Bytes bytes = FirstSection(kFormat_1, 0, 0, 3);
    // The fixed part is 783 bytes and the three-byte stroke count, 786 in all. The entries follow
    // directly.
    Bytes body(783, 0);
    Put(body, strokes, 3);
    body.resize(body.size() + 12 * strokes, 0x11);
    // Brings the end to a multiple of 3 as a real writer would. With 10 strokes it is 9 + 9 + 786
    // + 120 = 924 already, so nothing is added.
    while ((bytes.size() + 9 + body.size()) % 3)
        body.push_back(0);
    // The header is written separately from the body so that its size can claim more bytes than
    // follow.
    PutHeader(bytes, kFormat_1, kTagMap, version, uint32_t(body.size() + declaredExtra));
    bytes.insert(bytes.end(), body.begin(), body.end());
    AddSection(bytes, kFormat_1, MakeTag("nxt"), 1, {9, 9, 9}, 3);
    return bytes;
}
}  // namespace SectionContainerTests

TEST(SectionContainer, FirstSectionBytes)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        Bytes expected;
    };
    // Generations 3 and 4 use four-byte tags and versions and a body with metric id and minor.
    // Generations 1 and 2 share a three-byte tag and a two-byte version with an empty body, so
    // just the version, 8 or 11, tells them apart.
    const SCase kCases[] = {
        {"generation 3, SHARC, minor 12", Codec(kFormat_3, 12),
         {0x54, 0x53, 0x4D, 0x50, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x0C}},
        {"generation 4, SHARC, minor 4", Codec(kFormat_4, 4),
         {0x54, 0x53, 0x4D, 0x50, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x04}},
        {"generation 1", Codec(kFormat_1), {0x54, 0x51, 0x53, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00}},
        {"generation 2", Codec(kFormat_2), {0x54, 0x51, 0x53, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CAttributes attributes;
        RUzuStreamMemory stream;
        const SMetric& metric = GetEncodeMetric(c.codec);
        CSectionTSMP(attributes).Write(c.codec, metric, &stream);
        EXPECT_EQ(Content(stream), c.expected);
        CAttributes read;
        EXPECT_EQ(CSectionTSMP(&read).Read(c.codec, metric, stream), kSection_Ok);
    }
}

TEST(SectionContainer, FirstSectionReadResults)
{
    struct SCase
    {
        const char* name;
        Bytes bytes;
        SCodec codec;
        int result;
    };
    // Version, metric and minor are right and all 8 announced bytes are present, which leaves the
    // size as the one thing to refuse.
    Bytes wrongSize;
    PutHeader(wrongSize, kFormat_3, kTagTSMP, 30, 8);
    PutAll(wrongSize, {0, 2, 0, 12, 0, 0, 0, 0});
    // A wrong metric has no result of its own and is reported as a wrong version.
    const SCase kCases[] = {
        {"other tag", Bytes{'T', 'X', 'M', 'P', 0, 0, 0, 30, 0, 0, 0, 4, 0, 2, 0, 0}, Codec(kFormat_3), kSection_Absent},
        {"other version", FirstSection(kFormat_4), Codec(kFormat_3), kSection_WrongVersion},
        {"other metric", FirstSection(kFormat_3, 1), Codec(kFormat_3), kSection_WrongVersion},
        {"other size", wrongSize, Codec(kFormat_3), kSection_WrongSize},
        {"generation 2 as generation 1", FirstSection(kFormat_2, 0, 0, 3), Codec(kFormat_1), kSection_WrongVersion},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory stream;
        Load(stream, c.bytes);
        CAttributes attributes;
        EXPECT_EQ(CSectionTSMP(&attributes).Read(c.codec, GetEncodeMetric(c.codec), stream), c.result);
    }
}

TEST(SectionContainer, PaddingAndBackPatchedSize)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned bodyBytes;
        Bytes expected;
    };
    const SCase kCases[] = {
        // Header 12 bytes at 0: a 6-byte body ends 2 past a word boundary.
        {"align 4", Codec(kFormat_3), 6, {0, 0x61, 0x62, 0x63, 0, 0, 0, 1, 0, 0, 0, 8, 7, 7, 7, 7, 7, 7, 0, 0}},
        // Header 9 bytes at 0: a 4-byte body ends 1 past a word boundary.
        {"align 3", Codec(kFormat_2), 4, {0x61, 0x62, 0x63, 0, 1, 0, 0, 0, 6, 7, 7, 7, 7, 0, 0}},
        {"already aligned", Codec(kFormat_3), 4, {0, 0x61, 0x62, 0x63, 0, 0, 0, 1, 0, 0, 0, 4, 7, 7, 7, 7}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory stream;
        {
            // The size is not known until the body is complete, so the writer pads and fills it in
            // when it is destroyed. The inner scope makes that happen before the bytes are
            // compared.
            CScopedSectionWriter writer(c.codec, GetEncodeMetric(c.codec), SSectionHeader(MakeTag("abc"), 1), stream);
            stream.PutZeros(0);
            for (unsigned i = 0; i < c.bodyBytes; ++i)
                stream.PutU8(7);
        }
        EXPECT_EQ(Content(stream), c.expected);
        // After going back to fill in the size, the writer must return to the end, or the next
        // section would overwrite this one.
        EXPECT_EQ(stream.Tell(), c.expected.size());
    }
}

TEST(SectionContainer, WriterClosesTheSectionWhenTheBodyThrows)
{
    RUzuStreamMemory stream;
    const SCodec codec = Codec(kFormat_3);
    try
    {
        // Unwinding destroys the writer before the handler runs, so the section is already closed
        // when the bytes are looked at.
        CScopedSectionWriter writer(codec, GetEncodeMetric(codec), SSectionHeader(MakeTag("abc"), 1), stream);
        stream.PutU8(1);
        throw std::runtime_error("stroke failed");
    }
    catch (const std::runtime_error&)
    {
    }
    const Bytes bytes = Content(stream);
    // Header 12, body 1 and padding 3.
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[11], 4);  // body and padding
}

TEST(SectionContainer, IteratorWalksAndStops)
{
    RUzuStreamMemory stream;
    Load(stream, SectionContainerTests::ThreeSections());
    {
        CSectionIterator it(kFormat_3, stream);
        EXPECT_EQ(it.GetTag(), kTagTSMP);
        ASSERT_TRUE(it.Next());
        EXPECT_EQ(it.GetTag(), MakeTag("aaa"));
        EXPECT_EQ(it.GetSize(), 4u);
        ASSERT_TRUE(it.Seek(MakeTag("ccc")));
        EXPECT_TRUE(it.IsAtEnd());
        // A failed step at the end must change nothing: the position and the current section stay,
        // so the caller can still use the last one.
        const uint64_t position = stream.Tell();
        EXPECT_FALSE(it.Next());
        EXPECT_EQ(stream.Tell(), position);
        EXPECT_EQ(it.GetTag(), MakeTag("ccc"));
    }
    {
        // Lookups start with Next, so the first section is never found.
        CSectionIterator it(kFormat_3, stream);
        EXPECT_FALSE(it.Seek(kTagTSMP));
        CSectionIterator it2(kFormat_3, stream);
        EXPECT_EQ(CSectionBase::Seek(it2, kSecTavloSmp_f3), kSection_Absent);
    }
}

TEST(SectionContainer, LookupResults)
{
    RUzuStreamMemory stream;
    Load(stream, SectionContainerTests::ThreeSections());
    const uint32_t bbb = MakeTag("bbb");
    struct SCase
    {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, which lets lookups with
        // different parameters share one table.
        int (*lookup)(CSectionIterator&, uint32_t*);
        // 0 is a hit, 2 a wrong version, 3 an absent tag and 4 a wrong size.
        int result;
        uint32_t version;  // stored by the range lookup; 99 when untouched
    };
    // The version is stored on a full hit alone. With size 8 the tag and version 7 match, but the
    // section has 4 bytes with its padding, so the result is 4 and the 99 stays.
    const SCase kCases[] = {
        {"range hit, any size never gives 4",
         [](CSectionIterator& it, uint32_t* v) { return CSectionBase::SeekVersionRange(it, MakeTag("bbb"), 5, 9, 0xFFFFFFFF, v); }, 0, 7},
        {"range hit with the right size",
         [](CSectionIterator& it, uint32_t* v) { return CSectionBase::SeekVersionRange(it, MakeTag("bbb"), 7, 7, 4, v); }, 0, 7},
        {"range hit with another size",
         [](CSectionIterator& it, uint32_t* v) { return CSectionBase::SeekVersionRange(it, MakeTag("bbb"), 7, 7, 8, v); }, 4, 99},
        {"version below the range",
         [](CSectionIterator& it, uint32_t* v) { return CSectionBase::SeekVersionRange(it, MakeTag("bbb"), 8, 9, 0xFFFFFFFF, v); }, 2, 99},
        {"absent tag", [](CSectionIterator& it, uint32_t* v) { return CSectionBase::SeekVersionRange(it, MakeTag("zzz"), 0, 99, 0xFFFFFFFF, v); }, 3, 99},
        {"exact version", [](CSectionIterator& it, uint32_t*) { return CSectionBase::SeekVersion(it, MakeTag("ccc"), 3); }, 0, 99},
        {"other version", [](CSectionIterator& it, uint32_t*) { return CSectionBase::SeekVersion(it, MakeTag("ccc"), 4); }, 2, 99},
        {"header with size", [](CSectionIterator& it, uint32_t*) { return CSectionBase::Seek(it, SSectionHeader(MakeTag("aaa"), 1, 4)); }, 0, 99},
        {"header with other size", [](CSectionIterator& it, uint32_t*) { return CSectionBase::Seek(it, SSectionHeader(MakeTag("aaa"), 1, 5)); }, 4, 99},
        {"header with other version", [](CSectionIterator& it, uint32_t*) { return CSectionBase::Seek(it, SSectionHeader(MakeTag("aaa"), 2)); }, 2, 99},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // A lookup goes forward from where the iterator stands, so each case needs a new one.
        CSectionIterator it(kFormat_3, stream);
        uint32_t version = 99;
        EXPECT_EQ(c.lookup(it, &version), c.result);
        EXPECT_EQ(version, c.version);
    }
    (void)bbb;
}

TEST(SectionContainer, ReaderBytesLeftAndExtensionVersion)
{
    Bytes bytes = FirstSection(kFormat_3);
    AddSection(bytes, kFormat_3, MakeTag("ext"), 1, {0, 0, 0, 9, 0, 0, 0, 1}, 4);
    RUzuStreamMemory stream;
    Load(stream, bytes);
    CSectionIterator it(kFormat_3, stream);
    ASSERT_TRUE(it.Next());
    // The reader is made while the stream stands at the body start. The end of the body follows
    // from that position and the size, so moving the stream first would shift it.
    CScopedSectionReader reader(GetEncodeMetric(Codec(kFormat_3)), stream, it.GetSize());
    EXPECT_EQ(reader.BytesLeft(), 8u);
    EXPECT_EQ(reader.ReadExtensionVersion(), 9u);
    EXPECT_EQ(reader.BytesLeft(), 4u);
    const uint64_t position = stream.Tell();
    EXPECT_EQ(reader.ReadExtensionVersion(), 0u);  // exactly 4 left: nothing read
    EXPECT_EQ(stream.Tell(), position);
    // The count is taken from the stream position at each call. Outside the body, on either side,
    // it must be 0 and not a wrapped difference.
    stream.Seek(0);
    EXPECT_EQ(reader.BytesLeft(), 0u);  // before the body
    stream.Seek(bytes.size() + 10);
    EXPECT_EQ(reader.BytesLeft(), 0u);  // past it
}

TEST(SectionContainer, OldMapSizeIsCorrected)
{
    struct SCase
    {
        const char* name;
        EFormat format;
        unsigned version;
        unsigned strokes;
        uint32_t declaredExtra;
        bool reachesNext;
    };
    // With 10 strokes the map really has 786 + 120 = 906 bytes and version 8 declares 936, which
    // the iterator brings back to 906. For version 9 the 936 is kept; the walk then aims at 18 +
    // 936 = 954 in a stream of 936 bytes and stops.
    const SCase kCases[] = {
        {"generation 1 version 8 declares 3 bytes per stroke too many", kFormat_1, 8, 10, 30, true},
        {"version 9 is taken as it says", kFormat_1, 9, 10, 0, true},
        {"version 9 with a faulty size is not corrected", kFormat_1, 9, 10, 30, false},
        {"no strokes, nothing to correct", kFormat_1, 8, 0, 0, true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = SectionContainerTests::OldMap(c.version, c.strokes, c.declaredExtra);
        RUzuStreamMemory stream;
        Load(stream, bytes);
        CSectionIterator it(c.format, stream);
        ASSERT_TRUE(it.Next());
        ASSERT_EQ(it.GetTag(), kTagMap);
        // The correction has to read the stroke count from deep inside the body, so the iterator
        // must put the stream back to the body start afterwards.
        EXPECT_EQ(stream.Tell(), it.GetBodyStart());
        EXPECT_EQ(it.GetSize(), 786u + 12 * c.strokes + (c.version == 8 ? 0 : c.declaredExtra));
        ASSERT_EQ(it.Next(), c.reachesNext);
        if (c.reachesNext)
        {
            EXPECT_EQ(it.GetTag(), MakeTag("nxt"));
        }
    }
}

TEST(SectionContainer, OldMapCorrectionNeedsRoomForIt)
{
    // A version-8 map whose size is too small for the stroke count it holds
    // is left as its size says rather than being wrapped around.
    Bytes bytes = FirstSection(kFormat_1, 0, 0, 3);
    Bytes body(783, 0);
    // The correction would take off 3 * 0xFFFFFF = 50331645 bytes from a size of 786, which an
    // unsigned size cannot hold.
    Put(body, 0xFFFFFF, 3);
    PutHeader(bytes, kFormat_1, kTagMap, 8, uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    AddSection(bytes, kFormat_1, MakeTag("nxt"), 1, {1, 2, 3}, 3);
    RUzuStreamMemory stream;
    Load(stream, bytes);
    CSectionIterator it(kFormat_1, stream);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetSize(), 786u);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetTag(), MakeTag("nxt"));
}

TEST(SectionContainer, SizesFromTheFileNeverLeadOutside)
{
    struct SCase
    {
        const char* name;
        uint32_t size;
    };
    // The body starts at 28. In 32 bits, 28 + 0xFFFFFFF0 would wrap to 12, back inside the stream,
    // and the walk could go round without end. The sum therefore has to be made in a wider type.
    const SCase kCases[] = {
        {"past the end", 1000},
        {"all ones", 0xFFFFFFFF},
        {"just past 4 GiB from the body start", 0xFFFFFFF0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = FirstSection(kFormat_3);
        PutHeader(bytes, kFormat_3, MakeTag("big"), 1, c.size);
        PutAll(bytes, {1, 2, 3, 4});
        RUzuStreamMemory stream;
        Load(stream, bytes);
        CSectionIterator it(kFormat_3, stream);
        ASSERT_TRUE(it.Next());
        // The section itself is still found; its size just makes it the last one.
        EXPECT_TRUE(it.IsAtEnd());
        EXPECT_FALSE(it.Next());
        CSectionIterator again(kFormat_3, stream);
        EXPECT_FALSE(again.Seek(MakeTag("zzz")));
    }
    // A section of size 0 still moves on by its header.
    Bytes bytes = FirstSection(kFormat_3);
    // The header alone moves the walk from 16 to 28, where the next section starts. Moving by the
    // size alone would stay in place.
    PutHeader(bytes, kFormat_3, MakeTag("nul"), 1, 0);
    AddSection(bytes, kFormat_3, MakeTag("end"), 1, {1}, 4);
    RUzuStreamMemory stream;
    Load(stream, bytes);
    CSectionIterator it(kFormat_3, stream);
    EXPECT_TRUE(it.Seek(MakeTag("end")));

    // An unknown generation has nothing to walk.
    CSectionIterator none(kFormat_None, stream);
    EXPECT_FALSE(none.Next());
}

TEST(SectionContainer, TranslateFormatAndMetaGenerations)
{
    // Pairs of first-section version and generation. 12, 0 and 35 belong to none and give 0, so
    // nearby versions are not rounded to a known one.
    const unsigned kVersions[][2] = {{8, 1}, {11, 2}, {30, 3}, {40, 4}, {12, 0}, {0, 0}, {35, 0}};
    for (const auto& v : kVersions)
        EXPECT_EQ(unsigned(TranslateFormat(v[0])), v[1]) << v[0];
    // Metadata decoding begins with generation 3.
    EXPECT_FALSE(IsDecodeMetaDataEnabled(Codec(kFormat_2)));
    EXPECT_TRUE(IsDecodeMetaDataEnabled(Codec(kFormat_3)));
    EXPECT_TRUE(IsDecodeMetaDataEnabled(Codec(kFormat_4)));
}
