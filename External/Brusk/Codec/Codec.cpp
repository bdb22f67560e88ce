/*
 * Turns a codec descriptor into the two values that depend on it: the container header's version
 * number and the block coder's constant parameter set. Both lookups switch on the generation and
 * end in a fallback, so a descriptor with no known format yields version 0 and the Void set.
 */
#include "External/Brusk/Codec/Codec.h"

namespace Brusk::Codec
{
using namespace Pellix::TavloSmp;

int GetBinHdrVersion(const SCodec& codec, int revision)
{
    switch (codec.format)
    {
    case kFormat_1: return 8;
    case kFormat_2: return 200 + revision;
    case kFormat_3: return 300 + revision;
    case kFormat_4: return 400 + revision;
    default: return 0;
    }
}

namespace TQ1
{
// Constant-initialised, so every thread may read them at any time.
constinit const SMetric s_kMetricSharc = {kMetric_Sharc, 32, 32, 48, 32, 16352, 32, 4, {32.0 / 15, 32.0 / 15}, {0, 0, 1}, 0};
// Beyond the planar flag, this set asks for a slightly lower density: about 2.05 and 2.11 samples
// per word, against 2.13 above.
constinit const SMetric s_kMetricSharc_v4 = {kMetric_Sharc, 32, 32, 48, 32, 16352, 32, 4, {39.0 / 19, 78.0 / 37}, {0, 0, 1}, 1};
constinit const SMetric s_kMetricFreescale = {kMetric_Freescale, 24, 24, 32, 24, 16368, 127, 3, {1.6, 1.6}, {0, 0, 1}, 0};
constinit const SMetric s_kMetricVoid = {kMetric_Void, 32, 32, 64, 32, 16352, 1, 4, {1.0, 1.0}, {0, 0, 0}, 0};

const SMetric& GetEncodeMetric(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1:
    case kFormat_2: return s_kMetricFreescale;
    case kFormat_3:
    case kFormat_4:
        if (codec.metric == kMetric_Freescale)
            return s_kMetricFreescale;
        if (codec.metric == kMetric_Sharc)
            return codec.format == kFormat_3 ? s_kMetricSharc : s_kMetricSharc_v4;
        return s_kMetricVoid;
    default: return s_kMetricVoid;
    }
}
}  // namespace TQ1
}  // namespace Brusk::Codec
