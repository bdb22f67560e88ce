/*
 * Converts preset records between the three versions through fixed positions. Going up from
 * version 5, small indexes expand through lookup tables laid over a set of defaults; going down,
 * thresholds sort the wider values back into indexes, with some loss. The same two 24-value
 * helpers serve version-7 and version-9 arrays. Positions past 23 of a version-9 target are
 * written only when the source is version 7.
 */
#include "instrument-protocol/TavloSmp/Preset.h"

#include <algorithm>

namespace Pellix::TavloSmp
{
namespace PresetDetail
{
// The first 24 values are shared by versions 7 and 9, so the 5 <-> 7 rules work on them directly.
void Convert5To24(const SPreset5& from, int32_t* to)
{
    // Defaults go in first, so an index out of range below leaves its default standing instead of
    // stale target data.
    const SPreset7 defaults;
    std::copy(defaults.value, defaults.value + SPreset7::kCnt, to);
    const int32_t* p5 = from.value;
    if (p5[3] == 1)
    {
        static const int32_t kValue4[] = {0, 32, 127, 127};
        static const int32_t kValue12[] = {127, 65, 41};
        static const int32_t kValue16[] = {0, 63, 87};
        if (p5[4] >= 0 && p5[4] <= 3)
            to[4] = kValue4[p5[4]];
        to[10] = 0;
        to[14] = 3;
        if (p5[5] >= 0 && p5[5] <= 2)
        {
            to[12] = kValue12[p5[5]];
            to[16] = kValue16[p5[5]];
        }
    }
    if (p5[0] >= 0 && p5[0] <= 2)
    {
        static const int32_t kValue1[] = {127, 102, 75};
        static const int32_t kValue2[] = {127, 0, 0};
        to[1] = kValue1[p5[0]];
        to[2] = kValue2[p5[0]];
    }
    if (p5[1] >= 0 && p5[1] <= 3)
    {
        static const int32_t kValue3[] = {11, 32, 43, 62};
        to[3] = kValue3[p5[1]];
    }
}

void Convert24To5(const int32_t* p7, SPreset5& to)
{
    to = SPreset5{};
    int32_t* p5 = to.value;
    // The source has no counterpart of this switch, so a version-5 record that held 0 here comes
    // back with 1.
    p5[3] = 1;
    // The thresholds separate the table values of Convert5To24: 0, 32 and 127 give 0, 1 and 2.
    // Index 3 also expands to 127, so it comes back as 2.
    p5[4] = p7[4] <= 31 ? 0 : p7[4] > 126 ? 2 : 1;
    p5[5] = p7[12] > 100 ? 0 : p7[12] < 51 ? 2 : 1;
    p5[0] = p7[2] == 127 ? 0 : p7[1] < 76 ? 2 : 1;
    p5[1] = p7[3] <= 22 ? 0 : p7[3] <= 38 ? 1 : p7[3] <= 49 ? 2 : 3;
}
}  // namespace PresetDetail

void SPreset7::SetDefaults()
{
    std::fill(value, value + kCnt, 0);
    value[1] = 127;
    value[2] = 127;
    value[6] = 59;
    value[7] = 127;
    value[8] = 30;
    value[12] = 127;
}

SPreset9::SPreset9()
{
    std::fill(value, value + kCnt, 0);
    const SPreset7 shared;
    std::copy(shared.value, shared.value + kSharedCnt, value);
    // 6 is the code that S_GetFltType gives for value 12 at its default of 127.
    value[26] = 6;
}

int32_t SPreset9::S_GetFltType(SPreset7::EFltType type, SPreset7::EFltSlope slope, int value)
{
    if (value == 127)
        return 6;
    switch (int32_t(type))
    {
    case 0: return slope == 0 ? 2 : slope == 1 ? 1 : 0;
    case 6: return 3;
    case 7: return slope == 0 ? 5 : 4;
    default: return 1;
    }
}

void Convert(const SPreset5& from, SPreset7& to) { PresetDetail::Convert5To24(from, to.value); }
void Convert(const SPreset7& from, SPreset5& to) { PresetDetail::Convert24To5(from.value, to); }
void Convert(const SPreset9& from, SPreset5& to) { PresetDetail::Convert24To5(from.value, to); }
void Convert(const SPreset5& from, SPreset9& to) { PresetDetail::Convert5To24(from, to.value); }

void Convert(const SPreset9& from, SPreset7& to) { std::copy(from.value, from.value + SPreset7::kCnt, to.value); }

// Positions not assigned here, such as 27 to 73, and flag 3 keep what the target held.
void Convert(const SPreset7& from, SPreset9& to)
{
    const int32_t* p7 = from.value;
    int32_t* p9 = to.value;
    std::copy(p7, p7 + SPreset7::kCnt, p9);
    p9[26] = SPreset9::S_GetFltType(SPreset7::EFltType(p7[10]), SPreset7::EFltSlope(p7[11]), p7[12]);
    p9[25] = p7[4] / 32;
    p9[24] = p7[2] == 0 ? 1 : 0;
    p9[74] = p9[75] = p9[76] = p7[3];
    p9[77] = p9[78] = p9[79] = 0;
    const int32_t c = (p7[14] >= 1 && p7[14] <= 3) ? 4 * p7[14] : 0;
    p9[80] = p7[12];
    // Summed in 64 bits so the addition cannot overflow before the cap: value 12 = 100 with value
    // 14 = 3 gives c = 12, hence 124 here and 148 cut to 127 below.
    p9[81] = std::min<int64_t>(127, int64_t(p7[12]) + 2 * c);
    p9[82] = std::min<int64_t>(127, int64_t(p7[12]) + 4 * c);
    to.flag1 = false;
    to.flag2 = false;
    p9[84] = 0;
}
}  // namespace Pellix::TavloSmp
