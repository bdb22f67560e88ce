/*
 * Runs shared checks on the two drivers that turn a whole Dorsa 2 or Arden 5 program into Arden 6:
 * layer order in the report, the header, and what is left behind when a step fails. A table holds
 * what differs between the drivers, and the shared tests loop over it. The failure tests call the
 * driver directly, because the entry saves no file after a failure and the half-filled destination
 * could not be inspected. The header test goes through the entry, since it looks at the saved
 * file.
 */
#include "program-converter/arden6/Arden6Convert.h"
#include "program-converter/arden6/tests/Conversion.h"

#include <gtest/gtest.h>

using programConverter::SProgramReport;
using Strings = std::vector<std::string>;

namespace DriversTest
{
struct SDriver
{
    const char* name;
    const char* ext;
    // Destination first, then source: both are CArchive&, so swapped arguments would still
    // compile.
    int (*convert)(CArchive&, CArchive&, SProgramReport&, SConversionConfig);
    CArchive (*quiet)();
    // A damaged value in piano layer A that the piano converter cannot write,
    // and its remark.
    int pianoBuffer, pianoParam, damagedValue;
    const char* pianoRemark;
    // Non-default values in the source's synth and effect sections (for
    // Arden 5, not its slot enables, which the multi converter writes first).
    void (*touchLaterSections)(CArchive&);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// SDriver. The damaged numbers, zone 3 and bank 7, are refused when the piano converter writes
// them to Arden 6.
const SDriver kDrivers[] = {
    {"Dorsa 2", "td2p", arden6::convertFromDorsa2, Conversion::quietDorsa2, dorsa2::PnoA, dorsa2::Edt_Pno_kKbdZone, 3,
     "Piano A: Unable to set PnoA - Edt_Pno_kKbdZone",
     [](CArchive& source) {
         EXPECT_TRUE(source.SetValue(dorsa2::SynA, dorsa2::Edt_Syn_kLayerLevel, 5));
         EXPECT_TRUE(source.SetValue(dorsa2::SynCom, dorsa2::Edt_SynCom_kLayerEnable_private, 3));
         EXPECT_TRUE(source.SetValue(dorsa2::SynFxB, dorsa2::Edt_Effects_kFx1Enable, 1));
     }},
    {"Arden 5", "ta5p", arden6::convertFromArden5, Conversion::quietArden5, arden5::PianoA, arden5::Edt_Pno_kBank, 7,
     "Piano A: Unable to set PnoA - Edt_Pno_kBank",
     [](CArchive& source) {
         EXPECT_TRUE(source.SetValue(arden5::SynthA, arden5::Edt_Syn_kLevel, 5));
         EXPECT_TRUE(source.SetValue(arden5::SynthB, arden5::Edt_Syn_kOctaveShift, 2));
         EXPECT_TRUE(source.SetValue(arden5::Effects, arden5::Edt_Effects_kRvbAmt, 127));
     }},
};

// The order in which a driver opens its layers in a new report.
const Strings kLayers = {"Piano A", "Piano B", "Synth A", "Synth B", "Effects", "Global"};

Strings layerNames(const SProgramReport& report)
{
    Strings names;
    for (const programConverter::SLayerReport& layer : report)
        names.push_back(layer.name);
    return names;
}

// Values of every declared parameter of the buffers.
std::vector<int> values(const CArchive& archive, std::initializer_list<arden6::EBuffer> buffers)
{
    // One flat list in buffer and then parameter order, so two archives compare properly only when
    // read with the same buffers.
    std::vector<int> all;
    for (arden6::EBuffer buffer : buffers)
        for (int param = 0; param <= arden6::XXX_Reserved; ++param)
            if (archive.GetBuffer(buffer).GetParamInfo(param).IsPresent())
                all.push_back(archive.GetValue(buffer, param));
    return all;
}
}  // namespace DriversTest

using namespace DriversTest;

TEST(Arden6Drivers, QuietProgramGivesSixEmptyLayersInOrder)
{
    for (const SDriver& driver : kDrivers)
    {
        SCOPED_TRACE(driver.name);
        CArchive source = driver.quiet();
        CArchive dest(arden6::ArchiveConfig);
        SProgramReport report("program");
        report.get("Global");  // a layer asked for earlier keeps its place
        EXPECT_EQ(driver.convert(dest, source, report, {}), 0);
        EXPECT_EQ(report.result, 0);
        EXPECT_EQ(layerNames(report), (Strings{"Global", "Piano A", "Piano B", "Synth A", "Synth B", "Effects"}));
        EXPECT_EQ(Conversion::remarks(report), Strings{});

        SProgramReport fresh("program");
        CArchive again(arden6::ArchiveConfig);
        // Without the early request Global falls back to the end, which shows that a layer's place
        // comes from the first request for it.
        driver.convert(again, source, fresh, {});
        EXPECT_EQ(layerNames(fresh), kLayers);
    }
}

TEST(Arden6Drivers, HeaderCarriesBankEntryAndCategory)
{
    for (const SDriver& driver : kDrivers)
        for (uint32_t category : {0xFFFFFFFFu, 7u})
        {
            SCOPED_TRACE(std::string(driver.name) + " category " + std::to_string(category));
            CArchive source = driver.quiet();
            source.GetBINHeader().m_bank = 3;
            source.GetBINHeader().m_entry = 17;
            source.GetBINHeader().m_category = category;
            // Set only in the source; of the source's header, the expected one below takes over
            // just bank, entry and category.
            source.GetBINHeader().m_spare[0] = 9;
            Conversion::SConverted converted = Conversion::convert(source, driver.ext);
            ASSERT_EQ(converted.result, 0);
            file_header::SBINHeader expected(1, {'t', 'a', '6', 'p'}, 3, 17, category, 102);
            expected.m_binCRC = converted.program.GetBINHeader().m_binCRC;  // filled when saved
            EXPECT_EQ(converted.program.GetBINHeader(), expected);
            EXPECT_EQ(converted.program.GetVersionHeader(), file_header::SVersion(1, 2));
        }
}

TEST(Arden6Drivers, PianoFailureLeavesTheLaterSectionsAndTheHeaderAtDefaults)
{
    for (const SDriver& driver : kDrivers)
    {
        SCOPED_TRACE(driver.name);
        CArchive source = driver.quiet();
        source.GetBINHeader().m_bank = 3;
        // Gives the sections after the piano something to carry; with a source at defaults, the
        // comparison below could not tell a skipped converter from one that ran.
        driver.touchLaterSections(source);
        Conversion::setDamaged(source, driver.pianoBuffer, driver.pianoParam, driver.damagedValue);
        CArchive dest(arden6::ArchiveConfig);
        SProgramReport report("program");
        EXPECT_EQ(driver.convert(dest, source, report, {}), 2);
        EXPECT_EQ(report.result, 2);
        EXPECT_EQ(Conversion::remarks(report), Strings{driver.pianoRemark});
        // All six layers are present even though the conversion stopped at the piano.
        EXPECT_EQ(layerNames(report), kLayers);
        const CArchive defaults(arden6::ArchiveConfig);
        const auto later = {arden6::SynCom, arden6::SynA, arden6::SynB, arden6::PnoFxA, arden6::PnoFxB,
                            arden6::SynFxA, arden6::SynFxB};
        EXPECT_EQ(values(dest, later), values(defaults, later));
        EXPECT_EQ(dest.GetBINHeader(), arden6::defaultBinHeader);
    }
}

// Position 9 costs the multi converter a 1 while the others give 0, and the 1 has to win.
TEST(Arden6Drivers, ResultIsTheWorstOfTheConverters)
{
    // Only the multi converter remarks.
    CArchive source = Conversion::quietDorsa2();
    ASSERT_TRUE(source.SetValue(dorsa2::MultiCom, dorsa2::Edt_Com_kSplitPosition, 9));
    CArchive dest(arden6::ArchiveConfig);
    SProgramReport report("program");
    EXPECT_EQ(arden6::convertFromDorsa2(dest, source, report, {}), 1);
    EXPECT_EQ(report.result, 1);
}

// A refused upgrade ends the driver before it opens a layer or sets a result, so the report stays
// as the caller left it, including the 3 stored beforehand.
TEST(Arden6Drivers, RefusedDorsa2UpgradeGivesFiveAndTouchesNothing)
{
    CArchive source = ProgramFiles::program(dorsa2::ArchiveConfig, {1, 3});
    CArchive dest(arden6::ArchiveConfig);
    // A value of the caller's own, so that clearing or resetting dest would show against the copy
    // taken next.
    ASSERT_TRUE(dest.SetValue(arden6::SynA, arden6::Edt_Syn_kLayerLevel, 9));
    CArchive before = dest;
    SProgramReport report("program");
    report.result = 3;
    EXPECT_EQ(arden6::convertFromDorsa2(dest, source, report, {}), 5);
    EXPECT_TRUE(report.layers.empty());
    EXPECT_EQ(report.result, 3);
    EXPECT_EQ(dest.GetPayload(), before.GetPayload());
    EXPECT_EQ(dest.GetBINHeader(), before.GetBINHeader());
}
