// The whole report of one conversion per driver, against a committed text.

#include "program-converter/arden6/tests/Conversion.h"
#include "program-converter/arden6/tests/GoldenReport.h"

#include <gtest/gtest.h>

namespace GoldenReportTest
{
// Builds the text from three parts of a conversion, its result, its report and its written flag,
// so the golden file covers the outcome as well as the remarks.
std::string dump(const Conversion::SConverted& converted)
{
    return GoldenReport::dump(converted.result, converted.report, converted.written);
}

// Fixes the folder to ARDEN6_GOLDEN_DIR, so the tests pass a bare file name; the macro must be
// defined wherever this file is compiled.
void compare(const std::string& name, const std::string& text) { GoldenReport::compare(ARDEN6_GOLDEN_DIR, name, text); }
}  // namespace GoldenReportTest

// The two synth buffers get different values for the same two parameters, 0 and 1 against -26 and
// 2, so the input itself tells the layers apart.
TEST(Arden6GoldenReport, Dorsa2)
{
    namespace d2 = dorsa2;
    CArchive source = ProgramFiles::program(d2::ArchiveConfig, {1, 1});  // upgraded on the way
    const std::pair<d2::EBuffer, std::pair<d2::EParam, int>> values[] = {
        {d2::MultiCom, {d2::Edt_Com_kSplitPosition, 9}},
        {d2::MultiCom, {d2::Edt_Com_kTransposeValue, -3}},
        {d2::SynA, {d2::Edt_Syn_kAmpEnvDcyRls, 0}},
        {d2::SynA, {d2::Edt_Syn_kSmpTimbre, 1}},
        {d2::SynB, {d2::Edt_Syn_kAmpEnvDcyRls, -26}},
        {d2::SynB, {d2::Edt_Syn_kSmpTimbre, 2}},
        {d2::PnoFxA, {d2::Edt_Effects_kRvbAmt, 100}},
    };
    // Each entry nests its parameter and value in an inner pair. A refused value ends the test
    // here, before a program that is only partly set up reaches the comparison.
    for (const auto& [buffer, value] : values)
        ASSERT_TRUE(source.SetValue(buffer, value.first, value.second));
    GoldenReportTest::compare("dorsa2_report.txt", GoldenReportTest::dump(Conversion::convert(source, "td2p")));
}

// Compares two texts made from one source object. The undamaged conversion has to come first,
// because the damage is then done to that same archive.
TEST(Arden6GoldenReport, Arden5)
{
    namespace a5 = arden5;
    CArchive source = ProgramFiles::program(a5::ArchiveConfig, {1, 1});
    const std::pair<a5::EBuffer, std::pair<a5::EParam, int>> values[] = {
        {a5::MultiCom, {a5::Edt_Com_kTransposeEnable, 1}},
        {a5::MultiCom, {a5::Edt_Com_kTransposeValue, 5}},
        {a5::MultiCom, {a5::Edt_Pno_kLayerDetune, 2}},
        {a5::MultiCom, {a5::Edt_Com_kSplMode, 3}},
        {a5::SynthA, {a5::Edt_Syn_kAmpEnvDcyRls, 0}},
        {a5::SynthA, {a5::Edt_Syn_kTimbre, 1}},
        {a5::SynthB, {a5::Edt_Syn_kAmpEnvDcyRls, 39}},
        {a5::SynthB, {a5::Edt_Syn_kSmpPos, 100}},
        {a5::Effects, {a5::Edt_Effects_kDlySrc, 6}},
    };
    for (const auto& [buffer, value] : values)
        ASSERT_TRUE(source.SetValue(buffer, value.first, value.second));
    GoldenReportTest::compare("arden5_report.txt", GoldenReportTest::dump(Conversion::convert(source, "ta5p")));

    // The same program with a modulation selector that no section takes.
    Conversion::setDamaged(source, a5::Effects, a5::Edt_Effects_kFx2Src, 7);
    // Kept in a text of its own, so the report of the damaged program is pinned separately from
    // the first one.
    GoldenReportTest::compare("arden5_failed_report.txt",
                              GoldenReportTest::dump(Conversion::convert(source, "ta5p")));
}
