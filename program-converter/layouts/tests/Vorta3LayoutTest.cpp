/*
 * Pins the bit layout of the vorta3 program archive by building archives from ArchiveConfig and
 * comparing raw payload bits with what GetValue and SetValue report. Two helpers read the payload
 * directly, so an encoding error cannot hide behind a matching decoding error. The expected
 * numbers describe one shared block followed by two layers of 263 bytes each, and several tests
 * rely on that distance. Other tests cover saving and loading, range checks, the numbering of
 * buffers and parameters, and which parameters a buffer holds.
 */
#include "program-converter/layouts/vorta3_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace Vorta3LayoutTests
{
using namespace vorta3;

// Copies count bytes so a mismatch prints as a whole vector. There is no bounds check: first +
// count must not exceed the payload size.
std::vector<uint8_t> bytesAt(const CArchive& archive, size_t first, size_t count)
{
    const std::vector<uint8_t>& payload = archive.GetPayload();
    return std::vector<uint8_t>(payload.begin() + first, payload.begin() + first + count);
}

// The stored bits of a field, most significant bit first, read straight from the payload.
uint64_t storedBits(const CArchive& archive, int position, int width)
{
    const std::vector<uint8_t>& payload = archive.GetPayload();
    uint64_t v = 0;
    for (int bit = position; bit < position + width; ++bit)
        v = (v << 1) | ((payload[size_t(bit / 8)] >> (7 - bit % 8)) & 1);
    return v;
}

TEST(Vorta3Layout, NewArchiveKnownBytes)
{
    const CArchive archive(ArchiveConfig);
    // Stops the test on a wrong size, because the byte reads below would otherwise run past the
    // end of a shorter payload.
    ASSERT_EQ(archive.GetPayload().size(), 548u);
    // The first four bytes are 0x130, or 304, most significant byte first, the same number the
    // expected header below ends with. The fifth byte, 0x11, is the 17 that LengthBytes expects at
    // byte 4.
    EXPECT_EQ(bytesAt(archive, 0, 8), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x30, 0x11, 0x04, 0x28, 0xE0}));
    // Master clock 120 stored as 90 in bits 101..108, transpose 1 stored as 7 before it.
    EXPECT_EQ(bytesAt(archive, 12, 2), (std::vector<uint8_t>{0x3A, 0xD0}));
    // Piano name hash 0 stored as 0x7FFFFFFF from bit 236, in both layers.
    EXPECT_EQ(bytesAt(archive, 29, 5), (std::vector<uint8_t>{0x07, 0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(bytesAt(archive, 29 + 263, 5), (std::vector<uint8_t>{0x07, 0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(archive.GetValue(PianoA, Param_Pno_kNameHash_Private), 0);
    EXPECT_EQ(archive.GetValue(MultiCommon, Param_Com_kMasterClockRate), 120);
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(3, 4));
    const file_header::SBINHeader expected(1, {'t', 'v', '3', 'f'}, 0, 0, 0xFFFFFFFF, 304);
    CArchive copy(ArchiveConfig);
    EXPECT_EQ(copy.GetBINHeader(), expected);
}

TEST(Vorta3Layout, LengthBytes)
{
    const CArchive archive(ArchiveConfig);
    // Each length counts the bytes that follow it, so the blocks chain: 4 + 1 + 17 = 22, then 22 +
    // 1 + 14 = 37, and so on. The last one gives 279 + 1 + 5 = 285, which is 22 + 263, the first
    // length byte of layer B.
    const std::pair<size_t, int> layerA[] = {{4, 17},   {22, 14},  {37, 45},  {83, 53},  {137, 7},
                                             {145, 26}, {172, 26}, {199, 22}, {222, 56}, {279, 5}};
    for (const auto& [byte, length] : layerA)
    {
        SCOPED_TRACE("byte " + std::to_string(byte));
        EXPECT_EQ(archive.GetPayload()[byte], length);
        // The block at byte 4 is shared by both layers and has no second copy; 4 + 263 falls
        // inside the 56-byte block that starts at 222.
        if (byte != 4)
        {
            EXPECT_EQ(archive.GetPayload()[byte + 263], length);
        }
    }
}

TEST(Vorta3Layout, OffsetEncodings)
{
    struct SCase
    {
        const char* name;
        int buffer, param, value;
        bool accepted;
        uint64_t stored;
    };
    // An accepted value is stored as value minus the field's offset: octave shift 6 becomes 6 + 6
    // = 12, or 1100, and master clock 30 becomes 0. For refused values, stored is the default that
    // must survive, such as 90 for clock 120. Octave shift 7 would give 13, which fits in four
    // bits, so the refusal comes from the value range and not the width.
    const SCase cases[] = {
        {"slot enable default 1 stored 0", MultiCommon, Param_Com_kSlotEnable, 1, true, 0},
        {"slot enable 3 stored 2", MultiCommon, Param_Com_kSlotEnable, 3, true, 2},
        {"slot enable 0 refused", MultiCommon, Param_Com_kSlotEnable, 0, false, 0},
        {"slot enable 4 refused", MultiCommon, Param_Com_kSlotEnable, 4, false, 0},
        {"octave shift 6 stored 1100", PianoA, Param_Pno_kOctaveShift, 6, true, 0b1100},
        {"octave shift -6 stored 0000", PianoB, Param_Pno_kOctaveShift, -6, true, 0b0000},
        {"octave shift 7 refused", PianoA, Param_Pno_kOctaveShift, 7, false, 0b0110},
        {"osc mod wheel -60 stored 60", SynthA, Param_Syn_kOscMod_Whl, -60, true, 60},
        {"osc mod wheel 60 stored 180", SynthB, Param_Syn_kOscMod_Whl, 60, true, 180},
        {"osc mod wheel 61 refused", SynthA, Param_Syn_kOscMod_Whl, 61, false, 120},
        {"master clock 30 stored 0", MultiCommon, Param_Com_kMasterClockRate, 30, true, 0},
        {"master clock 241 refused", MultiCommon, Param_Com_kMasterClockRate, 241, false, 90},
        {"delay rate wheel -16383 stored 0", EffectsA, Param_Effects_kDlyRateClkDiv_Whl, -16383, true, 0},
        {"name word -2147483647 stored 0", SynthCommonA, Param_Syn_kName1_Private, -2147483647, true, 0},
        {"name word 2147483647 stored 0xFFFFFFFE", SynthCommonB, Param_Syn_kName8_Private, INT_MAX, true,
         0xFFFFFFFE},
        {"name word -2147483648 stored all ones", SynthCommonA, Param_Syn_kName1_Private, INT_MIN, true,
         0xFFFFFFFF},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh archive for each case keeps an earlier write from changing the default that a
        // refused case expects to find.
        CArchive archive(ArchiveConfig);
        const std::vector<uint8_t> before = archive.GetPayload();
        const SParamInfo& info = archive.GetBuffer(c.buffer).GetParamInfo(c.param);
        EXPECT_EQ(archive.SetValue(c.buffer, c.param, c.value), c.accepted);
        EXPECT_EQ(storedBits(archive, info.position, info.width), c.stored);
        if (c.accepted)
            EXPECT_EQ(archive.GetValue(c.buffer, c.param), c.value);
        else
            EXPECT_EQ(archive.GetPayload(), before);
    }
}

// The process id keeps test processes running at the same time apart. Within one process both file
// tests get the same path, so each removes the file when it finishes.
std::string tempPath()
{
    return (std::filesystem::temp_directory_path() / ("korvalo_vorta3_" + std::to_string(getpid()) + ".tv3f"))
        .string();
}

TEST(Vorta3Layout, SavedProgramLoadsBack)
{
    const std::string path = tempPath();
    CArchive source(ArchiveConfig);
    ASSERT_TRUE(source.SetValue(SynthB, Param_Syn_kSmpNameHash_Private, -123456789));
    ASSERT_TRUE(source.SetValue(MultiCommon, Param_Com_kTransposeValue, -6));
    ASSERT_TRUE(source.SaveFile(path));
    // The file is a 44-byte header followed by the 548 payload bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 548u);
    CArchive loaded(ArchiveConfig);
    ASSERT_EQ(loaded.LoadFile(path), 0);
    EXPECT_EQ(loaded.GetPayload(), source.GetPayload());
    EXPECT_EQ(loaded.GetValue(SynthB, Param_Syn_kSmpNameHash_Private), -123456789);
    EXPECT_EQ(loaded.GetValue(MultiCommon, Param_Com_kTransposeValue), -6);
    std::filesystem::remove(path);
}

TEST(Vorta3Layout, AllOnesNameWordIsWrittenBack)
{
    const std::string path = tempPath();
    CArchive archive(ArchiveConfig);
    const SParamInfo& info = archive.GetBuffer(SynthA).GetParamInfo(Param_Syn_kSmpNameHash_Private);
    ASSERT_EQ(info.width, 32);
    // No value stores all ones, so set the bits through a neighbouring raw layout copy.
    SArchiveConfig raw = ArchiveConfig;
    // The changes come after loadBufferInfo so that they act on the finished entry. With offset 0
    // the stored bits equal the value's own two's complement bits, so writing -1 produces 32 ones.
    // All other fields keep the normal layout, which lets the ordinary archive load the file.
    raw.layout = [&](CArchive& a) {
        loadBufferInfo(a);
        SParamInfo& word = a.GetBuffer(SynthA).GetParamInfo(Param_Syn_kSmpNameHash_Private);
        word.offset = 0;
        word.min = INT_MIN;
    };
    CArchive writer(raw);
    ASSERT_TRUE(writer.SetValue(SynthA, Param_Syn_kSmpNameHash_Private, -1));
    ASSERT_TRUE(writer.SaveFile(path));
    ASSERT_EQ(archive.LoadFile(path), 0);
    EXPECT_EQ(storedBits(archive, info.position, 32), 0xFFFFFFFFu);
    // Decoding adds the offset back modulo 2^32: 0xFFFFFFFF - 2147483647 = 2147483648, which as a
    // signed 32-bit int is INT_MIN.
    EXPECT_EQ(archive.GetValue(SynthA, Param_Syn_kSmpNameHash_Private), INT_MIN);
    // Copied into a fresh program, the word keeps all its bits.
    CArchive copy(ArchiveConfig);
    EXPECT_TRUE(copy.SetValue(SynthA, Param_Syn_kSmpNameHash_Private, INT_MIN));
    EXPECT_EQ(storedBits(copy, info.position, 32), 0xFFFFFFFFu);
    std::filesystem::remove(path);
}

TEST(Vorta3Layout, ReservedTakesOnlyZeroInEveryBuffer)
{
    CArchive archive(ArchiveConfig);
    for (int b = MultiCommon; b <= MixerB; ++b)
    {
        SCOPED_TRACE(EBuffer_toString(b));
        const std::vector<uint8_t> before = archive.GetPayload();
        EXPECT_EQ(archive.GetValue(b, XXX_Reserved), 0);
        EXPECT_FALSE(archive.SetValue(b, XXX_Reserved, 1));
        EXPECT_FALSE(archive.SetValue(b, XXX_Reserved, -1));
        // Writing zero must succeed, so that copying every parameter from one program to another
        // does not fail on the reserved bits.
        EXPECT_TRUE(archive.SetValue(b, XXX_Reserved, 0));
        EXPECT_EQ(archive.GetPayload(), before);
    }
    EXPECT_EQ(archive.GetBuffer(MultiCommon).GetParamInfo(XXX_Reserved).width, 52);
    // At 66 and 69 bits, these reserved fields are wider than a 64-bit integer, so storedBits
    // could not return them whole.
    EXPECT_EQ(archive.GetBuffer(SynthB).GetParamInfo(XXX_Reserved).width, 66);
    EXPECT_EQ(archive.GetBuffer(EffectsA).GetParamInfo(XXX_Reserved).width, 69);
}

TEST(Vorta3Layout, Names)
{
    struct SCase
    {
        const char* name;
        std::string (*function)(int);
        int index;
        const char* expected;
    };
    // Buffers run from 0 to 18 and parameters from 0 to 271. Indexes just outside either end must
    // give the fallback name instead of reading beyond a table.
    const SCase cases[] = {
        {"first buffer", EBuffer_toString, 0, "MultiCommon"},
        {"last buffer", EBuffer_toString, 18, "MixerB"},
        {"buffer past the end", EBuffer_toString, 19, "Unknown_Buffer"},
        {"negative buffer", EBuffer_toString, -1, "Unknown_Buffer"},
        {"first parameter", EParam_toString, 0, "Edt_Syn_kDualOscDetune"},
        {"first Param_ name", EParam_toString, 9, "Param_Com_kAudioRouteProg"},
        {"last parameter", EParam_toString, 271, "XXX_Reserved"},
        {"parameter past the end", EParam_toString, 272, "Unknown_Parameter"},
        {"negative parameter", EParam_toString, -1, "Unknown_Parameter"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.function(c.index), c.expected);
    }
}

TEST(Vorta3Layout, ParameterGroupsInSortedOrder)
{
    struct SCase
    {
        const char* prefix;
        int first, last;
    };
    // The ranges join without gaps, from 0 up to 270, with XXX_Reserved at 271. Inserting or
    // reordering a parameter shifts the later ranges and the indexes used in the Names test.
    const SCase cases[] = {
        {"Edt_Syn_k", 0, 8},         {"Param_Com_k", 9, 22},    {"Param_Effects_k", 23, 91},
        {"Param_Ext_k", 92, 122},    {"Param_Org_k", 123, 132}, {"Param_Pno_k", 133, 150},
        {"Param_Preset_k", 151, 191}, {"Param_Spl_k", 192, 201}, {"Param_Syn_k", 202, 270},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.prefix);
        auto inGroup = [&](int p) { return EParam_toString(p).starts_with(c.prefix); };
        EXPECT_TRUE(inGroup(c.first));
        EXPECT_TRUE(inGroup(c.last));
        // For the first group this asks for index -1, whose fallback name matches no prefix.
        EXPECT_FALSE(inGroup(c.first - 1));
        EXPECT_FALSE(inGroup(c.last + 1));
    }
}

TEST(Vorta3Layout, ParametersPresentOnlyWhereDeclared)
{
    const CArchive archive(ArchiveConfig);
    // Reading a parameter that the buffer does not hold throws an int.
    EXPECT_THROW(archive.GetValue(SynthA, Param_Pno_kLevel), int);
    EXPECT_EQ(archive.GetValue(PianoB, Param_Pno_kLevel), 127);
    // Each buffer has an entry for all 272 parameters, present or not, so a parameter number can
    // index the table directly.
    for (int b = MultiCommon; b <= MixerB; ++b)
        EXPECT_EQ(archive.GetBuffer(b).m_params.size(), 272u) << EBuffer_toString(b);
    auto present = [&](int b) {
        const auto& params = archive.GetBuffer(b).m_params;
        return std::count_if(params.begin(), params.end(), [](const SParamInfo& p) { return p.IsPresent(); });
    };
    EXPECT_EQ(present(MultiCommon), 29);
    EXPECT_EQ(present(SynthA), 59);
}

TEST(Vorta3Layout, LayerBRepeatsLayerA)
{
    const CArchive archive(ArchiveConfig);
    const std::pair<int, int> families[] = {
        {PianoA, PianoB},     {SynthCommonA, SynthCommonB}, {SynthA, SynthB},     {OrganA, OrganB},
        {PresetIA, PresetIB}, {PresetIIA, PresetIIB},       {ExternA, ExternB},   {EffectsA, EffectsB},
        {MixerA, MixerB},     {PresetIA, PresetIIA},        {PresetIB, PresetIIB}};
    for (const auto& [first, second] : families)
    {
        SCOPED_TRACE(EBuffer_toString(first) + " " + EBuffer_toString(second));
        // Layer B buffers are numbered 9 above their layer A partners, which tells the two kinds
        // of pair apart. Layer pairs lie 263 * 8 = 2104 bits apart. PresetI and PresetII of the
        // same layer lie 27 * 8 = 216 bits apart, matching length bytes 172 and 199.
        const int distance = (first == PresetIA || first == PresetIB) && second != first + 9 ? 216 : 2104;
        for (int p = 0; p <= XXX_Reserved; ++p)
        {
            // Taken by value because the position is shifted below; the archive's own entry stays
            // as it is.
            SParamInfo a = archive.GetBuffer(first).GetParamInfo(p);
            const SParamInfo& b = archive.GetBuffer(second).GetParamInfo(p);
            // Absent parameters have no place in the payload, so their entries must match without
            // a shift.
            if (a.IsPresent())
                a.position += distance;
            EXPECT_EQ(a, b) << EParam_toString(p);
        }
    }
}
}  // namespace Vorta3LayoutTests
