#pragma once

// The tool-bar drawings: SVG text with its design size, embedded at build time
// from Resources/toolbar. Each tool has an on, off, hover and disabled variant.

#include "External/Brusk/Art/SvgData.h"

namespace Images
{
#define KORVALO_TOOL_IMAGES(X)                                                                                   \
    X(SoundLib) X(Info) X(DualView) X(Organize) X(AutoSelect) X(Rename) X(Delete) X(Replace) X(Relink) X(SoundUp) \
        X(SoundDown) X(BundleUp) X(BundleDown) X(Backup) X(Restore)
#define KORVALO_DECLARE_TOOL_IMAGE(name)                                                                   \
    extern const CSvgData Toolbar##name##On, Toolbar##name##Off, Toolbar##name##Hover, Toolbar##name##Disabled;
KORVALO_TOOL_IMAGES(KORVALO_DECLARE_TOOL_IMAGE)
#undef KORVALO_DECLARE_TOOL_IMAGE

extern const CSvgData Logo;
}  // namespace Images

// The embedded GUI resource document.
extern const char* const g_kTavloFileManagerXrc;
