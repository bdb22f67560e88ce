/*
 * Checks that Dorsa 2 parameters reach Arden 6 under the same name with the same value, and tests
 * separately those that follow a rule, such as split position and envelope. The tests save a Dorsa
 * 2 program as a td2p file, convert it and compare the result, the remarks and the Arden 6 values.
 * Except where the zero envelope is itself the subject, they start from the quiet program, whose
 * envelopes of 10 give no remark.
 */
#include "program-converter/arden6/tests/Conversion.h"

#include <gtest/gtest.h>

using Conversion::convert;
using Conversion::quietDorsa2;
using Strings = std::vector<std::string>;

TEST(Dorsa2ToArden6, EverySameNamedParameterIsCarried)
{
    // Each parameter away from its default, at its far end; the ones with a
    // rule of their own are left out here.
    const std::string ruled[] = {"Edt_Com_kSplitPosition", "Edt_Com_kFxSectionFocus_private", "Edt_Pno_kAcoustic",
                                 "Edt_Syn_kAmpEnvDcyRls", "Edt_Syn_kSmpTimbre", "XXX_Reserved"};
    CArchive source = quietDorsa2();
    int carried = 0;
    for (int buffer = dorsa2::MultiCom; buffer <= dorsa2::SynFxB; ++buffer)
        for (int param = 0; param <= dorsa2::XXX_Reserved; ++param)
        {
            const SParamInfo& info = std::as_const(source).GetBuffer(buffer).GetParamInfo(param);
            if (!info.IsPresent() || std::ranges::count(ruled, dorsa2::EParam_toString(param)))
                continue;
            // Takes the maximum unless that is already the default, and then the minimum: a 0 to 1
            // switch with default 1 is set to 0. A parameter left at its default could compare
            // equal even if nothing had copied it.
            ASSERT_TRUE(source.SetValue(buffer, param, info.defaultValue == info.max ? info.min : info.max));
            ++carried;
        }
    const Conversion::SConverted converted = convert(source, "td2p");
    ASSERT_EQ(converted.result, 0);
    EXPECT_EQ(converted.remarks(), Strings{});
    for (int buffer = dorsa2::MultiCom; buffer <= dorsa2::SynFxB; ++buffer)
        for (int param = 0; param <= dorsa2::XXX_Reserved; ++param)
        {
            const std::string name = dorsa2::EParam_toString(param);
            if (!std::as_const(source).GetBuffer(buffer).GetParamInfo(param).IsPresent() ||
                std::ranges::count(ruled, name))
                continue;
            SCOPED_TRACE(dorsa2::EBuffer_toString(buffer) + " - " + name);
            // The parameter number is looked up by name because each layout has its own numbering,
            // while the buffer number is used unchanged for both, so the two EBuffer enums must
            // agree from MultiCom to SynFxB.
            const int target = ProgramFiles::paramByName(arden6::ArchiveConfig, name);
            ASSERT_GE(target, 0);
            EXPECT_EQ(converted.program.GetValue(buffer, target), source.GetValue(buffer, param));
        }
    // Guards against a pass with next to nothing tested, should the presence check or the ruled
    // list skip too much.
    EXPECT_GT(carried, 150);
}

// The positions tried up to 8 keep their number. Position 9 is valid in Dorsa 2 but is lowered to
// 8, which costs a remark and result 1.
TEST(Dorsa2ToArden6, SplitPosition)
{
    struct SCase
    {
        int source, target;
        Strings remarks;
        int result;
    };
    const SCase cases[] = {
        {0, 0, {}, 0},
        {3, 3, {}, 0},
        {8, 8, {}, 0},
        {9, 8, {"Global: Mapping splitpoint from C7 to F6"}, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.source);
        CArchive source = quietDorsa2();
        ASSERT_TRUE(source.SetValue(dorsa2::MultiCom, dorsa2::Edt_Com_kSplitPosition, c.source));
        const Conversion::SConverted converted = convert(source, "td2p");
        EXPECT_EQ(converted.result, c.result);
        EXPECT_EQ(converted.value(arden6::MultiCom, arden6::Edt_Com_kSplitPosition), c.target);
        EXPECT_EQ(converted.remarks(), c.remarks);
    }
}

// The sign of the source value decides how it is split. Above 0, decay stays at 127 and release is
// value * 127 / 60 with the fraction dropped, so 30 gives 63. Below 0, decay is (60 + value) * 127
// / 60, so -26 gives 34 * 127 / 60, or 71, and release falls from 59 to 0 on a curve of its own.
// At 61 the release would be 129 and its write is refused, whereas -61 is stopped in the
// calculation.
TEST(Dorsa2ToArden6, EnvelopeSplitsIntoDecayAndRelease)
{
    struct SCase
    {
        int value;
        dorsa2::EBuffer layer;
        int decay, release;
        Strings remarks;
        int result;
    };
    const SCase cases[] = {
        {0, dorsa2::SynA, 127, 59, {"Synth A: Unable to map envelope release"}, 1},
        {0, dorsa2::SynB, 127, 59, {"Synth B: Unable to map envelope release"}, 1},
        {1, dorsa2::SynA, 127, 2, {}, 0},
        {30, dorsa2::SynA, 127, 63, {}, 0},
        {60, dorsa2::SynB, 127, 127, {}, 0},
        {-1, dorsa2::SynA, 124, 59, {}, 0},
        {-26, dorsa2::SynA, 71, 58, {}, 0},
        {-30, dorsa2::SynB, 63, 50, {}, 0},
        {-60, dorsa2::SynA, 0, 0, {}, 0},
        // Values only a damaged file holds.
        {-61, dorsa2::SynA, 0, 0, {"Synth A: Delay time calculation out of range"}, 2},
        {61, dorsa2::SynB, 0, 0, {"Synth B: Unable to set SynB - Edt_Syn_kAmpEnvRelease\n"}, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        CArchive source = quietDorsa2();
        Conversion::setDamaged(source, c.layer, dorsa2::Edt_Syn_kAmpEnvDcyRls, c.value);
        const Conversion::SConverted converted = convert(source, "td2p");
        // A failed driver's code stays in the report; the entry gives 5.
        EXPECT_EQ(converted.result, c.result < 2 ? c.result : 5);
        EXPECT_EQ(converted.report.result, c.result);
        EXPECT_EQ(converted.remarks(), c.remarks);
        EXPECT_EQ(converted.written, c.result < 2);
        if (!converted.written)
            continue;
        const arden6::EBuffer layer = c.layer == dorsa2::SynA ? arden6::SynA : arden6::SynB;
        EXPECT_EQ(converted.value(layer, arden6::Edt_Syn_kAmpEnvDecay), c.decay);
        EXPECT_EQ(converted.value(layer, arden6::Edt_Syn_kAmpEnvRelease), c.release);
    }
}

// Starts from the layout defaults instead of the quiet program, because there both synth envelopes
// are 0. An envelope sets two parameters but may give only one remark, and Synth A is reported
// before Synth B.
TEST(Dorsa2ToArden6, BothSynthLayersAtEnvelopeZeroGiveOneRemarkEach)
{
    const Conversion::SConverted converted =
        convert(ProgramFiles::program(dorsa2::ArchiveConfig, {1, 2}), "td2p");
    EXPECT_EQ(converted.result, 1);
    EXPECT_EQ(converted.remarks(),
              (Strings{"Synth A: Unable to map envelope release", "Synth B: Unable to map envelope release"}));
}

// The effect settings and the acoustic type of both pianos come out the same for all three
// sources; acoustic 3, for instance, arrives as 1. The same-name test therefore has to leave focus
// and acoustic out.
TEST(Dorsa2ToArden6, ConstantsAreWrittenWhateverTheSourceHeld)
{
    struct SCase
    {
        const char* name;
        int focus, acoustic;
    };
    const SCase cases[] = {{"source at defaults", 0, 1}, {"source the other way", 1, 0}, {"acoustic 3", 0, 3}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive source = quietDorsa2();
        ASSERT_TRUE(source.SetValue(dorsa2::MultiCom, dorsa2::Edt_Com_kFxSectionFocus_private, c.focus));
        for (dorsa2::EBuffer layer : {dorsa2::PnoA, dorsa2::PnoB})
            ASSERT_TRUE(source.SetValue(layer, dorsa2::Edt_Pno_kAcoustic, c.acoustic));
        const Conversion::SConverted converted = convert(source, "td2p");
        ASSERT_EQ(converted.result, 0);
        EXPECT_EQ(converted.value(arden6::MultiCom, arden6::Edt_Com_kFxEnable), 1);
        EXPECT_EQ(converted.value(arden6::MultiCom, arden6::Edt_Com_kFxSectionFocus_private), 1);
        EXPECT_EQ(converted.value(arden6::PnoCom, arden6::Edt_PnoCom_kEffectsSectionModePno_private), 0);
        EXPECT_EQ(converted.value(arden6::SynCom, arden6::Edt_SynCom_kEffectsSectionModeSyn_private), 0);
        EXPECT_EQ(converted.value(arden6::PnoA, arden6::Edt_Pno_kAcoustic), 1);
        EXPECT_EQ(converted.value(arden6::PnoB, arden6::Edt_Pno_kAcoustic), 1);
    }
}

// Timbre 2 must pass as quietly as timbre 0, on either synth layer.
TEST(Dorsa2ToArden6, SampleTimbreIsNotCarriedAndNotRemarked)
{
    for (dorsa2::EBuffer layer : {dorsa2::SynA, dorsa2::SynB})
        for (int timbre : {0, 2})
        {
            SCOPED_TRACE(timbre);
            CArchive source = quietDorsa2();
            ASSERT_TRUE(source.SetValue(layer, dorsa2::Edt_Syn_kSmpTimbre, timbre));
            const Conversion::SConverted converted = convert(source, "td2p");
            EXPECT_EQ(converted.result, 0);
            EXPECT_EQ(converted.remarks(), Strings{});
        }
}
