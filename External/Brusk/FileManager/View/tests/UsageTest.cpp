/*
 * Checks the usage gauges and the usage texts on their own, without a file manager or an
 * instrument. Ring and bar are tested in layers: first the angle or pixel segments they derive
 * from a usage, then the pixels they draw into a bitmap, and last both gauges shown in a real
 * window. The texts are tested by filling a CPartInfo by hand and comparing what PartitionUsage
 * makes of it. Gauge shares are percentages in the order free, deleted, used, whereas the Blocks
 * helper takes used, deleted, free.
 */
#include "External/Brusk/FileManager/View/Usage.h"
#include "External/Brusk/FileManager/View/tests/ViewTestSupport.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/support/WindowShot.h"

#include <gtest/gtest.h>

#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

namespace Brusk::FileManager::View
{
namespace
{
// White is the canvas of PaintOff and kBack the background given to the bar. Both differ from the
// segment colours, so a pixel left unpainted cannot pass for part of a segment.
const wxColour kWhite(255, 255, 255), kBack(10, 20, 30), kFrameLine(30, 30, 30);
const wxColour kUsed(224, 116, 116), kFree(116, 224, 116), kDeleted(224, 224, 116);

wxColour At(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Runs a painter on a white bitmap in memory and returns the result, so pixels can be checked
// without showing a window or waiting for a paint event. A pixel that is still white was left
// alone by the painter or painted white.
template <class Paint>
wxImage PaintOff(const wxSize& size, Paint paint)
{
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    paint(memory);
    // The bitmap must be released from the DC before it is converted. A graphics context created
    // inside paint has already ended by now, so its drawing is complete.
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

TEST(UsageGauge, RingAngleDecisions)
{
    const struct
    {
        const char* name;
        double free, deleted, used;
        wxSize size;
        double angle;
    } cases[] = {
        {"all zero: outline only", 0, 0, 0, {29, 29}, -1},
        {"all used: no free angle", 0, 0, 100, {29, 29}, 0},
        {"all free", 100, 0, 0, {29, 29}, 360},
        {"whole parts only", 70.9, 0, 29.1, {29, 29}, 360.0 * 70 / 99},
        {"deleted counts as free", 50, 20, 30, {29, 29}, 252},
        {"whole parts sum to zero: outline only", 0.4, 0, 0.5, {29, 29}, -1},
        {"narrower than 5 px", 30, 0, 70, {4, 29}, -1},
        {"lower than 5 px", 30, 0, 70, {29, 4}, -1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CUsageCircle::S_FreeAngle(c.free, c.deleted, c.used, c.size), c.angle) << c.name;
}

// Read the five numbers as the end of used, the start and end of deleted, and the start and end of
// free, each end being one past the last pixel. For 60, 10, 30 on 350 pixels, used ends at 105,
// deleted at 105 + 35 = 140, and free takes the rest. A segment just one pixel wide is followed by
// an empty pixel: 0.3 percent used ends at 1 and free starts at 2. Segments that are absent stay
// at 0.
TEST(UsageGauge, BarSegmentDecisions)
{
    using S = CUsageBar::SSegments;
    const struct
    {
        const char* name;
        double free, deleted, used;
        bool deletedAsFree;
        S segments;
    } cases[] = {
        {"deleted as free", 60, 10, 30, true, {105, 0, 0, 105, 350}},
        {"deleted apart", 60, 10, 30, false, {105, 105, 140, 140, 350}},
        {"one used pixel leaves a gap", 99.7, 0, 0.3, true, {1, 0, 0, 2, 350}},
        {"one deleted pixel leaves a gap", 69.7, 0.3, 30, false, {105, 105, 106, 107, 350}},
        {"nothing used", 100, 0, 0, true, {0, 0, 0, 0, 350}},
        {"nothing free", 0, 0, 100, true, {350, 0, 0, 0, 0}},
        {"all zero", 0, 0, 0, false, {0, 0, 0, 0, 0}},
    };
    // The frame must be declared before its child: the bar is then destroyed first and leaves the
    // frame's child list, so the frame does not try to delete an object on the stack.
    wxFrame frame(nullptr, wxID_ANY, "Bar");
    CUsageBar bar(&frame, wxID_ANY, wxDefaultPosition, wxSize(350, 8), 0);
    for (const auto& c : cases)
    {
        // One bar serves all cases, so the mode is set every time; otherwise it would carry over
        // from the case before.
        bar.SetInterpretDeletedAsFree(c.deletedAsFree);
        bar.SetUsage(c.free, c.deleted, c.used);
        EXPECT_EQ(bar.Layout(350), c.segments) << c.name;
    }
}

TEST(UsageGauge, RingPaintsGreyLightAndDark)
{
    ViewTest::CTestAppearance appearance;
    wxFrame frame(nullptr, wxID_ANY, "Ring");
    CUsageCircle ring(&frame, wxID_ANY, wxDefaultPosition, wxSize(29, 29), 0);
    for (bool dark : {false, true})
    {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance.dark = dark;
        // The same ring is used in both passes, so its grey has to follow the appearance at
        // painting time and not the one at construction.
        const wxColour grey = dark ? wxColour(172, 172, 172) : wxColour(156, 156, 156);
        const auto paint = [&](double free, double used, const wxSize& size = {29, 29}) {
            ring.SetUsage(free, 0, used);
            return PaintOff(size, [&](wxMemoryDC& memory) {
                wxGCDC dc(memory);
                ring.Draw(dc, size);
            });
        };
        // Asks only for a pixel that is not white, because smoothed drawing can blend the thin
        // line with the canvas.
        const auto outlined = [&](const wxImage& image) { return At(image, 1, 14) != kWhite; };

        wxImage image = paint(0, 0);
        EXPECT_EQ(At(image, 14, 14), kWhite);
        EXPECT_TRUE(outlined(image));

        image = paint(0, 100);
        EXPECT_EQ(At(image, 14, 14), grey);
        EXPECT_EQ(At(image, 8, 20), grey);

        // The used sector runs clockwise from twelve o'clock over 360 x 29 / 99 degrees.
        image = paint(70.9, 29.1);
        // The sector ends at about 105 degrees. Seen from the centre 14,14, the point 20,8 lies at
        // 45 degrees and 22,14 at 90, so both are used; 18,21 at about 150, 8,20 at 225 and 8,8 at
        // 315 lie in the free part, which stays white.
        EXPECT_EQ(At(image, 20, 8), grey);
        EXPECT_EQ(At(image, 22, 14), grey);
        EXPECT_EQ(At(image, 8, 20), kWhite);
        EXPECT_EQ(At(image, 18, 21), kWhite);
        EXPECT_EQ(At(image, 8, 8), kWhite);

        // Fully used, yet only 4 pixels high: the sector is left out and the middle stays white.
        image = paint(0, 100, {29, 4});
        EXPECT_EQ(At(image, 14, 2), kWhite);
    }
}

TEST(UsageGauge, BarPaintsItsSegments)
{
    wxFrame frame(nullptr, wxID_ANY, "Bar");
    CUsageBar bar(&frame, wxID_ANY, wxDefaultPosition, wxSize(350, 8), 0);
    bar.SetBackgroundColour(kBack);
    // The expected pixels follow from the segments of the test above, with the frame line drawn
    // over them: used starts at 0, but x = 0 shows the frame. For the same reason a single used
    // pixel is hidden, x = 1 is the gap in the background colour and free begins at 2.
    const struct
    {
        const char* name;
        double free, deleted, used;
        bool deletedAsFree, bright;
        std::vector<std::pair<int, wxColour>> pixels;  // along the middle row
    } cases[] = {
        {"deleted as free shows no yellow", 60, 10, 30, true, false,
         {{0, kFrameLine}, {50, kUsed}, {110, kFree}, {300, kFree}, {349, kFrameLine}}},
        {"deleted apart", 60, 10, 30, false, false, {{50, kUsed}, {110, kDeleted}, {139, kDeleted}, {140, kFree}}},
        {"bright colours", 60, 10, 30, false, true,
         {{50, wxColour(255, 0, 0)}, {110, wxColour(255, 255, 0)}, {200, wxColour(0, 255, 0)}}},
        {"one used pixel", 99.7, 0, 0.3, true, false, {{1, kBack}, {2, kFree}}},
        {"empty", 0, 0, 0, true, false, {{100, kBack}}},
    };
    for (const auto& c : cases)
    {
        bar.SetInterpretDeletedAsFree(c.deletedAsFree);
        bar.SetBrightColors(c.bright);
        bar.SetUsage(c.free, c.deleted, c.used);
        const wxImage image =
            PaintOff({350, 8}, [&](wxMemoryDC& memory) { bar.Draw(memory, {350, 8}); });
        for (const auto& [x, colour] : c.pixels)
            EXPECT_EQ(At(image, x, 4), colour) << c.name << " at " << x;
        // The frame's top and bottom lines are there in every case, even with no usage at all.
        EXPECT_EQ(At(image, 200, 0), kFrameLine) << c.name;
        EXPECT_EQ(At(image, 200, 7), kFrameLine) << c.name;
        if (c.deletedAsFree)
        {
            // Searches the whole row, since yellow could turn up anywhere; the assertion ends the
            // test at the first such pixel instead of reporting hundreds.
            for (int x = 0; x < 350; ++x)
                ASSERT_NE(At(image, x, 4), kDeleted) << c.name << " at " << x;
        }
    }
}

TEST(UsageGauge, ShownGaugesPaintThemselves)
{
    ViewTest::CTestAppearance appearance;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Gauges", wxPoint(20, 20), wxSize(420, 120));
    auto* bar = new CUsageBar(frame, wxID_ANY, wxPoint(10, 10), wxSize(350, 8), 0);
    auto* ring = new CUsageCircle(frame, wxID_ANY, wxPoint(10, 40), wxSize(29, 29), 0);
    // The ring reports the class name of its base, and its window name is the wxPanel default.
    // Code that looks up windows by either cannot tell a ring by them.
    EXPECT_EQ(wxString(ring->GetClassInfo()->GetClassName()), "CUsageBase");
    EXPECT_EQ(ring->GetName(), "panel");
    frame->Show();
    bar->SetUsage(60, 10, 30);
    ring->SetUsage(0, 0, 100);
    const auto barPixel = [&] { return At(TestSupport::CopyWindow(bar).ConvertToImage(), 50, 4); };
    const auto ringPixel = [&] { return At(TestSupport::CopyWindow(ring).ConvertToImage(), 14, 14); };
    // Painting happens later, in the event loop, so this waits until both gauges show their
    // colours. The two checks that follow decide the test and print the actual colour if the wait
    // ended without a match.
    UsbTestSupport::RunUntil([&] { return barPixel() == kUsed && ringPixel() == wxColour(156, 156, 156); });
    EXPECT_EQ(barPixel(), kUsed);
    EXPECT_EQ(ringPixel(), wxColour(156, 156, 156));
    TestSupport::SaveScreenshot(frame, "usage-gauges.png");
    frame->Destroy();
    UsbTestSupport::RunFor(10);
}

// Mind the argument order: used comes before free here, the reverse of the gauge calls and of the
// table columns below.
Protocol::FileTransfer::CPartInfo Blocks(unsigned blockSize, unsigned used, unsigned deleted, unsigned free)
{
    Protocol::FileTransfer::CPartInfo info;
    info.m_props.m_blockSize = blockSize;
    info.m_usedBlocks = used;
    info.m_deletedBlocks = deleted;
    info.m_freeBlocks = free;
    return info;
}

TEST(UsageDisplay, BlockUsage)
{
    // The style holds whether the ring's form is wanted, whether deleted counts as free, and the
    // partition's name, which the ring's text leaves out.
    const SUsageStyle ring{true, true, "Piano"}, bar{false, true, "Piano"}, barApart{false, false, "Piano"};
    const struct
    {
        const char* name;
        SUsageStyle style;
        Protocol::FileTransfer::CPartInfo info;
        const char* text;
        const char* tooltip;
        double free, deleted, used;
        bool clean;
    } cases[] = {
        {"below 1 MiB counts in KB", ring, Blocks(4096, 60, 10, 30), "240.0 KB used, 160.0 KB free",
         "240.0 KB used, 160.0 KB free (of which 40.0 KB deleted)", 30, 10, 60, true},
        {"MB from 1 MiB on", ring, Blocks(4096, 256, 0, 256), "1.0 MB used, 1.0 MB free",
         "1.0 MB used, 1.0 MB free (of which 0.0 MB deleted)",
         50, 0, 50, false},
        {"bar, deleted as available", bar, Blocks(4096, 60, 10, 30), "Piano partition: 240.0 KB used, 160.0 KB available.",
         "Piano partition: 240.0 KB used, 160.0 KB available (of which 40.0 KB deleted).", 30, 10, 60, true},
        {"bar, deleted apart", barApart, Blocks(4096, 60, 10, 30),
         "Piano partition: 240.0 KB used, 40.0 KB deleted, 120.0 KB free.",
         "Piano partition: 240.0 KB used, 40.0 KB deleted, 120.0 KB free.", 30, 10, 60, true},
        {"zero blocks: empty form", ring, Blocks(4096, 0, 0, 0), "-- MB used, -- MB free", "-- MB used, -- MB free", 0, 0,
         0, false},
        {"block size 0: empty form", bar, Blocks(0, 5, 5, 5), "Partition: -- MB used, -- MB available.",
         "Partition: -- MB used, -- MB available.", 0, 0, 0, false},
        // 2^21 blocks of 4 KiB: the byte products need 64 bits.
        {"8 GiB does not wrap", ring, Blocks(4096, 1u << 20, 0, 1u << 20), "4096.0 MB used, 4096.0 MB free",
         "4096.0 MB used, 4096.0 MB free (of which 0.0 MB deleted)", 50, 0, 50, false},
    };
    for (const auto& c : cases)
    {
        // Usage here comes from blocks alone, so the file count is passed as 0. Cleaning is
        // offered where deleted blocks exist, but not with a block size of 0, where 5 deleted
        // blocks still give the empty form. One unit serves the whole text: beside 1.0 MB, nothing
        // deleted reads 0.0 MB and not KB.
        const SUsageDisplay d = PartitionUsage(c.style, c.info, 0);
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.tooltip, c.tooltip) << c.name;
        EXPECT_NEAR(d.free, c.free, 1e-4) << c.name;
        EXPECT_NEAR(d.deleted, c.deleted, 1e-4) << c.name;
        EXPECT_NEAR(d.used, c.used, 1e-4) << c.name;
        EXPECT_EQ(d.cleanEnabled, c.clean) << c.name;
    }
}

TEST(UsageDisplay, EntryUsage)
{
    // Builds a partition that is measured in entries, with one bank per count. The entry total is
    // the sum over the banks, so 100 and 28 make 128.
    const auto entries = [](std::vector<unsigned> counts) {
        Protocol::FileTransfer::CPartInfo info;
        info.m_props.m_usageUnknown = true;
        info.m_props.m_bankCnt = unsigned(counts.size());
        for (size_t i = 0; i < counts.size(); ++i)
            info.m_props.m_banks[i].SetEntryCnt(counts[i]);
        return info;
    };
    const struct
    {
        const char* name;
        bool ring;
        Protocol::FileTransfer::CPartInfo info;
        unsigned files;
        const char* text;
        double free, used;
    } cases[] = {
        {"ring, integer percentage", true, entries({100, 28}), 3, "3 / 128 used", 98, 2},
        {"bar names the partition", false, entries({128}), 64, "Set List partition: 64/128 used.", 50, 50},
        {"no entries: ring empty form", true, entries({0, 0}), 0, "-- / -- used", 0, 0},
        {"no banks: bar empty form", false, entries({}), 0, "Partition: --/-- used.", 0, 0},
    };
    for (const auto& c : cases)
    {
        // The percentage is cut to a whole number: 3 x 100 / 128 gives 2, and free is the
        // remaining 98. That is why these shares are compared exactly and not with a tolerance. A
        // total of 0 entries takes the empty form, as there is nothing to divide by.
        const SUsageDisplay d = PartitionUsage({c.ring, true, "Set List"}, c.info, c.files);
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.tooltip, c.text) << c.name;
        EXPECT_EQ(d.free, c.free) << c.name;
        EXPECT_EQ(d.deleted, 0) << c.name;
        EXPECT_EQ(d.used, c.used) << c.name;
    }
    // The second argument chooses between the entry form and the MB form. Neither uses the
    // partition's name, and the MB form lists deleted separately when it does not count as free.
    EXPECT_EQ(EmptyUsage({false, true, "X"}, true).text, "Partition: --/-- used.");
    EXPECT_EQ(EmptyUsage({false, false, "X"}, false).text, "Partition: -- MB used, -- MB deleted, -- MB free.");
}

// Deleted blocks count as free and used ones do not, so the 7 has no effect. The product,
// 8,192,000,000, is beyond 32 bits, which is why the expected value is widened before it is
// multiplied.
TEST(UsageDisplay, FreeBytesAbove4GiB)
{
    // 1.5 million free and 0.5 million deleted blocks of 4 KiB: 8 GB.
    EXPECT_EQ(FreeBytes(Blocks(4096, 7, 500000, 1500000)), uint64_t(2000000) * 4096);
    EXPECT_EQ(FreeBytes(Blocks(0, 7, 5, 5)), 0u);
}

// Both answers start out false and become true with the two flags, which are set together, so this
// does not show which flag drives which answer.
TEST(UsageDisplay, PartitionPropertyRoles)
{
    Protocol::FileTransfer::CPartProps props;
    EXPECT_FALSE(props.IsCopySupported());
    EXPECT_FALSE(props.IsEntryUsage());
    props.m_flag3 = true;
    props.m_usageUnknown = true;
    EXPECT_TRUE(props.IsCopySupported());
    EXPECT_TRUE(props.IsEntryUsage());
    // These answers are the same for every partition and known at compile time. Making one of them
    // depend on a partition's data would stop this file from compiling.
    static_assert(Protocol::FileTransfer::CPartProps::IsDeleteSupported() &&
                  Protocol::FileTransfer::CPartProps::IsDateSupported() &&
                  !Protocol::FileTransfer::CPartProps::IsSizeHidden() && !Protocol::FileTransfer::CPartProps::IsFfsid());
}
}  // namespace
}  // namespace Brusk::FileManager::View
