#pragma once

// The drawings of the Sound Library panel: the list's cache and instrument
// marks, the title icon and the four states of each action button.

#include "External/Brusk/Art/SvgData.h"

namespace Images
{
extern const CSvgData ListInstrument, ListCache;
extern const CSvgData TitleSoundLibraryLight, TitleSoundLibraryDark;
extern const CSvgData ButtonTransferNormal, ButtonTransferHover, ButtonTransferDisabledLight, ButtonTransferDisabledDark;
extern const CSvgData ButtonSubstituteNormal, ButtonSubstituteHover, ButtonSubstituteDisabledLight,
    ButtonSubstituteDisabledDark;
extern const CSvgData ButtonCacheNormal, ButtonCacheHover, ButtonCacheDisabledLight, ButtonCacheDisabledDark;
}  // namespace Images
