// Compares a produced text with a committed file, byte for byte.
// KORVALO_UPDATE_GOLDEN=1 rewrites the file instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport
{
inline void CompareWithGolden(const std::string& path, const std::string& text)
{
    if (std::getenv("KORVALO_UPDATE_GOLDEN"))
    {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(text, golden.str()) << path;
}
}  // namespace TestSupport
