#pragma once

// Conversion to Arden 6 through the entry, as a user's file takes it: a source
// program built through its layout is saved, converted with convertProgram
// and, when a file was written, read back through the Arden 6 layout.

#include "program-converter/archive/archive_base.h"
#include "program-converter/entry/ConvertProgram.h"
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/arden6_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/tests/ProgramFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace Conversion
{
// Every remark as "layer: message", in report order.
inline std::vector<std::string> remarks(const programConverter::SProgramReport& report)
{
    std::vector<std::string> all;
    for (const programConverter::SLayerReport& layer : report)
        for (const std::string& message : layer)
            all.push_back(layer.name + ": " + message);
    return all;
}

struct SConverted
{
    int result = -1;
    programConverter::SProgramReport report{"program"};
    bool written = false;
    CArchive program{arden6::ArchiveConfig};  // at the defaults when nothing was written

    int value(arden6::EBuffer buffer, arden6::EParam param) const { return program.GetValue(buffer, param); }

    std::vector<std::string> remarks() const { return Conversion::remarks(report); }
};

// The source file's name ends in ext ("td2p" or "ta5p").
inline SConverted convert(const CArchive& source, const std::string& ext, const std::string& saveAs = {})
{
    ProgramFiles::CFolder folder("arden6_conversion");
    SConverted converted;
    CArchive file = source;
    EXPECT_TRUE(file.SaveFile(folder / ("in." + ext)));
    const std::string out = saveAs.empty() ? folder / "out.ta6p" : saveAs;
    std::filesystem::remove(out);
    converted.result = programConverter::convertProgram(out, folder / ("in." + ext), converted.report, {});
    converted.written = std::filesystem::exists(out);
    if (converted.written)
    {
        EXPECT_EQ(converted.program.LoadFile(out), 0);
    }
    return converted;
}

// Sources at their layout defaults, except that their synth envelopes are not
// 0, which always gives a remark: a conversion of one of them reports nothing.
inline CArchive quietDorsa2()
{
    CArchive program = ProgramFiles::program(dorsa2::ArchiveConfig, {1, 2});
    for (dorsa2::EBuffer layer : {dorsa2::SynA, dorsa2::SynB})
        EXPECT_TRUE(program.SetValue(layer, dorsa2::Edt_Syn_kAmpEnvDcyRls, 10));
    return program;
}

inline CArchive quietArden5()
{
    CArchive program = ProgramFiles::program(arden5::ArchiveConfig, {1, 1});
    for (arden5::EBuffer layer : {arden5::SynthA, arden5::SynthB})
        EXPECT_TRUE(program.SetValue(layer, arden5::Edt_Syn_kAmpEnvDcyRls, 10));
    return program;
}

// Stores a value that the layout's range refuses, as only a damaged file holds.
inline void setDamaged(CArchive& archive, int buffer, int param, int value)
{
    SParamInfo& info = archive.GetBuffer(buffer).GetParamInfo(param);
    const SParamInfo declared = info;
    info.min = std::min(info.min, value);
    info.max = std::max(info.max, value);
    EXPECT_TRUE(archive.SetValue(buffer, param, value));
    info = declared;
}
}  // namespace Conversion
