#include "External/Brusk/Codec/DSP.h"

#include <cmath>
#include <cstdint>

namespace Brusk::Codec::TQ1
{
namespace DSPDetail
{
constexpr double kLevelOne = 1048576.0;       // 2^20
constexpr double kDecayOne = 8388608.0;       // 2^23
constexpr int kNoDecay = -8388608;            // -2^23

// Values beyond the int range (and NaN) would make the cast undefined; they saturate (NaN gives 0).
int SaturateToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return int(value);
}

int SignExtend24(int value)
{
    const int low = value & 0xFFFFFF;
    return (low & 0x800000) ? low - 0x1000000 : low;
}
}  // namespace DSPDetail

double Get0dB(int bits) { return std::ldexp(1.0, bits - 1); }

int Level2DSP(double dB) { return DSPDetail::SaturateToInt(std::pow(10.0, dB / 20.0) * DSPDetail::kLevelOne + 0.5); }

double DSP2Level(int value) { return 20.0 * std::log10(value / DSPDetail::kLevelOne); }

int Detune2DSP(int cents) { return int32_t(int64_t(cents) * 256 / 100); }

int DSP2Detune(int value)
{
    const int64_t scaled = int64_t(value) * 100;
    const int64_t magnitude = ((scaled < 0 ? -scaled : scaled) + 128) / 256;
    return int(scaled < 0 ? -magnitude : magnitude);
}

int Decay2DSP(double seconds, double rate)
{
    if (!(seconds > 0))
        return DSPDetail::kNoDecay;
    return -int(std::pow(0.01, 1.0 / (seconds * rate)) * DSPDetail::kDecayOne);
}

double DSP2Decay(int value, double rate)
{
    const int v = DSPDetail::SignExtend24(value);
    // A positive factor would grow rather than decay; it has no time.
    if (v == DSPDetail::kNoDecay || v > 0)
        return 0.0;
    return 1.0 / (-0.5 * std::log10((-v + 0.5) / DSPDetail::kDecayOne) * rate);
}

float DSP2DecayFloat(int value, double rate)
{
    const int v = DSPDetail::SignExtend24(value);
    float seconds = float(DSP2Decay(value, rate));
    if (v == DSPDetail::kNoDecay || v > 0)
        return seconds;
    // Decay2DSP grows in magnitude with the time, so a float that lands just
    // outside the interval is moved toward it one step at a time.
    for (int step = 0; step < 64; ++step)
    {
        const int back = Decay2DSP(seconds, rate);
        if (back == v)
            break;
        seconds = std::nextafter(seconds, back > v ? HUGE_VALF : 0.0f);
    }
    return seconds;
}

void GetDSPNormalize(double x, int* mantissa, int* exponent)
{
    int e = 0;
    if (x == 0 || !std::isfinite(x))
    {
        *mantissa = 0;
        *exponent = 0;
        return;
    }
    while (std::fabs(x) >= 1.0)
    {
        x /= 2;
        ++e;
    }
    while (std::fabs(x) < 0.5)
    {
        x *= 2;
        --e;
    }
    *mantissa = int(x * DSPDetail::kDecayOne);
    *exponent = e;
}

double GetDoubleNormalize(int mantissa, int exponent) { return std::ldexp(double(mantissa), exponent - 23); }
}  // namespace Brusk::Codec::TQ1
