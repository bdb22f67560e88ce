#pragma once

// Conversions between the attribute units (dB, cents, seconds) and the
// fixed-point forms the instrument's signal processor keeps in the map and
// stroke sections. The rounding of each direction is part of the file
// format: a file that is decoded and encoded again keeps its stored values.

namespace Brusk::Codec::TQ1
{
// Full scale of a signed sample of the given depth: 2^(bits - 1).
double Get0dB(int bits);

// Linear gain with 20 fraction bits, rounded half up.
int Level2DSP(double dB);
double DSP2Level(int value);

// 1/256 semitone units, truncated toward zero.
int Detune2DSP(int cents);
// Cents, rounded half away from zero.
int DSP2Detune(int value);

// The per-update factor (a negative 24-bit fraction) that reaches -40 dB
// after the given time; a time of 0 or less gives -2^23 (no decay).
int Decay2DSP(double seconds, double rate);
// The time back from a factor; only its low 24 bits count. The time is
// taken at the middle of the interval that Decay2DSP truncates to the
// factor, so that converting it back gives the same factor.
double DSP2Decay(int value, double rate);
// As DSP2Decay, for a time kept as a float: the float nearest the middle
// that still converts back to the same factor.
float DSP2DecayFloat(int value, double rate);

// Splits x into a mantissa in [0.5, 1) (sign kept, stored with 23 fraction
// bits, truncated) and an exponent with x = mantissa * 2^exponent.
void GetDSPNormalize(double x, int* mantissa, int* exponent);
double GetDoubleNormalize(int mantissa, int exponent);
}  // namespace Brusk::Codec::TQ1
