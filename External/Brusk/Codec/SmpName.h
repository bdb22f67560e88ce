#pragma once

// Splitting of sample file names into the three name parts and the version
// that the oldest generations keep only in their file name, e.g.
// "Brass_Warm_Soft 1.25" -> "Brass", "Warm", "Soft", major 1, minor 25.
// Outputs a rule does not reach keep the caller's values.

#include <string>

namespace Brusk::Codec::Util
{
// Drops folder and a sample extension (tsmp, tsmp3, tsmp4) first; always true.
bool SmpName_Split(const std::string& name, std::string& part1, std::string& part2, std::string& part3, unsigned& major, unsigned& minor);
// Three parts; the version is "d.d", "d.dd" or "Vd"/"vd". True when the name holds an underscore.
bool S_SplitSmpName_v1_2(const std::string& name, std::string& part1, std::string& part2, std::string& part3, unsigned& major, unsigned& minor);
// Two parts; the version is "d.d" or "d.dd". True when the name holds an underscore.
bool S_SplitSmpName_v3(const std::string& name, std::string& part1, std::string& part3, unsigned& major, unsigned& minor);
}  // namespace Brusk::Codec::Util
