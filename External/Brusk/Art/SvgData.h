#pragma once

// A vector drawing embedded in the program: its design size and SVG text.

namespace Images
{
struct CSvgData
{
    double width;
    double height;
    const char* svg;
};
}  // namespace Images
