/*
 * Checks what the conversion from Arden 5 to Arden 6 does with single parameter values: carried
 * under a new name, recoded into another scale, or dropped without a remark. Apart from one test
 * that calls the converter's zone map directly, the tests start from the quiet Arden 5 program,
 * store their values, send the program through convert as a ta5p file and compare the result, the
 * remarks and the values read back. The quiet program matters because it reports nothing by
 * itself, so a remark can be put down to the value under test.
 */
#include "program-converter/arden6/Arden5ToArden6.h"
#include "program-converter/arden6/tests/Conversion.h"

#include <gtest/gtest.h>

using Conversion::convert;
using Conversion::quietArden5;
using Strings = std::vector<std::string>;

// The rows share one source program and one conversion, which works only while no two rows name
// the same source or the same destination parameter. A parameter whose value is recoded belongs in
// RecodedValues instead, since this test expects the number itself to come out unchanged.
TEST(Arden5ToArden6, RenamedParametersAreCarried)
{
    struct SRow
    {
        arden5::EBuffer srcBuffer;
        arden5::EParam srcParam;
        int value;
        arden6::EBuffer destBuffer;
        arden6::EParam destParam;
    };
    // Piano and synth values land in the layer with the same letter, while the slot switches of
    // MultiCom land in PnoCom or SynCom. The two name hashes lie close to the ends of a signed
    // 32-bit int, so a clipped or narrowed copy would not compare equal.
    const SRow rows[] = {
        {arden5::MultiCom, arden5::Edt_Com_kSlotPnoEnable, 3, arden6::PnoCom, arden6::Edt_PnoCom_kLayerEnable_private},
        {arden5::MultiCom, arden5::Edt_Com_kSlotPnoFocus, 1, arden6::PnoCom, arden6::Edt_PnoCom_kLayerFocus_private},
        {arden5::MultiCom, arden5::Edt_Com_kSlotSynEnable, 2, arden6::SynCom, arden6::Edt_SynCom_kLayerEnable_private},
        {arden5::MultiCom, arden5::Edt_Com_kSlotSynFocus, 1, arden6::SynCom, arden6::Edt_SynCom_kLayerFocus_private},
        {arden5::MultiCom, arden5::Edt_Com_kSplWidth, 2, arden6::MultiCom, arden6::Edt_Com_kSplitWidth},
        {arden5::PianoA, arden5::Edt_Pno_kLevel, 12, arden6::PnoA, arden6::Edt_Pno_kLayerLevel},
        {arden5::PianoA, arden5::Edt_Pno_kOctaveShift, -6, arden6::PnoA, arden6::Edt_Pno_kOctaveShift},
        {arden5::PianoA, arden5::Edt_Pno_kBank, 5, arden6::PnoA, arden6::Edt_Pno_kBank},
        {arden5::PianoA, arden5::Edt_Pno_kEntry, 19, arden6::PnoA, arden6::Edt_Pno_kEntry},
        {arden5::PianoA, arden5::Edt_Pno_kVariation, 3, arden6::PnoA, arden6::Edt_Pno_kVariation},
        {arden5::PianoA, arden5::Edt_Pno_kNameHash_Private, -2147483647, arden6::PnoA,
         arden6::Edt_Pno_kNameHash_Private},
        {arden5::PianoA, arden5::Edt_Pno_kSustainEnable, 0, arden6::PnoA, arden6::Edt_Pno_kSustainPedalEnable},
        {arden5::PianoA, arden5::Edt_Pno_kControlEnable, 1, arden6::PnoA, arden6::Edt_Pno_kVolumePedalEnable},
        {arden5::PianoA, arden5::Edt_Pno_kAcoustic, 3, arden6::PnoA, arden6::Edt_Pno_kAcoustic},
        {arden5::PianoA, arden5::Edt_Pno_kKbdTouch, 2, arden6::PnoA, arden6::Edt_Pno_kKbdTouch},
        {arden5::PianoA, arden5::Edt_Pno_kPedalNoise, 1, arden6::PnoA, arden6::Edt_Pno_kPedalNoise},
        {arden5::PianoB, arden5::Edt_Pno_kDynComp_revB, 3, arden6::PnoB, arden6::Edt_Pno_kDynComp},
        {arden5::PianoB, arden5::Edt_Pno_kLevel, 99, arden6::PnoB, arden6::Edt_Pno_kLayerLevel},
        {arden5::SynthA, arden5::Edt_Syn_kLevel, 1, arden6::SynA, arden6::Edt_Syn_kLayerLevel},
        {arden5::SynthA, arden5::Edt_Syn_kOctaveShift, 6, arden6::SynA, arden6::Edt_Syn_kOctaveShift},
        {arden5::SynthA, arden5::Edt_Syn_kSustainEnable, 0, arden6::SynA, arden6::Edt_Syn_kSustainPedalEnable},
        {arden5::SynthA, arden5::Edt_Syn_kControlEnable, 1, arden6::SynA, arden6::Edt_Syn_kVolumePedalEnable},
        {arden5::SynthA, arden5::Edt_Syn_kAmpEnvAtc, 127, arden6::SynA, arden6::Edt_Syn_kAmpEnvAtk},
        {arden5::SynthA, arden5::Edt_Syn_kDynamics, 3, arden6::SynA, arden6::Edt_Syn_kDynamics},
        {arden5::SynthA, arden5::Edt_Syn_kUnison, 3, arden6::SynA, arden6::Edt_Syn_kOscUnison},
        {arden5::SynthA, arden5::Edt_Syn_kVibratoAmt, 50, arden6::SynA, arden6::Edt_Syn_kVibAmt},
        {arden5::SynthA, arden5::Edt_Syn_kVibratoSrc, 3, arden6::SynA, arden6::Edt_Syn_kVibMode},
        {arden5::SynthA, arden5::Edt_Syn_kVoiceMode_revB, 2, arden6::SynA, arden6::Edt_Syn_kVoiceMode},
        {arden5::SynthA, arden5::Edt_Syn_kGlideRate_revB, 3, arden6::SynA, arden6::Edt_Syn_kGlideRate},
        {arden5::SynthA, arden5::Edt_Syn_kSmpNameHash_Private, 2147483647, arden6::SynA,
         arden6::Edt_Syn_kSmpNameHash_Private},
        {arden5::SynthB, arden5::Edt_Syn_kAmpEnvAtc, 3, arden6::SynB, arden6::Edt_Syn_kAmpEnvAtk},
    };
    CArchive source = quietArden5();
    // A refused value stops the test here; otherwise the row would be compared with a number the
    // source never held.
    for (const SRow& row : rows)
        ASSERT_TRUE(source.SetValue(row.srcBuffer, row.srcParam, row.value)) << arden5::EParam_toString(row.srcParam);
    const Conversion::SConverted converted = convert(source, "ta5p");
    // After a failed conversion the Arden 6 program stays at its defaults, so going on would only
    // add misleading mismatches for the rows.
    ASSERT_EQ(converted.result, 0);
    EXPECT_EQ(converted.remarks(), Strings{});
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(arden6::EBuffer_toString(row.destBuffer) + " - " + arden6::EParam_toString(row.destParam));
        EXPECT_EQ(converted.value(row.destBuffer, row.destParam), row.value);
    }
}

// Each row gets a program and a conversion of its own, so its result and remarks belong to one
// value. A result of 0 comes with no remark, 1 with a remark and a file that is still written, and
// 2 with a failed driver and no file.
TEST(Arden5ToArden6, RecodedValues)
{
    struct SCase
    {
        const char* name;
        arden5::EBuffer srcBuffer;
        arden5::EParam srcParam;
        int value;  // stored even where the layout's range refuses it, as a damaged file holds it
        arden6::EBuffer destBuffer;
        arden6::EParam destParam;
        // Compared only when a file was written, so the 0 in the rows with result 2 is not
        // checked.
        int target;
        Strings remarks;
        int result;
    };
    using namespace arden5;
    namespace a6 = arden6;
    // Split position moves up by one, split mode gives 1 only for 1, and zones 0, 1, 2, 3 become
    // 0, 2, 1, 1. Vibrato rate follows value * 127 / 60 with the fraction dropped: 30 gives 63.5
    // and so 63, 35 gives 74, and 61 gives 129, which the target refuses. One envelope value feeds
    // both decay and release, so -26 needs two rows, 71 for decay and 58 for release. Envelope 0
    // still converts but leaves a remark, while 61, 63 and -61 lie outside -60 to 60 and fail.
    const SCase cases[] = {
        {"split position 0", MultiCom, Edt_Com_kSplPos, 0, a6::MultiCom, a6::Edt_Com_kSplitPosition, 1, {}, 0},
        {"split position 3", MultiCom, Edt_Com_kSplPos, 3, a6::MultiCom, a6::Edt_Com_kSplitPosition, 4, {}, 0},
        {"split position 6", MultiCom, Edt_Com_kSplPos, 6, a6::MultiCom, a6::Edt_Com_kSplitPosition, 7, {}, 0},
        {"split position 7", MultiCom, Edt_Com_kSplPos, 7, a6::MultiCom, a6::Edt_Com_kSplitPosition, 8, {}, 0},
        {"split mode 0", MultiCom, Edt_Com_kSplMode, 0, a6::MultiCom, a6::Edt_Com_kSplitEnable, 0, {}, 0},
        {"split mode 1", MultiCom, Edt_Com_kSplMode, 1, a6::MultiCom, a6::Edt_Com_kSplitEnable, 1, {}, 0},
        {"split mode 2", MultiCom, Edt_Com_kSplMode, 2, a6::MultiCom, a6::Edt_Com_kSplitEnable, 0, {}, 0},
        {"split mode 7", MultiCom, Edt_Com_kSplMode, 7, a6::MultiCom, a6::Edt_Com_kSplitEnable, 0, {}, 0},
        {"piano A zone 0", PianoA, Edt_Pno_kKbZone, 0, a6::PnoA, a6::Edt_Pno_kKbdZone, 0, {}, 0},
        {"piano A zone 1", PianoA, Edt_Pno_kKbZone, 1, a6::PnoA, a6::Edt_Pno_kKbdZone, 2, {}, 0},
        {"piano B zone 2", PianoB, Edt_Pno_kKbZone, 2, a6::PnoB, a6::Edt_Pno_kKbdZone, 1, {}, 0},
        {"piano B zone 3", PianoB, Edt_Pno_kKbZone, 3, a6::PnoB, a6::Edt_Pno_kKbdZone, 1, {}, 0},
        {"synth A zone 0", SynthA, Edt_Syn_kKbZone, 0, a6::SynA, a6::Edt_Syn_kKbdZone, 0, {}, 0},
        {"synth A zone 1", SynthA, Edt_Syn_kKbZone, 1, a6::SynA, a6::Edt_Syn_kKbdZone, 2, {}, 0},
        {"synth B zone 2", SynthB, Edt_Syn_kKbZone, 2, a6::SynB, a6::Edt_Syn_kKbdZone, 1, {}, 0},
        {"synth B zone 3", SynthB, Edt_Syn_kKbZone, 3, a6::SynB, a6::Edt_Syn_kKbdZone, 1, {}, 0},
        {"timbre 0", PianoA, Edt_Pno_kTimbre, 0, a6::PnoA, a6::Edt_Pno_kEq, 0, {}, 0},
        {"timbre 1", PianoA, Edt_Pno_kTimbre, 1, a6::PnoA, a6::Edt_Pno_kEq, 1, {}, 0},
        {"timbre 5", PianoB, Edt_Pno_kTimbre, 5, a6::PnoB, a6::Edt_Pno_kEq, 5, {}, 0},
        {"timbre 7", PianoB, Edt_Pno_kTimbre, 7, a6::PnoB, a6::Edt_Pno_kEq, 7, {}, 0},
        {"vibrato rate 0", SynthA, Edt_Syn_kVibratoRate, 0, a6::SynA, a6::Edt_Syn_kVibRate, 0, {}, 0},
        {"vibrato rate 1", SynthA, Edt_Syn_kVibratoRate, 1, a6::SynA, a6::Edt_Syn_kVibRate, 2, {}, 0},
        {"vibrato rate 30", SynthA, Edt_Syn_kVibratoRate, 30, a6::SynA, a6::Edt_Syn_kVibRate, 63, {}, 0},
        {"vibrato rate 35 truncated", SynthB, Edt_Syn_kVibratoRate, 35, a6::SynB, a6::Edt_Syn_kVibRate, 74, {}, 0},
        {"vibrato rate 60", SynthB, Edt_Syn_kVibratoRate, 60, a6::SynB, a6::Edt_Syn_kVibRate, 127, {}, 0},
        {"vibrato rate 61 maps above the target", SynthA, Edt_Syn_kVibratoRate, 61, a6::SynA, a6::Edt_Syn_kVibRate,
         0, {"Synth A: Unable to set SynA - Edt_Syn_kVibRate"}, 2},
        {"vibrato delay 0", SynthA, Edt_Syn_kVibratoDly, 0, a6::SynA, a6::Edt_Syn_kVibDly, 7, {}, 0},
        {"vibrato delay 1", SynthA, Edt_Syn_kVibratoDly, 1, a6::SynA, a6::Edt_Syn_kVibDly, 15, {}, 0},
        {"vibrato delay 3", SynthB, Edt_Syn_kVibratoDly, 3, a6::SynB, a6::Edt_Syn_kVibDly, 1, {}, 0},
        {"envelope 0", SynthA, Edt_Syn_kAmpEnvDcyRls, 0, a6::SynA, a6::Edt_Syn_kAmpEnvRelease, 59,
         {"Synth A: Unable to map envelope release"}, 1},
        {"envelope 0 decay", SynthB, Edt_Syn_kAmpEnvDcyRls, 0, a6::SynB, a6::Edt_Syn_kAmpEnvDecay, 127,
         {"Synth B: Unable to map envelope release"}, 1},
        {"envelope 1", SynthA, Edt_Syn_kAmpEnvDcyRls, 1, a6::SynA, a6::Edt_Syn_kAmpEnvRelease, 5, {}, 0},
        {"envelope 39", SynthA, Edt_Syn_kAmpEnvDcyRls, 39, a6::SynA, a6::Edt_Syn_kAmpEnvRelease, 80, {}, 0},
        {"envelope 39 decay", SynthA, Edt_Syn_kAmpEnvDcyRls, 39, a6::SynA, a6::Edt_Syn_kAmpEnvDecay, 127, {}, 0},
        {"envelope 60", SynthB, Edt_Syn_kAmpEnvDcyRls, 60, a6::SynB, a6::Edt_Syn_kAmpEnvRelease, 127, {}, 0},
        {"envelope -26", SynthA, Edt_Syn_kAmpEnvDcyRls, -26, a6::SynA, a6::Edt_Syn_kAmpEnvRelease, 58, {}, 0},
        {"envelope -26 decay", SynthA, Edt_Syn_kAmpEnvDcyRls, -26, a6::SynA, a6::Edt_Syn_kAmpEnvDecay, 71, {}, 0},
        {"envelope -60 decay", SynthB, Edt_Syn_kAmpEnvDcyRls, -60, a6::SynB, a6::Edt_Syn_kAmpEnvDecay, 0, {}, 0},
        {"envelope 61", SynthA, Edt_Syn_kAmpEnvDcyRls, 61, a6::SynA, a6::Edt_Syn_kAmpEnvRelease, 0,
         {"Synth A: Delay time calculation out of range"}, 2},
        {"envelope 63", SynthB, Edt_Syn_kAmpEnvDcyRls, 63, a6::SynB, a6::Edt_Syn_kAmpEnvRelease, 0,
         {"Synth B: Delay time calculation out of range"}, 2},
        {"envelope -61", SynthA, Edt_Syn_kAmpEnvDcyRls, -61, a6::SynA, a6::Edt_Syn_kAmpEnvRelease, 0,
         {"Synth A: Delay time calculation out of range"}, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive source = quietArden5();
        // Serves the in-range rows too: the range is widened only where the value needs it and is
        // put back afterwards.
        Conversion::setDamaged(source, c.srcBuffer, c.srcParam, c.value);
        const Conversion::SConverted converted = convert(source, "ta5p");
        // A failed driver's code stays in the report; the entry gives 5.
        EXPECT_EQ(converted.result, c.result < 2 ? c.result : 5);
        EXPECT_EQ(converted.report.result, c.result);
        EXPECT_EQ(converted.remarks(), c.remarks);
        EXPECT_EQ(converted.written, c.result < 2);
        // With no file, the program would only show the Arden 6 defaults.
        if (converted.written)
        {
            EXPECT_EQ(converted.value(c.destBuffer, c.destParam), c.target);
        }
    }
}

// The map accepts zones 0 to 3 and throws an int for 4 and for -1. It is called directly on a
// converter here, so the exception itself reaches the test instead of a result code.
TEST(Arden5ToArden6, KeyboardZoneMapRejectsZonesPastThree)
{
    CArchive source = quietArden5();
    CArchive dest(arden6::ArchiveConfig);
    programConverter::SProgramReport report("program");
    arden5ToArden6::CMultiConverter converter(dest, source, report, {});
    EXPECT_THROW(converter.MapKbdZone(4), int);
    EXPECT_THROW(converter.MapKbdZone(-1), int);
    EXPECT_EQ(converter.MapKbdZone(3), 1);
    // Neither building the converter nor a refused zone may open a layer in the report.
    EXPECT_TRUE(report.layers.empty());
}

// These source values have nowhere to land in Arden 6, and dropping them still counts as full
// success: result 0 and no remark.
TEST(Arden5ToArden6, ValuesWithoutAnArden6PlaceAreNotCarriedAndNotRemarked)
{
    struct SCase
    {
        const char* name;
        arden5::EBuffer buffer;
        arden5::EParam param;
        int value;
    };
    // The layer detune is stored in MultiCom although its parameter name carries the Pno prefix,
    // so the buffer can't be inferred from the name.
    const SCase cases[] = {
        {"transpose on", arden5::MultiCom, arden5::Edt_Com_kTransposeEnable, 1},
        {"transpose +5", arden5::MultiCom, arden5::Edt_Com_kTransposeValue, 5},
        {"layer detune", arden5::MultiCom, arden5::Edt_Pno_kLayerDetune, 2},
        {"sample position", arden5::SynthB, arden5::Edt_Syn_kSmpPos, 100},
        {"synth timbre", arden5::SynthA, arden5::Edt_Syn_kTimbre, 2},
        {"end-of-life vibrato mode", arden5::SynthA, arden5::Edt_Syn_kVibratoMode_EOL, 3},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive source = quietArden5();
        // SetValue must accept the value; after a refusal there would be nothing to drop, and the
        // row could pass without testing anything.
        ASSERT_TRUE(source.SetValue(c.buffer, c.param, c.value));
        const Conversion::SConverted converted = convert(source, "ta5p");
        EXPECT_EQ(converted.result, 0);
        EXPECT_EQ(converted.remarks(), Strings{});
        // Nothing reaches the Arden 6 transpose.
        EXPECT_EQ(converted.value(arden6::MultiCom, arden6::Edt_Com_kTransposeEnable), 0);
        // The row that stored +5 also has to read 1 here, so a copied transpose would show up as
        // 5.
        EXPECT_EQ(converted.value(arden6::MultiCom, arden6::Edt_Com_kTransposeValue), 1);
    }
}
