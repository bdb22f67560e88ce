/*
 * Checks how reports find, add and unify their layers and how results are counted. Two helpers
 * translate between reports and short lists of layer names with message counts, so that a case can
 * be written as plain data. The table test builds its reports with makeReport, unifies them and
 * compares what layersOf reads back.
 */
#include "program-converter/report/ProgramReport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using programConverter::SProgramReport;

namespace ProgramReportTests
{
// A layer name and its number of messages.
using SLayers = std::vector<std::pair<std::string, int>>;

// A count of 0 still creates the layer, because get appends it before the message loop runs. The
// texts are numbered from 0, which lets a test check their order.
SProgramReport makeReport(const SLayers& layers)
{
    SProgramReport report("program");
    for (const auto& [name, messages] : layers)
    {
        programConverter::SLayerReport& layer = report.get(name);
        for (int i = 0; i < messages; ++i)
            layer.messages.push_back(name + " remark " + std::to_string(i));
    }
    return report;
}

// Keeps the order of the layers, so comparisons also pin down where an added layer lands.
SLayers layersOf(const SProgramReport& report)
{
    SLayers layers;
    for (const programConverter::SLayerReport& layer : report)
        layers.emplace_back(layer.name, int(layer.size()));
    return layers;
}
}  // namespace ProgramReportTests

using namespace ProgramReportTests;

TEST(ProgramReport, GetFindsOrAppendsByExactName)
{
    SProgramReport report("p");
    report.get("Global").messages.push_back("x");
    EXPECT_EQ(report.size(), 1u);
    // A repeated get must find the layer with its message and leave the size at 1.
    EXPECT_EQ(report.get("Global").size(), 1u);
    EXPECT_EQ(report.size(), 1u);
    // The lower-case name is a different layer, so this lookup itself raises the size to 2.
    EXPECT_EQ(report.get("global").size(), 0u);
    EXPECT_EQ(report.size(), 2u);
    EXPECT_EQ(report.layers[1].name, "global");
    EXPECT_EQ(report.result, 0);
}

TEST(ProgramReport, UnifyLayers)
{
    // Both lists hold one entry per report, in the same order.
    struct SCase
    {
        const char* name;
        std::vector<SLayers> before;
        std::vector<SLayers> after;
    };
    // In the first case the gathered names are Piano A, Synth A and Effects. Synth A has no
    // message in either report and goes from both; each report then gains the one remaining name
    // it lacked, at its end.
    const SCase cases[] = {
        {"layers without messages go, a layer with a message elsewhere is added behind",
         {{{"Piano A", 1}, {"Synth A", 0}}, {{"Synth A", 0}, {"Effects", 2}}},
         {{{"Piano A", 1}, {"Effects", 0}}, {{"Effects", 2}, {"Piano A", 0}}}},
        {"a report refused before conversion gets every layer with a message",
         {{{"Organ A", 0}, {"Piano A", 1}, {"Global", 1}}, {}},
         {{{"Piano A", 1}, {"Global", 1}}, {{"Piano A", 0}, {"Global", 0}}}},
        {"no message anywhere leaves no layers",
         {{{"Piano A", 0}, {"Effects", 0}}, {{"Effects", 0}}},
         {{}, {}}},
        {"layers from one fixed list end alike",
         {{{"A", 0}, {"B", 1}, {"C", 0}}, {{"A", 2}, {"B", 0}, {"C", 0}}},
         {{{"A", 0}, {"B", 1}}, {{"A", 2}, {"B", 0}}}},
        {"a duplicate layer without messages goes with its name",
         {{{"A", 0}, {"B", 1}}, {}},
         {{{"B", 1}}, {{"B", 0}}}},
        {"an empty list stays empty", {}, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<SProgramReport> reports;
        for (const SLayers& layers : c.before)
            reports.push_back(makeReport(layers));
        programConverter::UnifyLayers(reports);
        // Stops the test on a differing size, because the loop below indexes c.after by report.
        ASSERT_EQ(reports.size(), c.after.size());
        for (size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(layersOf(reports[i]), c.after[i]) << "report " << i;
    }
}

// The table compares message counts alone; this test covers the texts and their order.
TEST(ProgramReport, UnifyLayersKeepsTheMessagesInOrder)
{
    std::vector<SProgramReport> reports{makeReport({{"Piano A", 2}})};
    programConverter::UnifyLayers(reports);
    EXPECT_EQ(reports[0].layers[0].messages,
              (std::vector<std::string>{"Piano A remark 0", "Piano A remark 1"}));
}

TEST(ProgramReport, IssueCountCountsEveryResultButOk)
{
    std::vector<SProgramReport> reports;
    EXPECT_EQ(programConverter::GetIssueCount(reports), 0);
    // The results 1, 2 and 5 count and the two zeros do not, which gives 3.
    for (int result : {0, 1, 2, 0, 5})
    {
        reports.emplace_back("p");
        reports.back().result = result;
    }
    EXPECT_EQ(programConverter::GetIssueCount(reports), 3);
}
