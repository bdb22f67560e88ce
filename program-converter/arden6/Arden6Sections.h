#pragma once

// What the Dorsa 2 and the Arden 5 section converters share.

#include "program-converter/arden6/Arden6Convert.h"
#include "program-converter/layouts/arden6_archive.h"

namespace arden6
{
// The combined decay/release value of a synth layer, written as the Arden 6
// decay and release into the converter's current destination buffer.
// positiveRelease gives the release for a value above 0, or -1 when there is
// none; a value without a release fails the conversion before anything is
// written.
template <class Converter>
void writeEnvelope(Converter& converter, int value, int (*positiveRelease)(int))
{
    int decay = 127;
    int release = 59;
    if (value > 0)
        release = positiveRelease(value);
    else if (value < 0)
    {
        release = releaseFromDecay(value);
        decay = (127 * value + 7620) / 60;
    }
    if (release < 0)
    {
        converter.pushBackReport("Delay time calculation out of range");
        converter.setConversionResult(programConverter::Failed);
        throw 1;
    }
    converter.set(Edt_Syn_kAmpEnvDecay, decay);
    converter.set(Edt_Syn_kAmpEnvRelease, release);
    if (value == 0)
    {
        converter.pushBackReport("Unable to map envelope release");
        converter.setConversionResult(programConverter::OkWithRemarks);
    }
}
}  // namespace arden6
