/*
 * Maps a first-section version to its generation by exact match, so a neighbour such as 31 gives
 * kFormat_None.
 */
#include "instrument-protocol/TavloSmp/TavloSmp.h"

namespace Pellix::TavloSmp
{
EFormat TranslateFormat(unsigned version)
{
    switch (version)
    {
    case 8: return kFormat_1;
    case 11: return kFormat_2;
    case 30: return kFormat_3;
    case 40: return kFormat_4;
    default: return kFormat_None;
    }
}
}  // namespace Pellix::TavloSmp
