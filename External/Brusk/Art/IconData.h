#pragma once

namespace Brusk::Art
{
constexpr unsigned s_kIconCnt = 19;

// The drawing of every icon as SVG text, indexed by EIcon; generated at build
// time from Resources/icons.
extern const char* const s_kSvgSource[s_kIconCnt];
}  // namespace Brusk::Art
