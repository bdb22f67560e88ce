#pragma once

namespace Pellix::Piano
{
// 440 -> 4, 450 -> 5, 464 -> 6 (true); anything else stores 0xFFFF (false).
bool GetFormat(unsigned int version, unsigned int* format);
// Binary-coded decimal to number (0x464 -> 464), three digits.
unsigned int Version2BCD(unsigned int value);
// Number to binary-coded decimal (464 -> 0x464), three digits.
unsigned int BCD2Version(unsigned int value);
}  // namespace Pellix::Piano
