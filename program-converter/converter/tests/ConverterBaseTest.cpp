/*
 * Tests the transfer toolkit on two tiny made-up layouts whose ranges, widths and offsets differ
 * on purpose. Each test builds a fixture holding both archives, a report and a converter with
 * buffer 0 selected on both sides, runs one or more steps, and then looks at the destination
 * values, the remarks and the result. Steps expected to fail run through a helper that turns the
 * thrown int into a return value, so the state left behind can still be examined.
 */
#include "program-converter/converter/ConverterBase.h"

#include "program-converter/archive/archive_base.h"
#include "program-converter/report/ProgramReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using programConverter::SProgramReport;

namespace ConverterBaseTests
{
enum EBuf
{
    Buf0,
    Buf1
};
enum EPar
{
    P0,
    P1,
    P2,
    P3,
    P4
};

// Source: buffer 0 declares P0..P2 (0 to 127), buffer 1 declares P0 only.
void srcLayout(CArchive& a)
{
    // The first two numbers are bit position and width, the last three minimum, maximum and
    // default: P0 takes bits 40 to 46, and P1 reads as 20 until it is set.
    a.GetBuffer(Buf0).GetParamInfo(P0) = {40, 7, 0, 0, 0, 127, 10};
    a.GetBuffer(Buf0).GetParamInfo(P1) = {47, 7, 0, 0, 0, 127, 20};
    a.GetBuffer(Buf0).GetParamInfo(P2) = {54, 7, 0, 0, 0, 127, 30};
    // Has the range 0 to 0, so 0 is the one value it can hold.
    a.GetBuffer(Buf0).GetParamInfo(P3) = {61, 3, 0, 0, 0, 0, 0};
    a.GetBuffer(Buf1).GetParamInfo(P0) = {72, 8, 0, 0, 0, 127, 0};
}

// Destination: P0 0 to 127 stored with offset 64, P1 0 to 127, P2 0 to 63, P3 0 to 127.
void destLayout(CArchive& a)
{
    // Needs eight bits although its range matches the source's, since the offset lifts the largest
    // stored number to 127 + 64 = 191.
    a.GetBuffer(Buf0).GetParamInfo(P0) = {40, 8, 0, 64, 0, 127, 0};
    a.GetBuffer(Buf0).GetParamInfo(P1) = {48, 7, 0, 0, 0, 127, 0};
    // The narrower range is deliberate: it is what makes a plain copy of P2 fail.
    a.GetBuffer(Buf0).GetParamInfo(P2) = {55, 6, 0, 0, 0, 63, 0};
    a.GetBuffer(Buf0).GetParamInfo(P3) = {61, 11, 0, 0, 0, 127, 0};
    a.GetBuffer(Buf1).GetParamInfo(P0) = {80, 8, 0, 0, 0, 127, 0};
}

SArchiveConfig config(const std::string& prefix, void (*layout)(CArchive&))
{
    SArchiveConfig c;
    c.defaultHeader = file_header::SBINHeader(1, {'t', 's', 't', 'p'}, 0, 0, 0xFFFFFFFF, 100);
    c.defaultVersion = file_header::SVersion(1, 0);
    // The prefix is captured by value, because these functions are called long after config has
    // returned. It also shows in a remark which archive a name came from.
    c.bufferName = [prefix](int b) { return prefix + "Buf" + std::to_string(b); };
    c.paramName = [prefix](int p) { return prefix + "P" + std::to_string(p); };
    c.layout = layout;
    return c;
}

struct SFixture
{
    // The second flag is ignoreRangeMismatch; by default the ranges are compared.
    SFixture(bool ignoreRanges = false)
        : base(dest, src, report, SConversionConfig{false, ignoreRanges})
    {
        base.setSrcBuffer(Buf0);
        base.setDestBuffer(Buf0);
        base.setReportLayer("Layer");
    }

    std::vector<std::string> remarks() { return report.get("Layer").messages; }

    // The archives and the report are declared before the converter, which keeps references to
    // them: members are built in declaration order and destroyed in reverse.
    CArchive src{config("Src", srcLayout)};
    CArchive dest{config("Dst", destLayout)};
    SProgramReport report{"program"};
    CConverterBase base;
};

// Runs the step and gives the int it threw, or -1 when it threw nothing.
int thrown(const std::function<void()>& step)
{
    // Catches nothing but int, so an exception of another type escapes to the test framework
    // instead of passing for a refused transfer.
    try
    {
        step();
    }
    catch (int e)
    {
        return e;
    }
    return -1;
}
}  // namespace ConverterBaseTests

using namespace ConverterBaseTests;

// Remarks from get and set end in a newline, those from the copy and convert loops do not, and the
// comparison is exact.
TEST(ConverterBase, RemarksByteForByte)
{
    struct SCase
    {
        const char* name;
        std::function<void(CConverterBase&)> step;
        std::string remark;
    };
    const std::function<int(int)> twice = [](int v) { return 2 * v; };
    const SCase cases[] = {
        {"get of an absent parameter", [](CConverterBase& b) { b.get(P4); }, "Unable to get SrcBuf0 - SrcP4\n"},
        {"get in another buffer", [](CConverterBase& b) { b.get(Buf1, P1); }, "Unable to get SrcBuf1 - SrcP1\n"},
        {"set above max", [](CConverterBase& b) { b.set(P1, 128); }, "Unable to set DstBuf0 - DstP1\n"},
        {"set of an absent parameter", [](CConverterBase& b) { b.set(Buf1, P2, 0); },
         "Unable to set DstBuf1 - DstP2\n"},
        {"copy of differing ranges", [](CConverterBase& b) { b.copyParam(P2, P2, 1); },
         "Unable to copy SrcBuf0 - SrcP2 to DstBuf0 - DstP2"},
        {"copy into an absent parameter", [](CConverterBase& b) { b.copyParam(P4, P0, 1); },
         "Unable to copy SrcBuf0 - SrcP0 to DstBuf0 - DstP4"},
        {"map past max", [&](CConverterBase& b) { b.convertParam(P1, P0, twice, 1); },
         "Unable to set DstBuf0 - DstP1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SFixture f;
        // Doubled by the map case, 100 becomes 200, past the maximum of 127.
        ASSERT_TRUE(f.src.SetValue(Buf0, P0, 100));
        // Taken before the step, to prove that a failing single transfer leaves the destination
        // bytes untouched.
        const std::vector<uint8_t> before = f.dest.GetPayload();
        EXPECT_EQ(thrown([&] { c.step(f.base); }), 1);
        EXPECT_EQ(f.remarks(), std::vector<std::string>{c.remark});
        EXPECT_EQ(f.base.getConversionResult(), 2);
        EXPECT_EQ(f.dest.GetPayload(), before);
    }
}

TEST(ConverterBase, CopyOfThreeFailingOnTheThirdLeavesTwoWritten)
{
    SFixture f;
    ASSERT_TRUE(f.src.SetValue(Buf0, P0, 5));
    ASSERT_TRUE(f.src.SetValue(Buf0, P1, 6));
    // P0 and P1 have matching ranges and are written; P2 goes up to 127 in the source but 63 in
    // the destination, so the run stops there.
    EXPECT_EQ(thrown([&] { f.base.copyParam(P0, P0, 3); }), 1);
    EXPECT_EQ(f.dest.GetValue(Buf0, P0), 5);
    EXPECT_EQ(f.dest.GetValue(Buf0, P1), 6);
    EXPECT_EQ(f.dest.GetValue(Buf0, P2), 0);
    EXPECT_EQ(f.remarks(), std::vector<std::string>{"Unable to copy SrcBuf0 - SrcP2 to DstBuf0 - DstP2"});
}

TEST(ConverterBase, CopiesValuesNotStoredBits)
{
    SFixture f;
    ASSERT_TRUE(f.src.SetValue(Buf0, P0, 3));
    f.base.copyParam(P0, P0, 1);
    EXPECT_EQ(f.dest.GetValue(Buf0, P0), 3);
    // The source keeps the same 3 without an offset, so copying raw bits would have left 3 here.
    EXPECT_EQ(f.dest.GetPayload()[5], 67);  // 3 + offset 64, all eight bits of byte 5
    EXPECT_EQ(f.base.getConversionResult(), 0);
    EXPECT_TRUE(f.report.layers.empty());
}

// In these cases the int comes from the source read or from the map itself, not from fail, so
// neither the report nor the result changes.
TEST(ConverterBase, FailuresWithoutRemark)
{
    struct SCase
    {
        const char* name;
        std::function<void(CConverterBase&)> step;
    };
    const std::function<int(int)> refuse = [](int) -> int { throw 1; };
    const std::function<int(int)> same = [](int v) { return v; };
    const SCase cases[] = {
        {"copy of an absent source into an absent destination", [](CConverterBase& b) { b.copyParam(P4, P4, 1); }},
        {"copy of an absent source, ranges ignored", [](CConverterBase& b) { b.copyParam(P3, P4, 1); }},
        {"map of an absent source", [&](CConverterBase& b) { b.convertParam(P1, P4, same, 1); }},
        {"a map that refuses the value", [&](CConverterBase& b) { b.convertParam(P1, P0, refuse, 1); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case name switches range checking off. With it on, the 0 to 0 range of the
        // undeclared P4 would differ from P3's 0 to 127 and produce a remark.
        SFixture f(std::string(c.name).find("ignored") != std::string::npos);
        // Starts at 1 rather than 0, so the check below shows that the earlier result survives the
        // failure.
        f.base.setConversionResult(programConverter::OkWithRemarks);
        EXPECT_EQ(thrown([&] { c.step(f.base); }), 1);
        EXPECT_TRUE(f.report.layers.empty());
        EXPECT_EQ(f.base.getConversionResult(), 1);
    }
}

TEST(ConverterBase, IgnoringRangesCopiesWhatFits)
{
    SFixture f(true);
    ASSERT_TRUE(f.src.SetValue(Buf0, P2, 60));
    f.base.copyParam(P2, P2, 1);
    EXPECT_EQ(f.dest.GetValue(Buf0, P2), 60);
    // 64 is valid in the source but one above the destination's maximum, so with the range check
    // off it is the write that refuses it.
    ASSERT_TRUE(f.src.SetValue(Buf0, P2, 64));
    EXPECT_EQ(thrown([&] { f.base.copyParam(P2, P2, 1); }), 1);
    EXPECT_EQ(f.remarks(), std::vector<std::string>{"Unable to set DstBuf0 - DstP2"});
}

TEST(ConverterBase, MapsEachValueOfTheRun)
{
    SFixture f;
    ASSERT_TRUE(f.src.SetValue(Buf0, P0, 40));
    ASSERT_TRUE(f.src.SetValue(Buf0, P1, 21));
    f.base.convertParam(P0, P0, [](int v) { return 2 * v; }, 2);
    EXPECT_EQ(f.dest.GetValue(Buf0, P0), 80);
    EXPECT_EQ(f.dest.GetValue(Buf0, P1), 42);
    const std::function<int(int)> empty;
    // An empty std::function throws its own exception type when called, which is not the int that
    // other failures use.
    EXPECT_THROW(f.base.convertParam(P0, P0, empty, 1), std::bad_function_call);
}

TEST(ConverterBase, CopyInsideTheDestination)
{
    SFixture f;
    ASSERT_TRUE(f.dest.SetValue(Buf0, P1, 99));
    f.base.copyParamFromDest(Buf1, P0, Buf0, P1, 1);
    EXPECT_EQ(f.dest.GetValue(Buf1, P0), 99);
    // Both names in the remark carry the Dst prefix, since the destination serves as both sides;
    // the ranges 0 to 63 and 0 to 127 differ.
    EXPECT_EQ(thrown([&] { f.base.copyParamFromDest(Buf0, P3, Buf0, P2, 1); }), 1);
    EXPECT_EQ(f.remarks(), std::vector<std::string>{"Unable to copy DstBuf0 - DstP2 to DstBuf0 - DstP3"});
}

TEST(ConverterBase, ResultNeverLowers)
{
    SFixture f;
    f.base.setConversionResult(programConverter::OkWithRemarks);
    EXPECT_EQ(f.base.getConversionResult(), 1);
    EXPECT_EQ(thrown([&] { f.base.set(P1, 500); }), 1);
    EXPECT_EQ(f.base.getConversionResult(), 2);
    f.base.setConversionResult(programConverter::OkWithRemarks);
    f.base.setConversionResult(programConverter::Ok);
    EXPECT_EQ(f.base.getConversionResult(), 2);
    f.base.setConversionResult(programConverter::UnknownError);
    // The failing get records Failed (2), yet the stronger 5 set just before stays.
    EXPECT_EQ(thrown([&] { f.base.get(P4); }), 1);
    EXPECT_EQ(f.base.getConversionResult(), 5);
}

TEST(ConverterBase, RemarksGoToTheCurrentLayer)
{
    SFixture f;
    // Registers the layer without a remark. Layers keep the order in which they were first asked
    // for, so Piano A stays ahead of Effects although its remark comes later.
    f.report.get("Piano A");
    f.base.setReportLayer("Effects");
    f.base.pushBackReport("one");
    f.base.setReportLayer("Piano A");
    f.base.pushBackReport("two");
    ASSERT_EQ(f.report.size(), 2u);
    EXPECT_EQ(f.report.layers[0].messages, std::vector<std::string>{"two"});
    EXPECT_EQ(f.report.layers[1].name, "Effects");
    EXPECT_EQ(f.report.layers[1].messages, std::vector<std::string>{"one"});
}

TEST(ConverterBase, StrictFacadeForwardsTypedIndices)
{
    struct CTyped : CConverterBaseStrict<EBuf, EPar, EBuf, EPar>
    {
        using CConverterBaseStrict::CConverterBaseStrict;
    };
    SFixture f;
    // Shares the archives and the report with the fixture's own converter but keeps its own
    // selected buffers, layer and result.
    CTyped typed(f.dest, f.src, f.report, {});
    typed.setSrcBuffer(Buf0);
    typed.setDestBuffer(Buf1);
    typed.setReportLayer("Typed");
    ASSERT_TRUE(f.src.SetValue(Buf0, P0, 77));
    typed.copyParam(P0, P0, 1);
    EXPECT_EQ(f.dest.GetValue(Buf1, P0), 77);
    EXPECT_EQ(typed.get(Buf0, P1), 20);
    // Names its buffer explicitly, so it writes to buffer 0 while buffer 1 stays selected.
    typed.set(Buf0, P3, 120);
    EXPECT_EQ(f.dest.GetValue(Buf0, P3), 120);
    // Goes to the selected buffer 1, which declares P0 alone, and therefore fails.
    EXPECT_EQ(thrown([&] { typed.set(P1, 1); }), 1);
    EXPECT_EQ(f.report.get("Typed").messages, std::vector<std::string>{"Unable to set DstBuf1 - DstP1\n"});
    EXPECT_EQ(typed.getConversionResult(), 2);
}
