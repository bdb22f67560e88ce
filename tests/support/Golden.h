// Reads a file whole, and compares a produced text with a committed file byte
// for byte (KORVALO_UPDATE_GOLDEN=1 rewrites the file instead of comparing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport
{
// Empty when the file cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void CompareWithGolden(const std::string& path, const std::string& text)
{
    if (std::getenv("KORVALO_UPDATE_GOLDEN"))
    {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    ASSERT_TRUE(std::ifstream(path).good()) << path;
    EXPECT_EQ(text, ReadFile(path)) << path;
}
}  // namespace TestSupport
