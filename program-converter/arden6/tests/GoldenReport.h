/*
 * Turns a conversion's results, layers and remarks into plain text and checks that text against a
 * stored file, so a change in wording or order shows up as a difference. The text made by dump is
 * meant to be passed to compare.
 */
#pragma once

// The whole report of one conversion as text, against a committed file.
// KORVALO_UPDATE_GOLDEN=1 rewrites the files instead of comparing.

#include "program-converter/report/ProgramReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace GoldenReport
{
inline std::string dump(int result, const programConverter::SProgramReport& report, bool written)
{
    std::string text = "result " + std::to_string(result) + ", report result " + std::to_string(report.result) +
                       (written ? ", saved\n" : ", not saved\n");
    for (const programConverter::SLayerReport& layer : report)
    {
        text += "[" + layer.name + "]\n";
        for (std::string message : layer)
        {
            // Keeps a remark on one line: a newline inside or at the end of a message becomes a
            // visible backslash and n.
            for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at))
                message.replace(at, 1, "\\n");
            text += "    " + message + "\n";
        }
    }
    return text;
}

inline void compare(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    // Only the variable's presence counts, so setting it to 0 also rewrites the file.
    if (std::getenv("KORVALO_UPDATE_GOLDEN"))
    {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    // A missing file ends compare only; the calling test runs on.
    ASSERT_TRUE(file) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(text, golden.str());
}
}  // namespace GoldenReport
