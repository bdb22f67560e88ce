/*
 * Runs the in-place upgrades of Dorsa 2 and Vorta 3 programs on archives built in memory and
 * compares the stored parameters, headers and report with fixed expectations. The cases are keyed
 * by the revision in the version header, since that decides which steps a program still needs. A
 * format-2 program takes its format-2 steps, is rebuilt in the format-3 layout and then goes
 * through the format-3 steps, so those tests write with the f2 parameters and read back with the
 * vorta3 ones. Further tests pin what a refused or failed upgrade leaves in the archive.
 */
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/Upgrades.h"
#include "program-converter/upgrades/tests/ProgramFiles.h"

#include <gtest/gtest.h>

using programConverter::SProgramReport;
namespace f2 = vorta3format2;

// Old levels run from 0 to 23 and new ones from 0 to 127, about 5.5 new steps for one old step: 1
// becomes 6, 2 becomes 11 and 23 becomes 127. The table holds the exact result for each old value,
// so a change in the arithmetic shows up at the value it moves.
TEST(Vorta3Upgrade, ConvertLevelsRoundsToNearest)
{
    const int expected[24] = {0,  6,  11, 17, 22, 28, 33,  39,  44,  50,  55,  61,
                              66, 72, 77, 83, 88, 94, 99, 105, 110, 116, 122, 127};
    CArchive archive(f2::ArchiveConfig);
    for (int old = 0; old <= 23; ++old)
    {
        ASSERT_TRUE(archive.SetValue(f2::PianoB, f2::Param_Pno_kLevel_EOL, old));
        vorta3::S_ConvertLevels(archive, f2::PianoB, f2::Param_Pno_kLevel_EOL, f2::Param_Pno_kLevel);
        EXPECT_EQ(archive.GetValue(f2::PianoB, f2::Param_Pno_kLevel), expected[old]) << old;
        // The old level is read and left as it was; the result goes to the separate new parameter.
        EXPECT_EQ(archive.GetValue(f2::PianoB, f2::Param_Pno_kLevel_EOL), old);
    }
}

TEST(Dorsa2Upgrade, RevisionFixes)
{
    struct SCase
    {
        const char* name;
        uint16_t rev;
        int oldDelay, delay, reverb;
        int delayAfter, reverbAfter;
    };
    // The reverb result is v * v / 127 cut to a whole number: 64 gives 32.25 and so 32, 38 gives
    // 11.37 and so 11, 11 gives 0.95 and so 0, and 127 stays 127. The delay starts at 9, which is
    // not among the converted values 2, 7, 12 and 20, so a kept delay can be told from a converted
    // one.
    const SCase cases[] = {
        {"1.0 delay 0 gives 2, reverb squared", 0, 0, 9, 64, 2, 32},
        {"1.0 delay 1 gives 7", 0, 1, 9, 38, 7, 11},
        {"1.0 delay 2 gives 12", 0, 2, 9, 11, 12, 0},
        {"1.0 delay 3 gives 20", 0, 3, 9, 127, 20, 127},
        {"1.1 keeps its delay, reverb squared", 1, 3, 9, 64, 9, 32},
        {"1.2 keeps everything", 2, 3, 9, 64, 9, 64},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive = ProgramFiles::program(dorsa2::ArchiveConfig, {1, c.rev});
        // 77 differs from the 102 expected below, which shows that the upgrade writes the binary
        // version itself, even for a program that is already at 1.2. The format version of 0 has
        // to come through unchanged.
        archive.GetBINHeader().m_binVersion = 77;
        archive.GetBINHeader().m_formatVersion = 0;
        for (dorsa2::EBuffer synth : {dorsa2::SynA, dorsa2::SynB})
        {
            ASSERT_TRUE(archive.SetValue(synth, dorsa2::Edt_Syn_kVibDly_obsolete, c.oldDelay));
            ASSERT_TRUE(archive.SetValue(synth, dorsa2::Edt_Syn_kVibDly, c.delay));
        }
        for (dorsa2::EBuffer fx : {dorsa2::PnoFxA, dorsa2::PnoFxB, dorsa2::SynFxA, dorsa2::SynFxB})
            ASSERT_TRUE(archive.SetValue(fx, dorsa2::Edt_Effects_kRvbAmt, c.reverb));
        SProgramReport report("p");
        ASSERT_TRUE(dorsa2::upgrade(archive, report));
        for (dorsa2::EBuffer synth : {dorsa2::SynA, dorsa2::SynB})
            EXPECT_EQ(archive.GetValue(synth, dorsa2::Edt_Syn_kVibDly), c.delayAfter);
        for (dorsa2::EBuffer fx : {dorsa2::PnoFxA, dorsa2::PnoFxB, dorsa2::SynFxA, dorsa2::SynFxB})
            EXPECT_EQ(archive.GetValue(fx, dorsa2::Edt_Effects_kRvbAmt), c.reverbAfter);
        EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(1, 2));
        EXPECT_EQ(archive.GetBINHeader().m_binVersion, 102u);
        EXPECT_EQ(archive.GetBINHeader().m_formatVersion, 0);
        // This upgrade adds no layers to the report, unlike the Vorta 3 one, which leaves eight.
        EXPECT_TRUE(report.layers.empty());
    }
}

// Starts at 1.1 so that the reverb step is the one that applies, and tries each amount the
// parameter can be given here.
TEST(Dorsa2Upgrade, SquareLawOverTheWholeRange)
{
    for (int v = 0; v <= 127; ++v)
    {
        CArchive archive = ProgramFiles::program(dorsa2::ArchiveConfig, {1, 1});
        ASSERT_TRUE(archive.SetValue(dorsa2::SynFxB, dorsa2::Edt_Effects_kRvbAmt, v));
        SProgramReport report("p");
        ASSERT_TRUE(dorsa2::upgrade(archive, report));
        // The expected value is computed in float and in this order because the result is
        // truncated, and a different rounding along the way could tip a value over a whole number.
        // For 100 it is about 78.74, so 78.
        const float x = float(v) / 127.0f;
        EXPECT_EQ(archive.GetValue(dorsa2::SynFxB, dorsa2::Edt_Effects_kRvbAmt), int(x * x * 127.0f)) << v;
    }
}

// One revision too new and one other major version: both must return false before anything is
// written, so the payload is compared byte for byte.
TEST(Dorsa2Upgrade, RefusesOtherVersionsUnchanged)
{
    for (file_header::SVersion version : {file_header::SVersion(1, 3), file_header::SVersion(2, 0)})
    {
        CArchive archive = ProgramFiles::program(dorsa2::ArchiveConfig, version);
        const std::vector<uint8_t> before = archive.GetPayload();
        SProgramReport report("p");
        EXPECT_FALSE(dorsa2::upgrade(archive, report));
        EXPECT_EQ(archive.GetPayload(), before);
        EXPECT_EQ(archive.GetBINHeader().m_binVersion, 102u);
    }
}

// A step applies to revisions below the one that made it needless: the arpeggiator step stops at
// 2.2, the level and routing steps at 2.3. In the older programs the old level 22 replaces the new
// level 100 as 122; from 2.3 on the new level counts and the old one is ignored.
TEST(Vorta3Upgrade, Format2RevisionFixes)
{
    struct SCase
    {
        const char* name;
        uint16_t rev;
        int arpRate;
        int organLevel;
        int route;
    };
    // Each program: arpeggiator clock off with rate 0, old organ level 22, new
    // level 100, old routing 3 in both mixers.
    const SCase cases[] = {
        {"2.1 takes every fix", 1, 54, 122, 3},
        {"2.2 keeps the arpeggiator rate", 2, 0, 122, 3},
        {"2.3 keeps levels and routing", 3, 0, 100, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive = ProgramFiles::program(f2::ArchiveConfig, {2, c.rev});
        ASSERT_TRUE(archive.SetValue(f2::SynthA, f2::Param_Syn_kArpRateClkDiv, 0));
        for (f2::EBuffer organ : {f2::OrganA, f2::OrganB})
        {
            ASSERT_TRUE(archive.SetValue(organ, f2::Param_Org_kLevel_EOL, 22));
            ASSERT_TRUE(archive.SetValue(organ, f2::Param_Org_kLevel, 100));
        }
        for (f2::EBuffer mixer : {f2::MixerA, f2::MixerB})
            ASSERT_TRUE(archive.SetValue(mixer, f2::Param_Com_kAudioRouteProg_EOL, 3));
        SProgramReport report("p");
        ASSERT_TRUE(vorta3::upgrade(archive, report, {}));
        // From here on the archive has the format-3 layout, so the vorta3 enumerators must be
        // used, although the same archive was filled through f2.
        EXPECT_EQ(archive.GetValue(vorta3::SynthA, vorta3::Param_Syn_kArpRateClkDiv), c.arpRate);
        // The rate of synth B was never set, and it reads 54 whichever revision the program had.
        EXPECT_EQ(archive.GetValue(vorta3::SynthB, vorta3::Param_Syn_kArpRateClkDiv), 54);
        for (vorta3::EBuffer organ : {vorta3::OrganA, vorta3::OrganB})
            EXPECT_EQ(archive.GetValue(organ, vorta3::Param_Org_kLevel), c.organLevel);
        for (vorta3::EBuffer mixer : {vorta3::MixerA, vorta3::MixerB})
            EXPECT_EQ(archive.GetValue(mixer, vorta3::Param_Com_kAudioRouteProg), c.route);
        // Every format-2 program takes all three format-3 fixes.
        EXPECT_EQ(archive.GetValue(vorta3::MultiCommon, vorta3::Param_Com_kDualKbdStyle), 1);
        EXPECT_EQ(report.result, 0);
    }
}

// Each step has its own last revision: the dual style changes up to 3.1, the pitch stick range up
// to 3.2 and the volume pedals up to 3.3. Reading down the table, one more value stays as it was
// set at each of these limits.
TEST(Vorta3Upgrade, Format3RevisionFixes)
{
    struct SCase
    {
        const char* name;
        uint16_t rev;
        int dualStyle, pitchRange, volPedal;
    };
    // Each program: dual style 0, pitch stick range 5, volume pedals off.
    const SCase cases[] = {
        {"3.0", 0, 1, 1, 1},
        {"3.1", 1, 1, 1, 1},
        {"3.2 keeps the dual style", 2, 0, 1, 1},
        {"3.3 only gets the extern change", 3, 0, 5, 1},
        {"3.4 keeps everything", 4, 0, 5, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive = ProgramFiles::program(vorta3::ArchiveConfig, {3, c.rev});
        ASSERT_TRUE(archive.SetValue(vorta3::MultiCommon, vorta3::Param_Syn_kPitchStickRange, 5));
        for (vorta3::EBuffer ext : {vorta3::ExternA, vorta3::ExternB})
            ASSERT_TRUE(archive.SetValue(ext, vorta3::Param_Ext_kVolPedalEnable, 0));
        SProgramReport report("p");
        ASSERT_TRUE(vorta3::upgrade(archive, report, {}));
        EXPECT_EQ(archive.GetValue(vorta3::MultiCommon, vorta3::Param_Com_kDualKbdStyle), c.dualStyle);
        EXPECT_EQ(archive.GetValue(vorta3::MultiCommon, vorta3::Param_Syn_kPitchStickRange), c.pitchRange);
        for (vorta3::EBuffer ext : {vorta3::ExternA, vorta3::ExternB})
            EXPECT_EQ(archive.GetValue(ext, vorta3::Param_Ext_kVolPedalEnable), c.volPedal);
        // The eight layers are in the report even for 3.4, where no parameter changes.
        EXPECT_EQ(report.size(), 8u);
    }
}

// The finished header is the format-3 default with three values carried over. The tag, binary
// version, checksum, spare bytes and container format of the loaded program are all replaced,
// whichever layout it started in.
TEST(Vorta3Upgrade, FinalHeaderKeepsOnlyBankEntryAndCategory)
{
    struct SCase
    {
        const char* name;
        const SArchiveConfig* layout;
        file_header::SVersion version;
        int32_t formatVersion;
    };
    const SCase cases[] = {
        {"format 2, container format 1", &f2::ArchiveConfig, {2, 7}, 1},
        {"format 3, container format 0", &vorta3::ArchiveConfig, {3, 2}, 0},
        {"format 3.4", &vorta3::ArchiveConfig, {3, 4}, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive = ProgramFiles::program(*c.layout, c.version);
        // The last four arguments are bank 3, entry 7, category 5 and binary version 12.
        file_header::SBINHeader header(c.formatVersion, {'x', 'y', 'z', 'w'}, 3, 7, 5, 12);
        header.m_binCRC = 99;
        header.m_spare[3] = 1;
        archive.SetBINHeader(&header);
        SProgramReport report("p");
        ASSERT_TRUE(vorta3::upgrade(archive, report, {}));
        file_header::SBINHeader expected = vorta3::defaultBinHeader;
        expected.m_bank = 3;
        expected.m_entry = 7;
        expected.m_category = 5;
        EXPECT_EQ(archive.GetBINHeader(), expected);
        EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(3, 4));
        // The archive must also carry the format-3 configuration, not just a format-3 header.
        EXPECT_EQ(archive.GetArchiveConfig().defaultHeader, vorta3::defaultBinHeader);
    }
}

// The format-2 steps run before the rebuild and are not rolled back when it fails. The archive
// keeps its format-2 layout and version 2.1, but its organ level has already been converted.
TEST(Vorta3Upgrade, FailedFormatConversionLeavesFormat2)
{
    CArchive archive = ProgramFiles::program(f2::ArchiveConfig, {2, 1});
    ASSERT_TRUE(archive.SetValue(f2::OrganA, f2::Param_Org_kLevel_EOL, 22));
    // A damaged zone field: 15 in four bits declared 0 to 10.
    SParamInfo& zone = archive.GetBuffer(f2::PianoA).GetParamInfo(f2::Param_Pno_kKbZone);
    // The limit is raised for a moment because SetValue would refuse 15 against a maximum of 10.
    // Putting it back leaves a stored value outside its declared range.
    zone.max = 15;
    ASSERT_TRUE(archive.SetValue(f2::PianoA, f2::Param_Pno_kKbZone, 15));
    zone.max = 10;
    SProgramReport report("p");
    EXPECT_FALSE(vorta3::upgrade(archive, report, {}));
    EXPECT_EQ(report.get("Piano A").messages,
              std::vector<std::string>{"Unable to set PianoA - Param_Pno_kKbZone"});
    // The failure is told by the return value and the layer message; the result code stays 0.
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(archive.GetArchiveConfig().defaultHeader, vorta3format2::defaultBinHeader);
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(2, 1));
    EXPECT_EQ(archive.GetValue(f2::OrganA, f2::Param_Org_kLevel), 122);
}

// The version is refused before the report gets its layers, so a caller finds an empty report
// here.
TEST(Vorta3Upgrade, RefusesOtherFormats)
{
    CArchive archive = ProgramFiles::program(vorta3::ArchiveConfig, {4, 0});
    SProgramReport report("p");
    EXPECT_FALSE(vorta3::upgrade(archive, report, {}));
    EXPECT_TRUE(report.layers.empty());
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(4, 0));
}
