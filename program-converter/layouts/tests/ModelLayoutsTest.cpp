/*
 * Checks five of the layouts against literal numbers: payload bytes, header fields, stored bits,
 * defaults, names and counts. In the tests driven by tables, configOf turns a model name into a
 * config, a fresh CArchive is built from it, and its answers are compared with the case.
 * storedBits and changedBitOutside read the payload bytes directly, so a mistake made alike in
 * writing and in reading a value would still show. declaredFields flattens the tables of a layout
 * into one list in payload order, which the last three tests use to check rules across whole
 * layouts.
 */
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/arden6_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/layouts/vorta4_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ModelLayoutsTests
{
// The stored bits of a field, most significant bit first, read straight from
// the payload bytes (bit 0 is the top bit of byte 0).
uint32_t storedBits(const std::vector<uint8_t>& payload, int position, int width)
{
    // Shifting in one bit at a time lets a field start anywhere and cross bytes. The arden5
    // transpose value at position 55, width 4, takes the lowest bit of byte 6 and the top three
    // bits of byte 7; for -6 they are 1 and 010, which gives 0xA. The result holds 32 bits, so
    // wider fields would lose their top bits.
    uint32_t bits = 0;
    for (int i = 0; i < width; ++i)
    {
        const int bit = position + i;
        bits = (bits << 1) | ((payload[size_t(bit / 8)] >> (7 - bit % 8)) & 1u);
    }
    return bits;
}

// The first bit that differs between two payloads outside [position, position + width), or -1.
int changedBitOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int position, int width)
{
    // The loop runs over the length of before, so after must be at least as long. The callers pass
    // two payloads of the same archive.
    for (size_t byte = 0; byte < before.size(); ++byte)
    {
        // The exclusive or leaves a 1 for each bit that differs.
        const uint8_t diff = before[byte] ^ after[byte];
        for (int i = 0; i < 8; ++i)
        {
            // Counted from the top bit of byte 0, the same way as the positions in the records, so
            // it can be compared with the field's limits directly.
            const int bit = int(byte) * 8 + i;
            if ((diff >> (7 - i)) & 1 && (bit < position || bit >= position + width))
                return bit;
        }
    }
    return -1;
}

// A string that matches none of the branches gets the vorta4 config, so a case for another model
// needs a branch of its own here, and model names must be spelt exactly.
const SArchiveConfig& configOf(std::string_view model)
{
    if (model == "arden5")
        return arden5::ArchiveConfig;
    if (model == "dorsa2")
        return dorsa2::ArchiveConfig;
    if (model == "arden6")
        return arden6::ArchiveConfig;
    if (model == "vorta3format2")
        return vorta3format2::ArchiveConfig;
    return vorta4::ArchiveConfig;
}

// Marks a case column as not given. INT_MIN is free for this because positions and widths are not
// negative, and the lowest value the cases write is -2147483647, one above it.
constexpr int kUnchecked = INT_MIN;
}  // namespace ModelLayoutsTests

using namespace ModelLayoutsTests;

// Pins single payload bytes of an untouched archive: the version word in bytes 0 to 3, then the
// length byte in front of each buffer. Each length leads to the next one. In arden5 byte 4 holds
// 12, so the next length is at 4 + 12 + 1 = 17, and byte 179 holds 57, which ends the payload at
// 237 bytes.
TEST(ModelLayouts, FreshArchiveLeadingAndLengthBytes)
{
    struct SCase
    {
        const char* model;
        size_t payloadBytes;
        std::vector<std::pair<size_t, uint8_t>> bytes;  // payload byte, value
    };
    // In vorta4 the bytes after the length byte are field defaults. The clock rate at bit 67,
    // width 8, covers the end of byte 8, 0x2B, and the start of byte 9, 0x42. Together they give
    // 01011010, or 90, which stands for a rate of 120 stored with an offset of -30.
    const SCase cases[] = {
        {"arden5", 237, {{0, 0}, {1, 0}, {2, 0x00}, {3, 0x65}, {4, 12}, {17, 39}, {57, 31}, {89, 31}, {121, 57}, {179, 57}}},
        {"dorsa2",
         185,
         {{0, 0}, {1, 0}, {2, 0x00}, {3, 0x66}, {4, 10}, {15, 5}, {21, 13}, {35, 13}, {49, 21}, {71, 21}, {93, 5},
          {99, 20}, {120, 20}, {141, 21}, {163, 21}}},
        {"arden6",
         185,
         {{0, 0}, {1, 0}, {2, 0x00}, {3, 0x66}, {4, 10}, {15, 5}, {21, 13}, {35, 13}, {49, 21}, {71, 21}, {93, 5},
          {99, 20}, {120, 20}, {141, 21}, {163, 21}}},
        {"vorta3format2",
         548,
         {{0, 0},    {1, 0},    {2, 0x01}, {3, 0x30}, {4, 17},   {22, 15},  {38, 42},  {81, 53},
          {135, 9},  {145, 26}, {172, 26}, {199, 22}, {222, 56}, {279, 5},  {285, 15}, {301, 42},
          {344, 53}, {398, 9},  {408, 26}, {435, 26}, {462, 22}, {485, 56}, {542, 5}}},
        // The first ten bytes: version 3.13, the length of MultiCom, then its
        // first fields at their defaults.
        {"vorta4",
         824,
         {{0, 0x00}, {1, 0x00}, {2, 0x01}, {3, 0x39}, {4, 0x2C}, {5, 0x21}, {6, 0x47}, {7, 0x00}, {8, 0x2B}, {9, 0x42},
          {769, 54}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.model);
        const CArchive archive(configOf(c.model));
        const std::vector<uint8_t>& payload = archive.GetPayload();
        // The bytes are read by index below, so a payload of the wrong size must end the test
        // here.
        ASSERT_EQ(payload.size(), c.payloadBytes);
        for (const auto& [byte, value] : c.bytes)
            EXPECT_EQ(int(payload[byte]), int(value)) << "payload byte " << byte;
    }
}

// Pins what a new archive carries before any file has been read: the header with its tag and the
// version pair. The CRC is expected to be 0 at this point.
TEST(ModelLayouts, VersionAndHeaderOfFreshArchive)
{
    struct SCase
    {
        const char* model;
        const char* tag;
        // In these cases it equals the version pair joined as format times 100 plus revision, for
        // example 3 and 13 give 313.
        unsigned binVersion;
        file_header::SVersion version;
    };
    const SCase cases[] = {
        {"arden5", "ta5p", 101, {1, 1}},      {"dorsa2", "td2p", 102, {1, 2}}, {"arden6", "ta6p", 102, {1, 2}},
        {"vorta3format2", "tv3p", 304, {3, 4}}, {"vorta4", "tv4p", 313, {3, 13}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.model);
        CArchive archive(configOf(c.model));
        const file_header::SBINHeader& header = archive.GetBINHeader();
        // The length is passed because the tag is four characters and no terminator can be counted
        // on.
        EXPECT_EQ(std::string(header.m_formatTag.data(), 4), "VBIN");
        EXPECT_EQ(header.m_formatVersion, 1);
        EXPECT_EQ(std::string(header.m_binTag.data(), 4), c.tag);
        EXPECT_EQ(header.m_bank, 0);
        EXPECT_EQ(header.m_entry, 0);
        EXPECT_EQ(header.m_category, 0xFFFFFFFFu);
        EXPECT_EQ(header.m_binVersion, c.binVersion);
        EXPECT_EQ(header.m_binCRC, 0u);
        EXPECT_EQ(archive.GetVersionHeader(), c.version);
        EXPECT_EQ(archive.GetArchiveConfig().unsignedOnly, 0);
    }
}

// Writes a value (or, with kUnchecked, keeps the fresh default), then checks
// the stored bits, the value read back, and that no bit outside the field moved.
TEST(ModelLayouts, StoredBitsOfSignedOffsetAndWideFields)
{
    // Each case gives both the raw bits and the value read back, because they differ when a field
    // has an offset or is signed.
    struct SCase
    {
        const char* name;
        const char* model;
        int buffer;
        int param;
        int position;  // kUnchecked: take the declared one
        int width;
        int write;     // kUnchecked: the fresh default
        // The field's bits taken as an unsigned number, before any sign or offset is applied.
        uint32_t stored;
        int read;
    };
    // Stored bits are the value plus the offset, or two's complement in signed fields. With an
    // offset of -1 a delay of 7 is stored as 6, and a wheel amount of 60 with an offset of 120 as
    // 180. In signed fields, -60 in 7 bits is 128 - 60 = 68, or 0x44, and -24 in 6 bits is 64 - 24
    // = 40, or 0x28. A hash of 2147483647 with an offset of the same size gives 4294967294, or
    // 0xFFFFFFFE.
    const SCase cases[] = {
        {"transpose default 1", "arden5", arden5::MultiCom, arden5::Edt_Com_kTransposeValue, 55, 4, kUnchecked, 0x1, 1},
        {"transpose -6 two's complement", "arden5", arden5::MultiCom, arden5::Edt_Com_kTransposeValue, 55, 4, -6, 0xA, -6},
        {"piano name hash lowest", "arden5", arden5::PianoA, arden5::Edt_Pno_kNameHash_Private, 490, 32, -2147483647,
         0x80000001u, -2147483647},
        {"piano name hash highest", "arden5", arden5::PianoB, arden5::Edt_Pno_kNameHash_Private, 746, 32, 2147483647,
         0x7FFFFFFFu, 2147483647},
        {"sample position top", "arden5", arden5::SynthA, arden5::Edt_Syn_kSmpPos, kUnchecked, 16, 2599, 2599, 2599},
        {"vibrato delay stored minus one", "dorsa2", dorsa2::SynA, dorsa2::Edt_Syn_kVibDly, 905, 7, kUnchecked, 6, 7},
        {"vibrato delay 30", "dorsa2", dorsa2::SynB, dorsa2::Edt_Syn_kVibDly, kUnchecked, 7, 30, 29, 30},
        {"delay rate 14 bits", "dorsa2", dorsa2::PnoFxA, dorsa2::Edt_Effects_kDlyRate, 468, 14, kUnchecked, 11008, 11008},
        {"eq treble -60", "dorsa2", dorsa2::SynFxB, dorsa2::Edt_Effects_kEqTreble, kUnchecked, 7, -60, 0x44, -60},
        {"effects on by default", "arden6", arden6::MultiCom, arden6::Edt_Com_kFxEnable, 53, 1, kUnchecked, 1, 1},
        {"vibrato delay stored minus one", "arden6", arden6::SynA, arden6::Edt_Syn_kVibDly, 910, 7, kUnchecked, 6, 7},
        {"decay default", "arden6", arden6::SynB, arden6::Edt_Syn_kAmpEnvDecay, kUnchecked, 7, kUnchecked, 127, 127},
        {"clock rate minus 30", "vorta3format2", vorta3format2::MultiCommon, vorta3format2::Param_Com_kMasterClockRate,
         101, 8, kUnchecked, 90, 120},
        {"slot enable minus 1", "vorta3format2", vorta3format2::MultiCommon, vorta3format2::Param_Com_kSlotEnable,
         kUnchecked, 2, kUnchecked, 0, 1},
        {"name hash default", "vorta3format2", vorta3format2::PianoA, vorta3format2::Param_Pno_kNameHash_Private, 228, 32,
         kUnchecked, 0x7FFFFFFFu, 0},
        {"name hash lowest", "vorta3format2", vorta3format2::PianoA, vorta3format2::Param_Pno_kNameHash_Private, 228, 32,
         -2147483647, 0, -2147483647},
        // value + offset wraps past 2^31 and reads back unchanged
        {"name hash highest wraps", "vorta3format2", vorta3format2::PianoB, vorta3format2::Param_Pno_kNameHash_Private,
         kUnchecked, 32, 2147483647, 0xFFFFFFFEu, 2147483647},
        {"sample name word highest wraps", "vorta3format2", vorta3format2::SynthB,
         vorta3format2::Param_Syn_kSmpNameHash_Private, kUnchecked, 32, 2147483647, 0xFFFFFFFEu, 2147483647},
        {"octave shift unsigned with offset", "vorta3format2", vorta3format2::PianoA,
         vorta3format2::Param_Pno_kOctaveShift, kUnchecked, 4, -6, 0, -6},
        {"osc mod plus 60", "vorta3format2", vorta3format2::SynthA, vorta3format2::Param_Syn_kOscMod, kUnchecked, 7, -60,
         0, -60},
        {"osc mod wheel plus 120 low", "vorta3format2", vorta3format2::SynthA, vorta3format2::Param_Syn_kOscMod_Whl,
         kUnchecked, 8, -60, 60, -60},
        {"osc mod wheel plus 120 high", "vorta3format2", vorta3format2::SynthB, vorta3format2::Param_Syn_kOscMod_Whl,
         kUnchecked, 8, 60, 180, 60},
        {"delay rate 14 bits", "vorta3format2", vorta3format2::EffectsA, vorta3format2::Param_Effects_kDlyRateClkDiv,
         kUnchecked, 14, 127, 127, 127},
        {"delay rate morph 15 bits", "vorta3format2", vorta3format2::EffectsA,
         vorta3format2::Param_Effects_kDlyRateClkDiv_Whl, kUnchecked, 15, -127, 0, -127},
        {"delay rate morph 15 bits top", "vorta3format2", vorta3format2::EffectsB,
         vorta3format2::Param_Effects_kDlyRateClkDiv_Pdl, kUnchecked, 15, 127, 254, 127},
        {"level end-of-life morph", "vorta3format2", vorta3format2::OrganA, vorta3format2::Param_Org_kLevel_EOL_AT,
         kUnchecked, 6, -23, 0, -23},
        {"drawbar morph plus 8", "vorta3format2", vorta3format2::PresetIIB, vorta3format2::Param_Preset_kDb1_Whl,
         kUnchecked, 5, 8, 16, 8},
        {"clock rate minus 30", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kMasterClockRate, 67, 8, kUnchecked, 90, 120},
        {"transpose -6", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kTransposeValue, 63, 4, -6, 0xA, -6},
        {"preset name hash lowest", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kOrgPresetNameHash, kUnchecked, 32,
         -2147483647, 0x80000001u, -2147483647},
        {"amp treble -60", "vorta4", vorta4::OrgFx, vorta4::Edt_Effects_kAmpTreble, kUnchecked, 7, -60, 0x44, -60},
        {"delay rate 14 bits", "vorta4", vorta4::SynC_fx, vorta4::Edt_Effects_kDlyRateClkDiv, kUnchecked, 14, kUnchecked,
         11008, 11008},
        {"delay rate morph lowest", "vorta4", vorta4::PnoA_fx, vorta4::Edt_Effects_kDlyRateClkDiv_Whl, kUnchecked, 15,
         -16383, 0, -16383},
        {"delay rate morph highest", "vorta4", vorta4::SynB_fx, vorta4::Edt_Effects_kDlyRateClkDiv_AT, kUnchecked, 15,
         16383, 32766, 16383},
        {"reverb type default", "vorta4", vorta4::PnoB_fx, vorta4::Edt_Effects_kRvbType, kUnchecked, kUnchecked,
         kUnchecked, 6, 6},
        {"organ B zone", "vorta4", vorta4::OrgB_buf, vorta4::Edt_Org_kKbZone, 792, 4, 10, 10, 10},
        {"organ A zone", "vorta4", vorta4::OrgA_buf, vorta4::Edt_Org_kKbZone, 544, 4, 0, 0, 0},
        {"piano B entry", "vorta4", vorta4::PnoB, vorta4::Edt_Pno_kEntry, 1693, 5, 19, 19, 19},
        {"piano A entry", "vorta4", vorta4::PnoA, vorta4::Edt_Pno_kEntry, 1597, 5, 19, 19, 19},
        {"pattern length minus 1", "vorta4", vorta4::SynA, vorta4::Edt_Syn_kArpPtnLen, kUnchecked, 4, kUnchecked, 0x6, 7},
        {"vibrato delay minus 1", "vorta4", vorta4::SynC, vorta4::Edt_Syn_kVibDly, kUnchecked, kUnchecked, kUnchecked, 6,
         7},
        {"layer pan -60", "vorta4", vorta4::SynCom, vorta4::Edt_SynCom_kLayerPanSynA, kUnchecked, 7, -60, 0x44, -60},
        {"pattern word lowest", "vorta4", vorta4::SynB, vorta4::Edt_Syn_kArpPtnDur, kUnchecked, 32, -2147483647,
         0x80000001u, -2147483647},
        {"coarse tune -24", "vorta4", vorta4::SynA_sound, vorta4::Edt_Syn_kOscTuneCoarse, kUnchecked, 6, -24, 0x28, -24},
        {"fine tune -50", "vorta4", vorta4::SynB_sound, vorta4::Edt_Syn_kOscTuneFine, kUnchecked, 7, -50, 0x4E, -50},
        {"osc wave C", "vorta4", vorta4::SynC_sound, vorta4::Edt_Syn_kOscWave, 4906, 7, 5, 5, 5},
        {"osc wave A default", "vorta4", vorta4::SynA_sound, vorta4::Edt_Syn_kOscWave, 4138, 7, kUnchecked, 2, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + ": " + c.name);
        CArchive archive(configOf(c.model));
        // Position and width come from the declared record, so a case can leave them out and still
        // have its stored bits checked.
        const SParamInfo& info = archive.GetBuffer(c.buffer).GetParamInfo(c.param);
        ASSERT_TRUE(info.IsPresent());
        if (c.position != kUnchecked)
        {
            EXPECT_EQ(info.position, c.position);
        }
        if (c.width != kUnchecked)
        {
            EXPECT_EQ(info.width, c.width);
        }
        // A copy is needed, since the archive's own payload changes with the write below.
        const std::vector<uint8_t> before = archive.GetPayload();
        if (c.write != kUnchecked)
        {
            ASSERT_TRUE(archive.SetValue(c.buffer, c.param, c.write));
        }
        // Read from the raw payload, so this shows the stored form apart from what GetValue makes
        // of it.
        EXPECT_EQ(storedBits(archive.GetPayload(), info.position, info.width), c.stored);
        EXPECT_EQ(archive.GetValue(c.buffer, c.param), c.read);
        // Shows that the neighbouring fields, which may share a byte with this one, were left
        // alone. When nothing was written the two payloads are the same and the result is -1.
        EXPECT_EQ(changedBitOutside(before, archive.GetPayload(), info.position, info.width), -1);
    }
}

// The declared range decides, not the number of bits. A transpose value of 7 would fit 4 signed
// bits, which hold -8 to 7, but the range ends at 6. The vorta3format2 delay rate has 14 bits and
// still refuses 128. The fillers refuse 1, because their range is 0 to 0.
TEST(ModelLayouts, OutOfRangeWritesAreRefusedAndChangeNothing)
{
    struct SCase
    {
        const char* name;
        const char* model;
        int buffer;
        int param;
        int value;
    };
    const SCase cases[] = {
        {"transpose above", "arden5", arden5::MultiCom, arden5::Edt_Com_kTransposeValue, 7},
        {"transpose below", "arden5", arden5::MultiCom, arden5::Edt_Com_kTransposeValue, -7},
        {"sample position", "arden5", arden5::SynthB, arden5::Edt_Syn_kSmpPos, 2600},
        {"vibrato delay 0", "dorsa2", dorsa2::SynA, dorsa2::Edt_Syn_kVibDly, 0},
        {"vibrato delay 31", "dorsa2", dorsa2::SynA, dorsa2::Edt_Syn_kVibDly, 31},
        {"sample id fits bits", "dorsa2", dorsa2::SynB, dorsa2::Edt_Syn_kSmpId, 16384},
        {"split position 9", "arden6", arden6::MultiCom, arden6::Edt_Com_kSplitPosition, 9},
        {"vibrato delay 0", "arden6", arden6::SynB, arden6::Edt_Syn_kVibDly, 0},
        {"clock rate 29", "vorta3format2", vorta3format2::MultiCommon, vorta3format2::Param_Com_kMasterClockRate, 29},
        {"clock rate 241", "vorta3format2", vorta3format2::MultiCommon, vorta3format2::Param_Com_kMasterClockRate, 241},
        {"slot enable 0", "vorta3format2", vorta3format2::MultiCommon, vorta3format2::Param_Com_kSlotEnable, 0},
        {"delay rate fits bits", "vorta3format2", vorta3format2::EffectsA, vorta3format2::Param_Effects_kDlyRateClkDiv,
         128},
        {"osc mod wheel", "vorta3format2", vorta3format2::SynthA, vorta3format2::Param_Syn_kOscMod_Whl, 61},
        {"preset position", "vorta3format2", vorta3format2::SynthCommonB, vorta3format2::Param_Syn_kPresetPos, 800},
        {"midi channel", "vorta3format2", vorta3format2::ExternB, vorta3format2::Param_Ext_kMIDICh, 17},
        {"filler", "vorta3format2", vorta3format2::EffectsA, vorta3format2::XXX_Reserved, 1},
        {"transpose above", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kTransposeValue, 7},
        {"transpose below", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kTransposeValue, -7},
        {"organ preset position", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kOrgPresetPos, 128},
        {"piano preset position", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kPnoPresetPos, 128},
        {"synth preset position", "vorta4", vorta4::MultiCom, vorta4::Edt_Com_kSynPresetPos, 512},
        {"amp treble", "vorta4", vorta4::SynA_fx, vorta4::Edt_Effects_kAmpTreble, 61},
        {"delay morph", "vorta4", vorta4::OrgFx, vorta4::Edt_Effects_kDlyRateClkDiv_Pdl, 16384},
        {"pattern length 0", "vorta4", vorta4::SynA, vorta4::Edt_Syn_kArpPtnLen, 0},
        {"pattern length 16", "vorta4", vorta4::SynA, vorta4::Edt_Syn_kArpPtnLen, 16},
        {"old pan morph", "vorta4", vorta4::SynCom, vorta4::Edt_SynCom_kReserved_was_pan_a_morph, 1},
        {"sample id fits bits", "vorta4", vorta4::SynA, vorta4::Edt_Syn_kSmpId, 16384},
        {"wide filler", "vorta4", vorta4::MultiCom, vorta4::XXX_Reserved, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + ": " + c.name);
        CArchive archive(configOf(c.model));
        // Compared with the payload after the refused write, to show that SetValue checks the
        // range before it touches any bits.
        const std::vector<uint8_t> before = archive.GetPayload();
        EXPECT_FALSE(archive.SetValue(c.buffer, c.param, c.value));
        EXPECT_EQ(archive.GetPayload(), before);
    }
}

// A parameter number is valid for the whole layout, but a buffer holds a value only for the
// parameters it declares. For the rest the record is not present, GetValue throws an int and
// SetValue returns false. The name does not tell where a parameter lives: arden5
// Edt_Pno_kLayerDetune is not in PianoA.
TEST(ModelLayouts, ParametersAreAbsentOutsideTheirBuffers)
{
    struct SCase
    {
        const char* name;
        const char* model;
        int buffer;
        int param;
    };
    const SCase cases[] = {
        {"piano level in common", "arden5", arden5::MultiCom, arden5::Edt_Pno_kLevel},
        {"layer detune in piano", "arden5", arden5::PianoA, arden5::Edt_Pno_kLayerDetune},
        {"effect in common", "arden5", arden5::MultiCom, arden5::Edt_Effects_kRvbAmt},
        {"synth field in piano", "arden5", arden5::PianoB, arden5::Edt_Syn_kLevel},
        {"reverb amount in piano", "dorsa2", dorsa2::PnoA, dorsa2::Edt_Effects_kRvbAmt},
        {"piano layer enable in synth common", "dorsa2", dorsa2::SynCom, dorsa2::Edt_PnoCom_kLayerEnable_private},
        {"decay in piano", "arden6", arden6::PnoB, arden6::Edt_Syn_kAmpEnvDecay},
        {"effects enable in effects", "arden6", arden6::PnoFxA, arden6::Edt_Com_kFxEnable},
        {"organ level in preset", "vorta3format2", vorta3format2::PresetIA, vorta3format2::Param_Org_kLevel},
        {"piano level in synth", "vorta3format2", vorta3format2::SynthA, vorta3format2::Param_Pno_kLevel},
        {"format-2 dual keyboard in mixer", "vorta3format2", vorta3format2::MixerB, vorta3format2::Param_Com_kDualKbd},
        {"split in organ common", "vorta4", vorta4::OrgCom, vorta4::Edt_Com_kSplitEnabled},
        {"reverb type in piano layer", "vorta4", vorta4::PnoA, vorta4::Edt_Effects_kRvbType},
        {"external control in sound", "vorta4", vorta4::SynA_sound, vorta4::Edt_Ext_kEnable},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + ": " + c.name);
        CArchive archive(configOf(c.model));
        const std::vector<uint8_t> before = archive.GetPayload();
        EXPECT_FALSE(archive.GetBuffer(c.buffer).GetParamInfo(c.param).IsPresent());
        // GetValue has no spare return value to signal an absent field, since any int could be a
        // real value, so it throws. A caller that is not sure has to ask IsPresent first.
        EXPECT_THROW(archive.GetValue(c.buffer, c.param), int);
        // 0 is tried as well as 1, because writing 0 could leave the payload unchanged and the
        // refusal would then show in the return value alone.
        EXPECT_FALSE(archive.SetValue(c.buffer, c.param, 0));
        EXPECT_FALSE(archive.SetValue(c.buffer, c.param, 1));
        EXPECT_EQ(archive.GetPayload(), before);
    }
}

// Pins values that a program has when nothing was written to it. Many are not zero, such as 38 for
// the dorsa2 reverb amount or 54 for the arpeggio rate, so a field that is left alone is not the
// same as a field set to 0. A changed default in a layout table shows up here by name.
TEST(ModelLayouts, FreshDefaultsTheConvertersRelyOn)
{
    struct SCase
    {
        const char* name;
        const char* model;
        // The default must be the same in each buffer listed, since each of them declares the
        // parameter separately.
        std::vector<int> buffers;
        int param;
        int value;
    };
    const SCase cases[] = {
        {"piano layers enabled", "dorsa2", {dorsa2::PnoCom}, dorsa2::Edt_PnoCom_kLayerEnable_private, 1},
        {"synth layers off", "dorsa2", {dorsa2::SynCom}, dorsa2::Edt_SynCom_kLayerEnable_private, 0},
        {"reverb amount", "dorsa2", {dorsa2::PnoFxA, dorsa2::PnoFxB, dorsa2::SynFxA, dorsa2::SynFxB},
         dorsa2::Edt_Effects_kRvbAmt, 38},
        {"old vibrato delay", "dorsa2", {dorsa2::SynA, dorsa2::SynB}, dorsa2::Edt_Syn_kVibDly_obsolete, 1},
        {"split position", "arden6", {arden6::MultiCom}, arden6::Edt_Com_kSplitPosition, 2},
        {"release", "arden6", {arden6::SynA, arden6::SynB}, arden6::Edt_Syn_kAmpEnvRelease, 0},
        {"percussion harmonic", "vorta3format2",
         {vorta3format2::PresetIA, vorta3format2::PresetIIA, vorta3format2::PresetIB, vorta3format2::PresetIIB},
         vorta3format2::Param_Preset_kB3PercHarmonic, 1},
        {"percussion speed", "vorta3format2",
         {vorta3format2::PresetIA, vorta3format2::PresetIIA, vorta3format2::PresetIB, vorta3format2::PresetIIB},
         vorta3format2::Param_Preset_kB3PercSpeed, 1},
        {"percussion level", "vorta3format2",
         {vorta3format2::PresetIA, vorta3format2::PresetIIA, vorta3format2::PresetIB, vorta3format2::PresetIIB},
         vorta3format2::Param_Preset_kB3PercLevel, 1},
        {"percussion off", "vorta3format2",
         {vorta3format2::PresetIA, vorta3format2::PresetIIA, vorta3format2::PresetIB, vorta3format2::PresetIIB},
         vorta3format2::Param_Preset_kB3PercEnable, 0},
        {"arpeggio rate", "vorta3format2", {vorta3format2::SynthA, vorta3format2::SynthB},
         vorta3format2::Param_Syn_kArpRateClkDiv, 54},
        {"organ level end-of-life", "vorta3format2", {vorta3format2::OrganA, vorta3format2::OrganB},
         vorta3format2::Param_Org_kLevel_EOL, 23},
        {"external controller number", "vorta3format2", {vorta3format2::ExternA, vorta3format2::ExternB},
         vorta3format2::Param_Ext_kCCNumber, 2},
        {"drawbar 1", "vorta4", {vorta4::OrgA_drawbar, vorta4::OrgB_drawbar}, vorta4::Edt_Org_Preset_kDb1, 8},
        {"drawbar 4", "vorta4", {vorta4::OrgA_drawbar, vorta4::OrgB_drawbar}, vorta4::Edt_Org_Preset_kDb4, 8},
        {"drawbar 5", "vorta4", {vorta4::OrgA_drawbar, vorta4::OrgB_drawbar}, vorta4::Edt_Org_Preset_kDb5, 0},
        {"drawbar 9", "vorta4", {vorta4::OrgA_drawbar, vorta4::OrgB_drawbar}, vorta4::Edt_Org_Preset_kDb9, 0},
        {"reverb type", "vorta4",
         {vorta4::OrgFx, vorta4::PnoA_fx, vorta4::PnoB_fx, vorta4::SynA_fx, vorta4::SynB_fx, vorta4::SynC_fx},
         vorta4::Edt_Effects_kRvbType, 6},
        {"compressor amount", "vorta4", {vorta4::OrgFx, vorta4::SynC_fx}, vorta4::Edt_Effects_kCmpAmt, 95},
        {"arpeggio rate", "vorta4", {vorta4::SynA, vorta4::SynB, vorta4::SynC}, vorta4::Edt_Syn_kArpRateClkDiv, 54},
        {"piano section on", "vorta4", {vorta4::MultiCom}, vorta4::Edt_Com_kSectionEnablePno_I_private, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + ": " + c.name);
        const CArchive archive(configOf(c.model));
        for (int buffer : c.buffers)
            EXPECT_EQ(archive.GetValue(buffer, c.param), c.value) << archive.GetArchiveConfig().bufferName(buffer);
    }
}

// The table of a buffer has one record for each parameter of the layout, present or not, so a
// parameter number can be used as an index in any buffer. In dorsa2 this makes 11 times 84, or 924
// records, of which 216 are declared.
TEST(ModelLayouts, EveryBufferHoldsARecordPerMember)
{
    struct SCase
    {
        const char* model;
        size_t records;
    };
    const SCase cases[] = {{"arden5", 75}, {"dorsa2", 84}, {"arden6", 87}, {"vorta3format2", 282}, {"vorta4", 377}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.model);
        CArchive archive(configOf(c.model));
        for (int b = 0; b < archive.GetBufferCount(); ++b)
            EXPECT_EQ(archive.GetBuffer(b).m_params.size(), c.records) << "buffer " << b;
    }
}

// Ties literal numbers to names at both ends of each enumeration and at some places between. The
// first number past the end and -1 must give the "Unknown" text. A name added, removed or moved in
// a list shifts the numbers after it and fails here, even when the list is still sorted.
TEST(ModelLayouts, NamesOfFirstLastAndOutOfRangeNumbers)
{
    using NameFunction = std::function<std::string(int)>;
    struct SCase
    {
        const char* model;
        // Buffer and parameter names are looked up by functions of the same signature, so one
        // table of cases can cover both.
        NameFunction name;
        int number;
        const char* expected;
    };
    const SCase cases[] = {
        {"arden5 param", arden5::EParam_toString, 0, "Edt_Com_kSlotPnoEnable"},
        {"arden5 param", arden5::EParam_toString, 74, "XXX_Reserved"},
        {"arden5 param", arden5::EParam_toString, 75, "Unknown_Parameter"},
        {"arden5 param", arden5::EParam_toString, -1, "Unknown_Parameter"},
        // The effect converter writes the units in the order of these numbers.
        {"arden5 param", arden5::EParam_toString, 14, "Edt_Effects_kDlySrc"},
        {"arden5 param", arden5::EParam_toString, 19, "Edt_Effects_kEqlSrc"},
        {"arden5 param", arden5::EParam_toString, 24, "Edt_Effects_kFx1Src"},
        {"arden5 param", arden5::EParam_toString, 29, "Edt_Effects_kFx2Src"},
        {"arden5 param", arden5::EParam_toString, 38, "Edt_Effects_kSpkSrc"},
        {"arden5 buffer", arden5::EBuffer_toString, 0, "MultiCom"},
        {"arden5 buffer", arden5::EBuffer_toString, 5, "SynthB"},
        {"arden5 buffer", arden5::EBuffer_toString, 6, "Unknown_Buffer"},
        {"arden5 buffer", arden5::EBuffer_toString, -1, "Unknown_Buffer"},
        {"dorsa2 param", dorsa2::EParam_toString, 0, "Edt_Com_kEffectsCmpGlobal"},
        {"dorsa2 param", dorsa2::EParam_toString, 43, "Edt_Effects_kRvbAmt"},
        {"dorsa2 param", dorsa2::EParam_toString, 53, "Edt_Pno_kLayerLevel"},
        {"dorsa2 param", dorsa2::EParam_toString, 83, "XXX_Reserved"},
        {"dorsa2 param", dorsa2::EParam_toString, 84, "Unknown_Parameter"},
        {"dorsa2 param", dorsa2::EParam_toString, -1, "Unknown_Parameter"},
        {"dorsa2 buffer", dorsa2::EBuffer_toString, 0, "MultiCom"},
        {"dorsa2 buffer", dorsa2::EBuffer_toString, 10, "SynFxB"},
        {"dorsa2 buffer", dorsa2::EBuffer_toString, 11, "Unknown_Buffer"},
        {"dorsa2 buffer", dorsa2::EBuffer_toString, -1, "Unknown_Buffer"},
        {"arden6 param", arden6::EParam_toString, 0, "Edt_Com_kEffectsCmpGlobal"},
        {"arden6 param", arden6::EParam_toString, 44, "Edt_Effects_kRvbAmt"},
        {"arden6 param", arden6::EParam_toString, 55, "Edt_Pno_kLayerLevel"},
        {"arden6 param", arden6::EParam_toString, 86, "XXX_Reserved"},
        {"arden6 param", arden6::EParam_toString, 87, "Unknown_Parameter"},
        {"arden6 param", arden6::EParam_toString, -1, "Unknown_Parameter"},
        {"arden6 buffer", arden6::EBuffer_toString, 0, "MultiCom"},
        {"arden6 buffer", arden6::EBuffer_toString, 10, "SynFxB"},
        {"arden6 buffer", arden6::EBuffer_toString, 11, "Unknown_Buffer"},
        {"arden6 buffer", arden6::EBuffer_toString, -1, "Unknown_Buffer"},
        {"vorta3format2 param", vorta3format2::EParam_toString, 0, "Edt_Syn_kDualOscDetune"},
        {"vorta3format2 param", vorta3format2::EParam_toString, 281, "XXX_Reserved"},
        {"vorta3format2 param", vorta3format2::EParam_toString, 282, "Unknown_Parameter"},
        {"vorta3format2 param", vorta3format2::EParam_toString, -1, "Unknown_Parameter"},
        {"vorta3format2 buffer", vorta3format2::EBuffer_toString, 0, "MultiCommon"},
        {"vorta3format2 buffer", vorta3format2::EBuffer_toString, 18, "MixerB"},
        {"vorta3format2 buffer", vorta3format2::EBuffer_toString, 19, "Unknown_Buffer"},
        {"vorta3format2 buffer", vorta3format2::EBuffer_toString, -1, "Unknown_Buffer"},
        {"vorta4 param", vorta4::EParam_toString, 0, "Edt_Com_kAudioRoutingBusLeslie"},
        {"vorta4 param", vorta4::EParam_toString, 1, "Edt_Com_kAudioRoutingBusOrg"},
        // The letter I sorts before the underscore.
        {"vorta4 param", vorta4::EParam_toString, 30, "Edt_Com_kSectionEnableOrg_II_private"},
        {"vorta4 param", vorta4::EParam_toString, 31, "Edt_Com_kSectionEnableOrg_I_private"},
        {"vorta4 param", vorta4::EParam_toString, 36, "Edt_Com_kSplitEnabled"},
        {"vorta4 param", vorta4::EParam_toString, 119, "Edt_Effects_kRvbType"},
        {"vorta4 param", vorta4::EParam_toString, 376, "XXX_Reserved"},
        {"vorta4 param", vorta4::EParam_toString, 377, "Unknown_Parameter"},
        {"vorta4 param", vorta4::EParam_toString, -1, "Unknown_Parameter"},
        {"vorta4 buffer", vorta4::EBuffer_toString, 0, "MultiCom"},
        {"vorta4 buffer", vorta4::EBuffer_toString, 8, "OrgFx"},
        {"vorta4 buffer", vorta4::EBuffer_toString, 23, "SynC_fx"},
        {"vorta4 buffer", vorta4::EBuffer_toString, 24, "Unknown_Buffer"},
        {"vorta4 buffer", vorta4::EBuffer_toString, -1, "Unknown_Buffer"},
    };
    for (const SCase& c : cases)
    {
        // Several cases share a label, so the number is added to tell them apart.
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.number));
        EXPECT_EQ(c.name(c.number), c.expected);
    }
}

// Gives the complete list of buffers for each model, where the index in the list is the buffer
// number. Only as many names are asked for as the list holds; that the archive has no further
// buffers is checked through the registered buffer count in LayoutRules.
TEST(ModelLayouts, BufferNamesInPayloadOrder)
{
    struct SCase
    {
        const char* model;
        std::vector<std::string> names;
    };
    const SCase cases[] = {
        {"arden5", {"MultiCom", "Effects", "PianoA", "PianoB", "SynthA", "SynthB"}},
        {"dorsa2",
         {"MultiCom", "PnoCom", "PnoA", "PnoB", "PnoFxA", "PnoFxB", "SynCom", "SynA", "SynB", "SynFxA", "SynFxB"}},
        {"arden6",
         {"MultiCom", "PnoCom", "PnoA", "PnoB", "PnoFxA", "PnoFxB", "SynCom", "SynA", "SynB", "SynFxA", "SynFxB"}},
        {"vorta3format2",
         {"MultiCommon", "PianoA", "SynthCommonA", "SynthA", "OrganA", "PresetIA", "PresetIIA", "ExternA", "EffectsA",
          "MixerA", "PianoB", "SynthCommonB", "SynthB", "OrganB", "PresetIB", "PresetIIB", "ExternB", "EffectsB",
          "MixerB"}},
        {"vorta4",
         {"MultiCom", "OrgCom", "OrgA_buf", "OrgA_drawbar", "OrgA_vibperc", "OrgB_buf", "OrgB_drawbar", "OrgB_vibperc",
          "OrgFx", "PnoCom", "PnoA", "PnoB", "PnoA_fx", "PnoB_fx", "SynCom", "SynA", "SynB", "SynC", "SynA_sound",
          "SynB_sound", "SynC_sound", "SynA_fx", "SynB_fx", "SynC_fx"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.model);
        const SArchiveConfig& config = configOf(c.model);
        std::vector<std::string> names;
        for (int b = 0; b < int(c.names.size()); ++b)
            names.push_back(config.bufferName(b));
        EXPECT_EQ(names, c.names);
    }
}

namespace ModelLayoutsTests
{
// A record together with the two numbers that address it. Neither is part of the record, so both
// would be lost when the tables are joined into one list.
struct SDeclared
{
    int buffer;
    int param;
    // A copy, so the list stays usable after the archive it was read from is gone.
    SParamInfo info;
};

// Every present record of a fresh archive, buffer by buffer in ascending position.
std::vector<SDeclared> declaredFields(const SArchiveConfig& config)
{
    const CArchive archive(config);
    std::vector<SDeclared> fields;
    for (int b = 0; b < archive.GetBufferCount(); ++b)
    {
        const std::vector<SParamInfo>& records = archive.GetBuffer(b).m_params;
        // Marks where this buffer's fields begin, so that the sort below orders them alone and
        // leaves earlier buffers in place.
        const size_t start = fields.size();
        for (size_t p = 0; p < records.size(); ++p)
            if (records[p].IsPresent())
                fields.push_back({b, int(p), records[p]});
        // The fields arrive in parameter order, which is alphabetical and says nothing about their
        // place in the payload. Sorting by position puts neighbours in the payload next to each
        // other in the list, which the morph test depends on.
        std::sort(fields.begin() + std::ptrdiff_t(start), fields.end(),
                  [](const SDeclared& x, const SDeclared& y) { return x.info.position < y.info.position; });
    }
    return fields;
}
}  // namespace ModelLayoutsTests

// Counts over all declarations of a layout, so a parameter in four buffers counts four times. The
// totals catch a wrong sign flag or offset in a field that no single case covers.
TEST(ModelLayouts, SignedFieldsOffsetsAndWordWidths)
{
    struct SCase
    {
        const char* model;
        int signedDeclarations;
        // The exact set of offsets in use, so a new offset in a layout must be added here. In
        // vorta3format2 no field is signed, and negative values are stored through offsets
        // instead: 2147483647 brings the lowest hash, -2147483647, to 0.
        std::set<int> offsets;
        int wordDeclarations;  // 32 bits wide
    };
    const SCase cases[] = {
        {"arden5", 14, {0}, 4},
        {"dorsa2", 23, {-1, 0}, 4},
        {"arden6", 21, {-1, 0}, 4},
        {"vorta3format2", 0, {-30, -1, 0, 3, 6, 8, 23, 60, 120, 127, 2147483647}, 24},
        {"vorta4", 58, {-30, -1, 0, 1, 3, 8, 120, 127, 16383}, 20},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.model);
        int signedDeclarations = 0;
        int wordDeclarations = 0;
        std::set<int> offsets;
        for (const SDeclared& field : declaredFields(configOf(c.model)))
        {
            // Adds 1 for each signed field, which relies on isSigned being 0 or 1.
            signedDeclarations += field.info.isSigned;
            offsets.insert(field.info.offset);
            if (field.info.width == 32)
            {
                // Fillers can be 32 bits wide too and are counted here, but their maximum is 0, so
                // they are left out of the range check below.
                ++wordDeclarations;
                // Name words and hashes leave out the lowest 32-bit number.
                if (field.info.max != 0)
                {
                    EXPECT_EQ(field.info.min, -2147483647) << configOf(c.model).paramName(field.param);
                    EXPECT_EQ(field.info.max, 2147483647) << configOf(c.model).paramName(field.param);
                }
            }
        }
        EXPECT_EQ(signedDeclarations, c.signedDeclarations);
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(wordDeclarations, c.wordDeclarations);
    }
}

// Unsigned fields store value - min; signed ones are symmetric about zero.
TEST(ModelLayouts, Vorta4StoredNumbersStartAtZero)
{
    // This goes through every declaration of the layout, fillers included. They pass as unsigned
    // fields with a minimum and an offset of 0.
    for (const SDeclared& field : declaredFields(vorta4::ArchiveConfig))
    {
        SCOPED_TRACE(vorta4::EBuffer_toString(field.buffer) + " " + vorta4::EParam_toString(field.param));
        const SParamInfo& info = field.info;
        if (info.isSigned)
        {
            // A signed field is stored as it is, in two's complement, so an offset would move its
            // range away from zero. The transpose value, for example, runs from -6 to 6.
            EXPECT_EQ(info.offset, 0);
            EXPECT_EQ(info.min, -info.max);
        }
        else
        {
            // The offset cancels the minimum, so the lowest value is stored as 0. The clock rate
            // starts at 30 and has an offset of -30; the pattern length starts at 1 and has -1, so
            // its default of 7 is stored as 6.
            EXPECT_EQ(info.offset, -info.min);
        }
    }
}

// A morphable value is followed directly by its wheel, aftertouch and pedal
// amounts, each one bit wider and spanning the value's whole range both ways.
TEST(ModelLayouts, Vorta4MorphAmountsFollowTheirValue)
{
    // The check relies on the order of this list: within a buffer, the entry after a field is the
    // next field in the payload.
    const std::vector<SDeclared> fields = declaredFields(vorta4::ArchiveConfig);
    // Holds each name once, however many buffers declare it, while triples counts every place
    // where a value with its three amounts occurs.
    std::set<std::string> morphed;
    int triples = 0;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const std::string name = vorta4::EParam_toString(fields[i].param);
        // The records have no link between a value and its amounts, so the pair is found by name
        // alone. A value counts as morphable when the layout has a parameter with its name and
        // this suffix.
        const std::string wheel = name + "_Whl";
        bool hasMorphs = false;
        // Searches the names of the whole layout and not just the following field, so a wheel
        // amount that has been declared in the wrong place is reported by the checks below and not
        // passed over.
        for (int p = 0; p <= vorta4::XXX_Reserved; ++p)
            hasMorphs = hasMorphs || vorta4::EParam_toString(p) == wheel;
        if (!hasMorphs)
            continue;
        SCOPED_TRACE(vorta4::EBuffer_toString(fields[i].buffer) + " " + name);
        // Three more entries are read after this one, so they must exist.
        ASSERT_LT(i + 3, fields.size());
        const SParamInfo& value = fields[i].info;
        // The largest change an amount can make, from one end of the value's range to the other.
        // For the delay rate, 0 to 16383, it is 16383.
        const int span = value.max - value.min;
        const char* suffixes[] = {"_Whl", "_AT", "_Pdl"};
        for (int k = 0; k < 3; ++k)
        {
            // The list runs on from one buffer into the next, so the buffer is compared as well as
            // the name.
            const SDeclared& morph = fields[i + 1 + size_t(k)];
            EXPECT_EQ(morph.buffer, fields[i].buffer);
            EXPECT_EQ(vorta4::EParam_toString(morph.param), name + suffixes[k]);
            // The amount covers -span to span, about twice the range of the value, which takes one
            // more bit. The delay rate has 14 bits and its amounts have 15.
            EXPECT_EQ(morph.info.width, value.width + 1);
            EXPECT_EQ(morph.info.isSigned, 0);
            // Amounts are unsigned, and the offset moves -span to 0. For the delay rate, -16383 is
            // stored as 0 and 16383 as 32766.
            EXPECT_EQ(morph.info.offset, span);
            EXPECT_EQ(morph.info.min, -span);
            EXPECT_EQ(morph.info.max, span);
            EXPECT_EQ(morph.info.defaultValue, 0);
        }
        morphed.insert(name);
        ++triples;
    }
    // These totals show that the name search found what it should. Without them the test would
    // pass with nothing checked if the suffix were spelt differently.
    EXPECT_EQ(morphed.size(), 39u);
    // Higher than the number of names because a value declared in several buffers, such as the
    // delay rate in the effects buffers, has its own amounts in each.
    EXPECT_EQ(triples, 120);
}
