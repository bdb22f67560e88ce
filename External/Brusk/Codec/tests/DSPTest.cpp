/*
 * Checks the conversions between musical units and fixed-point DSP words for level, detune, decay
 * and normalized numbers. Tables pin single values, including rounding, saturation and infinity,
 * and the later tests run whole 24-bit ranges through a conversion and back. Those loops count
 * every failure but print only the first few, so a broken conversion does not flood the log.
 */
#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/DSP.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Brusk::Codec::TQ1;

namespace DSPTests
{
constexpr double kRate = SMetric::kEnvelopeUpdateRate;

// Maps 0x800000 to -8388608 and 0xFFFFFF to -1, the signed form in which Decay2DSP returns its
// words.
int SignExtend24(unsigned word) { return (word & 0x800000) ? int(word) - 0x1000000 : int(word); }
}  // namespace DSPTests

TEST(DSP, Conversions)
{
    struct SCase
    {
        const char* name;
        double actual;
        double expected;
    };
    int mantissa = 0, exponent = 0;
    // Level 0 is 2^20, and -6 gives 2^20 * 10^(-6/20), about 525533. Writing detune truncates, 1 *
    // 2.56 to 2, while reading rounds, 2 / 2.56 = 0.78 to 1. A decay word of -8388608 is a factor
    // of 1, so it stands for time 0.
    const SCase kCases[] = {
        {"Level2DSP(0)", double(Level2DSP(0)), 1048576},
        {"Level2DSP(-6)", double(Level2DSP(-6)), 525533},
        {"Level2DSP(+6)", double(Level2DSP(6)), 2092184},
        {"Level2DSP(-inf)", double(Level2DSP(-INFINITY)), 0},
        {"Level2DSP(+1000) saturates", double(Level2DSP(1000)), 2147483647},
        {"DSP2Level(1048576)", DSP2Level(1048576), 0},
        {"Detune2DSP(100)", double(Detune2DSP(100)), 256},
        {"Detune2DSP(-50)", double(Detune2DSP(-50)), -128},
        {"Detune2DSP(1) truncates", double(Detune2DSP(1)), 2},
        {"Detune2DSP(-1) truncates toward zero", double(Detune2DSP(-1)), -2},
        {"DSP2Detune(-128)", double(DSP2Detune(-128)), -50},
        {"DSP2Detune(1)", double(DSP2Detune(1)), 0},
        {"DSP2Detune(-100)", double(DSP2Detune(-100)), -39},
        {"DSP2Detune(2) rounds half away", double(DSP2Detune(2)), 1},
        {"Decay2DSP(0)", double(Decay2DSP(0, DSPTests::kRate)), -8388608},
        {"Decay2DSP(-1)", double(Decay2DSP(-1, DSPTests::kRate)), -8388608},
        {"DSP2Decay(-8388608)", DSP2Decay(-8388608, DSPTests::kRate), 0},
        {"DSP2Decay(8388608), only 24 bits count", DSP2Decay(8388608, DSPTests::kRate), 0},
        {"DSP2Decay of a growing factor", DSP2Decay(5, DSPTests::kRate), 0},
        {"Get0dB(16)", Get0dB(16), 32768},
        {"Get0dB(14)", Get0dB(14), 8192},
        {"GetDoubleNormalize(6291456, 2)", GetDoubleNormalize(6291456, 2), 3.0},
        {"GetDoubleNormalize(4194304, -1)", GetDoubleNormalize(4194304, -1), 0.25},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.actual, c.expected, 1e-9);
    }

    struct SNormCase
    {
        const char* name;
        double x;
        int mantissa;
        int exponent;
    };
    // A value is mantissa / 2^23 * 2^exponent: 3.0 is 0.75 * 4, and 0.75 * 8388608 is 6291456.
    const SNormCase kNorm[] = {
        {"3.0", 3.0, 6291456, 2},
        {"0.25", 0.25, 4194304, -1},
        {"zero", 0.0, 0, 0},
        {"negative keeps its sign", -3.0, -6291456, 2},
        {"one", 1.0, 4194304, 1},
        {"infinity does not hang", INFINITY, 0, 0},
    };
    for (const auto& c : kNorm)
    {
        SCOPED_TRACE(c.name);
        // Both outputs keep the previous case's numbers, so zero and infinity pass only if the
        // function itself writes 0 to each.
        GetDSPNormalize(c.x, &mantissa, &exponent);
        EXPECT_EQ(mantissa, c.mantissa);
        EXPECT_EQ(exponent, c.exponent);
    }
}

TEST(DSP, DecayMeetsFortyDecibelsAfterItsTime)
{
    // The factor applied once per update reaches 0.01 after time * rate updates.
    const double seconds = 1.5;
    const int value = Decay2DSP(seconds, DSPTests::kRate);
    // The word holds the negated factor scaled by 2^23, so the sign is turned back before
    // dividing.
    const double factor = -value / 8388608.0;
    EXPECT_NEAR(std::pow(factor, seconds * DSPTests::kRate), 0.01, 1e-3);
    EXPECT_NEAR(DSP2Decay(value, DSPTests::kRate), seconds, 1e-3);
}

TEST(DSP, LevelWordsSurviveReadAndWrite)
{
    unsigned failures = 0;
    for (int word = 0; word < 0x1000000; ++word)
        if (Level2DSP(DSP2Level(word)) != word && ++failures < 5)
            ADD_FAILURE() << "level word " << word;
    EXPECT_EQ(failures, 0u);
}

TEST(DSP, DetuneValuesSurviveWriteAndRead)
{
    // Cents are coarser than the stored 1/256 semitones: every cent value
    // written reads back unchanged, and a word from elsewhere settles on the
    // nearest cent after one read, less than one cent (2.56 units) away.
    unsigned failures = 0;
    // The limits are the cents that fit a signed 24-bit word: -3276800 * 2.56 is exactly -8388608,
    // and 3276799 * 2.56 truncates to 8388605.
    for (int cents = -3276800; cents <= 3276799; ++cents)
        if (DSP2Detune(Detune2DSP(cents)) != cents && ++failures < 5)
            ADD_FAILURE() << "cents " << cents;
    for (int word = -0x800000; word < 0x800000; ++word)
    {
        const int once = Detune2DSP(DSP2Detune(word));
        // Word 3 reads as 1 cent and settles on 2, a distance of 1. Whole units less than 2.56
        // apart differ by at most 2.
        if ((Detune2DSP(DSP2Detune(once)) != once || std::abs(once - word) > 2) && ++failures < 10)
            ADD_FAILURE() << "word " << word;
    }
    EXPECT_EQ(failures, 0u);
}

TEST(DSP, DecayWordsSurviveReadAndWrite)
{
    // Every decaying factor (negative 24-bit words) comes back from its time,
    // also when the time is kept as a float as the stroke attributes do.
    unsigned failures = 0;
    for (unsigned word = 0x800000; word <= 0xFFFFFF; ++word)
    {
        const int value = DSPTests::SignExtend24(word);
        // The word goes in without sign extension and must come back as the negative value, which
        // relies on DSP2Decay using only the low 24 bits.
        if (Decay2DSP(DSP2Decay(int(word), DSPTests::kRate), DSPTests::kRate) != value && ++failures < 5)
            ADD_FAILURE() << "double, word " << word;
        if (Decay2DSP(DSP2DecayFloat(int(word), DSPTests::kRate), DSPTests::kRate) != value && ++failures < 10)
            ADD_FAILURE() << "float, word " << word;
    }
    EXPECT_EQ(failures, 0u);
}
