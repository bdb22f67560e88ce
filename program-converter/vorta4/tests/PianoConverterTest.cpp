/*
 * Checks how sounds are identified by hash and how the two piano layers are converted. The first
 * two tests call the mapping functions directly, with a fake look-up table and with none. The next
 * one compares a table of layer values, and the last two run whole conversions to see which
 * hashes, remarks and results come out. The table gives each hash a result: 0 for a newer version,
 * 2 for a sound not in the catalogue, 3 for no version for the model. A hash without a row counts
 * as unknown, result 1.
 */
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
namespace v3 = vorta3;
namespace v4 = vorta4;

namespace
{
// Sounds of the look-up table: one per result.
constexpr uint32_t kNewer = 0x1111, kNewest = 0x2222, kNotInCatalogue = 0x3333, kNoVersion = 0x4444,
                   kUnknown = 0x5555, kHighBits = 0x80000000, kNewestHighBits = 0xFFFFFFFE;

// Each row is a hash, its result, the hash to use from then on and the name. kUnknown has no row
// on purpose. Hash 0 has one, so a sound with that hash is not reported as unknown.
CFakeSoundLookup lookupTable()
{
    return CFakeSoundLookup({{0, 2, 0, "Default Sound"},
                             {kNewer, 0, kNewest, "Grand Lyra v3"},
                             {kNotInCatalogue, 2, kNotInCatalogue, "Old Upright"},
                             {kNoVersion, 3, kNoVersion, "Hall Grand"},
                             {kHighBits, 0, kNewestHighBits, "Soft Grand v2"}});
}
}  // namespace

TEST(SoundMapping, ResultsAndOutputsOfTheLookUp)
{
    // This local type hides the SCase of Vorta4Conversion within the test, so expectCase cannot
    // take these rows.
    struct SCase
    {
        const char* name;
        uint32_t hash;
        int result;
        uint32_t newHash;
        std::string soundName;
    };
    const SCase cases[] = {
        {"newer version found", kNewer, 0, kNewest, "Grand Lyra v3"},
        {"unknown hash", kUnknown, 1, kUnknown, ""},
        {"known, not in the catalogue", kNotInCatalogue, 2, kNotInCatalogue, "Old Upright"},
        {"no version for the model", kNoVersion, 3, kNoVersion, "Hall Grand"},
    };
    // The mapping functions have no parameter for the look-up, so it reaches them through the
    // CUseLookup object. It is declared first and thus destroyed last, after the object that
    // points to it.
    CFakeSoundLookup lookup = lookupTable();
    CUseLookup use(&lookup);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Pianos and samples must give the same answers, so both functions run against every row.
        for (auto map : {soundMapping::mapPiano, soundMapping::mapSample})
        {
            // Both outputs start with values that no row expects. An unknown hash must therefore
            // overwrite them too, with the hash itself and an empty name.
            uint32_t newHash = 7;
            std::string name = "left over";
            EXPECT_EQ(map(newHash, c.hash, Pellix::eInstrumentId_Vorta4, name), c.result);
            EXPECT_EQ(newHash, c.newHash);
            EXPECT_EQ(name, c.soundName);
            EXPECT_EQ(lookup.calls.back().hash, c.hash);
            // The number passed on has to be that of eInstrumentId_Vorta4.
            EXPECT_EQ(lookup.calls.back().instrumentId, 46);
        }
    }
    // Four rows through two functions make 8 calls, so each mapping asks the look-up exactly once.
    EXPECT_EQ(lookup.calls.size(), 2 * std::size(cases));
}

TEST(SoundMapping, WithoutLookUpEveryHashIsUnknown)
{
    CUseLookup none(nullptr);
    for (auto map : {soundMapping::mapPiano, soundMapping::mapSample})
    {
        uint32_t newHash = 7;
        std::string name = "left over";
        // kNewer would become kNewest with the table above. With no look-up set it is unknown,
        // result 1, and comes back unchanged.
        EXPECT_EQ(map(newHash, kNewer, Pellix::eInstrumentId_Vorta4, name), 1);
        EXPECT_EQ(newHash, kNewer);
        EXPECT_EQ(name, "");
    }
}

TEST(Vorta4Piano, LayersCopiedAndMapped)
{
    // Takes the expected value from the target's own default, so a row can state that a parameter
    // was left alone without repeating its number.
    const auto dflt = [](v4::EBuffer buffer, v4::EParam param) { return STarget{buffer, param, targetDefault(buffer, param)}; };
    // Zones are mapped, not copied: 2 becomes 9 and 8 becomes 6. Whether an EQ value survives
    // depends on the layer's bank: 5 stays on bank 2 but becomes 0 on bank 0, and 6 on bank 2 is
    // already too high, while bank 3 still keeps 7. The rows therefore set bank and EQ together,
    // with different banks on A and B to show that each layer is judged by its own. Some targets,
    // such as PnoA's kSustainEnable of 1, have no source row and rest on the source's default.
    const SCase cases[] = {
        {"levels with their amounts, placement, character; compression and unison stay default",
         {{v3::PianoA, v3::Param_Pno_kLevel, 80},
          {v3::PianoA, v3::Param_Pno_kLevel_Whl, -127},
          {v3::PianoA, v3::Param_Pno_kLevel_Pdl, 33},
          {v3::PianoB, v3::Param_Pno_kLevel, 5},
          {v3::PianoB, v3::Param_Pno_kLevel_AT, 127},
          {v3::PianoA, v3::Param_Pno_kKbZone, 2},
          {v3::PianoB, v3::Param_Pno_kKbZone, 8},
          {v3::PianoA, v3::Param_Pno_kOctaveShift, -6},
          {v3::PianoB, v3::Param_Pno_kOctaveShift, 6},
          {v3::PianoA, v3::Param_Pno_kPitchStickEnable, 1},
          {v3::PianoB, v3::Param_Pno_kSustainEnable, 0},
          {v3::PianoA, v3::Param_Pno_kBank, 5},
          {v3::PianoA, v3::Param_Pno_kEntry, 19},
          {v3::PianoB, v3::Param_Pno_kVariation, 3},
          {v3::PianoA, v3::Param_Pno_kAcoustic, 3},
          {v3::PianoB, v3::Param_Pno_kAcoustic, 2},
          {v3::PianoB, v3::Param_Pno_kPedalNoise, 1}},
         {{v4::PnoCom, v4::Edt_PnoCom_kLayerLevelPnoA, 80},
          {v4::PnoCom, v4::Edt_PnoCom_kLayerLevelPnoA_Whl, -127},
          {v4::PnoCom, v4::Edt_PnoCom_kLayerLevelPnoA_Pdl, 33},
          {v4::PnoCom, v4::Edt_PnoCom_kLayerLevelPnoA_AT, 0},
          {v4::PnoCom, v4::Edt_PnoCom_kLayerLevelPnoB, 5},
          {v4::PnoCom, v4::Edt_PnoCom_kLayerLevelPnoB_AT, 127},
          {v4::PnoA, v4::Edt_Pno_kKbZone, 9},
          {v4::PnoB, v4::Edt_Pno_kKbZone, 6},
          {v4::PnoA, v4::Edt_Pno_kOctaveShift, -6},
          {v4::PnoB, v4::Edt_Pno_kOctaveShift, 6},
          {v4::PnoA, v4::Edt_Pno_kPStickEnable, 1},
          {v4::PnoB, v4::Edt_Pno_kPStickEnable, 0},
          {v4::PnoB, v4::Edt_Pno_kSustainEnable, 0},
          {v4::PnoA, v4::Edt_Pno_kSustainEnable, 1},
          {v4::PnoA, v4::Edt_Pno_kBank, 5},
          {v4::PnoA, v4::Edt_Pno_kEntry, 19},
          {v4::PnoB, v4::Edt_Pno_kVariation, 3},
          {v4::PnoA, v4::Edt_Pno_kAcoustic, 3},
          {v4::PnoB, v4::Edt_Pno_kAcoustic, 2},
          {v4::PnoA, v4::Edt_Pno_kPedalNoise, 0},
          {v4::PnoB, v4::Edt_Pno_kPedalNoise, 1},
          dflt(v4::PnoA, v4::Edt_Pno_kDynComp),
          dflt(v4::PnoB, v4::Edt_Pno_kDynComp),
          dflt(v4::PnoA, v4::Edt_Pno_kUnison),
          dflt(v4::PnoB, v4::Edt_Pno_kUnison)}},
        {"touch 0 and 1 stay", {{v3::PianoA, v3::Param_Pno_kKbdTouch, 0}, {v3::PianoB, v3::Param_Pno_kKbdTouch, 1}},
         {{v4::PnoA, v4::Edt_Pno_kKbdTouch, 0}, {v4::PnoB, v4::Edt_Pno_kKbdTouch, 1}}},
        {"touch 2 stays, 3 becomes 2", {{v3::PianoA, v3::Param_Pno_kKbdTouch, 2}, {v3::PianoB, v3::Param_Pno_kKbdTouch, 3}},
         {{v4::PnoA, v4::Edt_Pno_kKbdTouch, 2}, {v4::PnoB, v4::Edt_Pno_kKbdTouch, 2}}},
        {"EQ 5 stays on bank 2, becomes 0 on bank 0",
         {{v3::PianoA, v3::Param_Pno_kBank, 2}, {v3::PianoA, v3::Param_Pno_kEq, 5}, {v3::PianoB, v3::Param_Pno_kBank, 0}, {v3::PianoB, v3::Param_Pno_kEq, 5}},
         {{v4::PnoA, v4::Edt_Pno_kEq, 5}, {v4::PnoB, v4::Edt_Pno_kEq, 0}}},
        {"EQ 7 stays on bank 3, 6 becomes 0 on bank 2",
         {{v3::PianoA, v3::Param_Pno_kBank, 3}, {v3::PianoA, v3::Param_Pno_kEq, 7}, {v3::PianoB, v3::Param_Pno_kBank, 2}, {v3::PianoB, v3::Param_Pno_kEq, 6}},
         {{v4::PnoA, v4::Edt_Pno_kEq, 7}, {v4::PnoB, v4::Edt_Pno_kEq, 0}}},
        {"EQ 3 stays on bank 5, above 7 becomes 0 on bank 3",
         {{v3::PianoA, v3::Param_Pno_kBank, 5}, {v3::PianoA, v3::Param_Pno_kEq, 3}, {v3::PianoB, v3::Param_Pno_kBank, 3}, {v3::PianoB, v3::Param_Pno_kEq, 15}},
         {{v4::PnoA, v4::Edt_Pno_kEq, 3}, {v4::PnoB, v4::Edt_Pno_kEq, 0}}},
        {"EQ 4 on bank 4 becomes 0", {{v3::PianoA, v3::Param_Pno_kBank, 4}, {v3::PianoA, v3::Param_Pno_kEq, 4}},
         {{v4::PnoA, v4::Edt_Pno_kEq, 0}}},
        {"keyboard zone out of range fails without a remark, nothing saved",
         {{v3::PianoB, v3::Param_Pno_kKbZone, 12, true}}, {}, {}, 2},
    };
    for (const SCase& c : cases)
        expectCase(c, viaEntry());
}

TEST(Vorta4Piano, PianoIdentifiedOnEveryConversion)
{
    // The remarks also decide the expected result, 1 if there are some and 0 if there are none.
    struct SIdCase
    {
        const char* name;
        uint32_t hashA, hashB;
        uint32_t expectedA, expectedB;
        Strings remarks;
    };
    // Only an unknown hash draws a remark. Results 2 and 3 keep the old hash silently, and result
    // 0 replaces it silently. kUnknown + 1 has no row either, and being different it shows that A
    // and B keep their own hashes.
    const SIdCase cases[] = {
        {"unknown in A, newer in B", kUnknown, kNewer, kUnknown, kNewest, {"Piano A: Unable to identify piano"}},
        {"unknown in B, not in the catalogue in A", kNotInCatalogue, kUnknown, kNotInCatalogue, kUnknown,
         {"Piano B: Unable to identify piano"}},
        {"no version for the model, and a newer one whose hash has the top bit set", kNoVersion, kHighBits, kNoVersion,
         kNewestHighBits, {}},
        {"both unknown", kUnknown, kUnknown + 1, kUnknown, kUnknown + 1,
         {"Piano A: Unable to identify piano", "Piano B: Unable to identify piano"}},
    };
    // The option for samples must make no difference to the pianos, so every case runs with it off
    // and on.
    for (bool mapSamples : {false, true})
        for (const SIdCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (mapSamples ? ", samples mapped" : ""));
            CFakeSoundLookup lookup = lookupTable();
            // Hashes are set as int, so kHighBits goes in as a negative number. The casts back to
            // uint32_t below make the comparison unsigned again.
            const SConverted converted = convertFile(
                program({{v3::PianoA, v3::Param_Pno_kNameHash_Private, int(c.hashA)},
                         {v3::PianoB, v3::Param_Pno_kNameHash_Private, int(c.hashB)},
                         {v3::PianoA, v3::Param_Pno_kKbdTouch, 3}}),
                {mapSamples}, &lookup);
            EXPECT_EQ(converted.result, c.remarks.empty() ? 0 : 1);
            EXPECT_EQ(converted.remarks(), c.remarks);
            EXPECT_EQ(uint32_t(converted.value(v4::PnoA, v4::Edt_Pno_kNameHash_Private)), c.expectedA);
            EXPECT_EQ(uint32_t(converted.value(v4::PnoB, v4::Edt_Pno_kNameHash_Private)), c.expectedB);
            // The rows after the identification are still converted.
            EXPECT_EQ(converted.value(v4::PnoA, v4::Edt_Pno_kKbdTouch), 2);
            // At least two, because sample mapping may add calls of its own. The ASSERT also
            // guards the two indexed reads that follow.
            ASSERT_GE(lookup.calls.size(), 2u);
            // Piano A must be looked up before piano B; the order of the recorded calls shows it.
            EXPECT_EQ(lookup.calls[0].hash, c.hashA);
            EXPECT_EQ(lookup.calls[1].hash, c.hashB);
            EXPECT_EQ(lookup.calls[0].instrumentId, 46);
        }
}

TEST(Vorta4Piano, WithoutLookUpBothPianosAreRemarkedAndKeepTheirHashes)
{
    // Only B gets a hash. A is remarked all the same, since without a look-up no hash can be
    // identified.
    const SConverted converted =
        convertFile(program({{v3::PianoB, v3::Param_Pno_kNameHash_Private, int(kNewer)}}), {}, nullptr);
    EXPECT_EQ(converted.result, 1);
    // Unidentified pianos give result 1, which does not stop the program from being written.
    EXPECT_TRUE(converted.written);
    // The outer brackets keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(converted.remarks(), (Strings{"Piano A: Unable to identify piano", "Piano B: Unable to identify piano"}));
    EXPECT_EQ(uint32_t(converted.value(v4::PnoB, v4::Edt_Pno_kNameHash_Private)), kNewer);
}
