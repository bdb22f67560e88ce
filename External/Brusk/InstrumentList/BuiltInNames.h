#pragma once

// The factory sound names every catalogue starts with (BuiltInNames.cpp):
// zero-filled 8-bit fields, one name each.

namespace Brusk
{
extern const char g_instrListPiano[118][56];
extern const char g_instrListSampLib[2029][60];
}  // namespace Brusk
