/*
 * Converts three-digit version numbers between BCD and decimal, and maps the known decimal ones to
 * a format.
 */
#include "External/Brusk/FileStream/PianoVersion.h"

namespace Pellix::Piano
{
bool GetFormat(unsigned int version, unsigned int* format)
{
    switch (version)
    {
    case 440:
        *format = 4;
        return true;
    case 450:
        *format = 5;
        return true;
    case 464:
        *format = 6;
        return true;
    default:
        *format = 0xFFFF;
        return false;
    }
}

unsigned int Version2BCD(unsigned int value)
{
    // 0x464 gives 4 + 6 * 10 + 4 * 100 = 464; bits above the lowest twelve are dropped.
    return (value & 0xF) + ((value >> 4) & 0xF) * 10 + ((value >> 8) & 0xF) * 100;
}

unsigned int BCD2Version(unsigned int value)
{
    return (((value / 100) % 10) << 8) | (((value / 10) % 10) << 4) | (value % 10);
}
}  // namespace Pellix::Piano
