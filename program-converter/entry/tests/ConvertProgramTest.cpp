/*
 * Runs whole conversions on files in a temporary folder and checks the returned code, the code in
 * the report and the file left behind. Sources are built from the layouts, saved to disk and,
 * where a case needs it, damaged or shortened. Further tests reload upgraded files to confirm
 * their version and header fields, and check that a shortened program comes out at full length.
 */
#include "program-converter/entry/ConvertProgram.h"

#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/tests/ProgramFiles.h"

#include <gtest/gtest.h>

#include <fstream>

using programConverter::SProgramReport;

TEST(ConvertProgram, GetExt)
{
    // The last dot belongs to a folder here, and the text after it still counts as the extension,
    // slash included.
    EXPECT_EQ(programConverter::getExt("/a.b/c"), "b/c");
    EXPECT_EQ(programConverter::getExt("name."), "");
    EXPECT_EQ(programConverter::getExt("x.y.ta5p"), "ta5p");
    EXPECT_EQ(programConverter::getExt("/folder/program"), "");
}

TEST(ConvertProgram, ResultsByPairAndFile)
{
    ProgramFiles::CFolder folder("convert_program");
    ASSERT_TRUE(ProgramFiles::program(vorta3::ArchiveConfig, {3, 1}).SaveFile(folder / "v3.tv3f"));
    ASSERT_TRUE(ProgramFiles::program(vorta3::ArchiveConfig, {3, 1}).SaveFile(folder / "V3.TV3F"));
    ASSERT_TRUE(ProgramFiles::program(vorta3::ArchiveConfig, {3, 5}).SaveFile(folder / "new.tv3f"));
    // Sets a parameter that the upgrade does not carry over; the upgrade is still expected to
    // return 0.
    CArchive lossy = ProgramFiles::program(vorta3format2::ArchiveConfig, {2, 4});
    ASSERT_TRUE(lossy.SetValue(vorta3format2::MultiCommon, vorta3format2::Param_Com_kDualKbd, 1));
    ASSERT_TRUE(lossy.SaveFile(folder / "old.tv3f"));
    ASSERT_TRUE(ProgramFiles::program(dorsa2::ArchiveConfig, {1, 0}).SaveFile(folder / "d2.td2p"));
    ASSERT_TRUE(ProgramFiles::program(dorsa2::ArchiveConfig, {1, 3}).SaveFile(folder / "late.td2p"));
    ASSERT_TRUE(ProgramFiles::program(arden5::ArchiveConfig, {1, 1}).SaveFile(folder / "a5.ta5p"));
    {
        // A Mod 1 source that no Arden 6 section takes: the driver fails with 2.
        CArchive damaged = ProgramFiles::program(arden5::ArchiveConfig, {1, 1});
        // A reference into the archive's own layout: the maximum is raised so that SetValue
        // accepts 7, then the declared entry is put back. The saved file thus holds a value beyond
        // the declared range.
        SParamInfo& info = damaged.GetBuffer(arden5::Effects).GetParamInfo(arden5::Edt_Effects_kFx1Src);
        const SParamInfo declared = info;
        info.max = 7;
        ASSERT_TRUE(damaged.SetValue(arden5::Effects, arden5::Edt_Effects_kFx1Src, 7));
        info = declared;
        ASSERT_TRUE(damaged.SaveFile(folder / "failing.ta5p"));
    }
    ASSERT_TRUE(ProgramFiles::program(vorta3::ArchiveConfig, {3, 1}).SaveFile(folder / "noext"));
    {
        // One payload byte changed after saving.
        ASSERT_TRUE(ProgramFiles::program(vorta3::ArchiveConfig, {3, 1}).SaveFile(folder / "bad.tv3f"));
        // Opening for both reading and writing keeps the existing contents, so one byte is
        // replaced and the stored checksum no longer matches. The enclosing block closes the
        // stream, and so flushes it, before the file is converted.
        std::fstream file(folder / "bad.tv3f", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(60);
        file.put('\x55');
    }

    struct SCase
    {
        const char* name;
        std::string source, destination;
        int result;
        // Differs from the returned result when a run stops before a driver or upgrade starts,
        // when the save fails, or when a driver's own code is replaced: the failing driver leaves
        // 2 here and returns 5.
        int reportResult;
        bool layers;  // the upgrade or the driver registered its report layers
        bool written;
    };
    const SCase cases[] = {
        {"Vorta 3 upgrade", "v3.tv3f", "out.tv3f", 0, 0, true, true},
        {"Vorta 3 format 2 upgrade, the dual keyboard not carried", "old.tv3f", "out.tv3f", 0, 0, true, true},
        {"Vorta 3 to Vorta 4, the pianos unknown without a sound look-up", "v3.tv3f", "out.tv4p", 1, 1, true, true},
        {"Vorta 3 format 2 to Vorta 4", "old.tv3f", "out.tv4p", 1, 1, true, true},
        {"Dorsa 2 upgrade", "d2.td2p", "out.td2p", 0, 0, false, true},
        {"Dorsa 2 to Arden 6, the default envelopes remarked", "d2.td2p", "out.ta6p", 1, 1, true, true},
        {"Arden 5 to Arden 6, the default envelopes remarked", "a5.ta5p", "out.ta6p", 1, 1, true, true},
        {"a failing driver", "failing.ta5p", "out.ta6p", 5, 2, true, false},
        {"upper-case extension", "V3.TV3F", "out.tv4p", 5, 5, false, false},
        {"Vorta 3 to Arden 6", "v3.tv3f", "out.ta6p", 5, 5, false, false},
        {"Arden 5 to Arden 5", "a5.ta5p", "out.ta5p", 5, 5, false, false},
        {"source without a dot", "noext", "out.tv3f", 5, 5, false, false},
        {"wrong checksum", "bad.tv3f", "out.tv3f", 4, 0, false, false},
        {"Vorta 3 gate refuses 3.5", "new.tv3f", "out.tv3f", 3, 0, false, false},
        {"Dorsa 2 gate refuses 1.3", "late.td2p", "out.td2p", 3, 0, false, false},
        {"missing source", "absent.tv3f", "out.tv3f", 5, 0, false, false},
        {"missing destination folder", "v3.tv3f", "no_folder/out.tv3f", 5, 0, true, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string destination = folder / c.destination;
        // Several cases share an output name, so an earlier file has to go first or the existence
        // check could see it.
        std::filesystem::remove(destination);
        SProgramReport report("program");
        EXPECT_EQ(programConverter::convertProgram(destination, folder / c.source, report, {}), c.result);
        EXPECT_EQ(report.result, c.reportResult);
        EXPECT_EQ(!report.layers.empty(), c.layers);
        EXPECT_EQ(std::filesystem::exists(destination), c.written);
    }
}

// Both Vorta 3 formats end at 3.4 and Dorsa 2 at 1.2, and the result is read back with the current
// layout of the model.
TEST(ConvertProgram, UpgradedFilesLoadAtTheCurrentVersion)
{
    ProgramFiles::CFolder folder("convert_upgraded");
    struct SCase
    {
        const char* name;
        const SArchiveConfig* from;
        file_header::SVersion version;
        const char* ext;
        const SArchiveConfig* to;
        file_header::SVersion upgraded;
    };
    const SCase cases[] = {
        {"Vorta 3 format 2", &vorta3format2::ArchiveConfig, {2, 1}, ".tv3f", &vorta3::ArchiveConfig, {3, 4}},
        {"Vorta 3 format 3", &vorta3::ArchiveConfig, {3, 3}, ".tv3f", &vorta3::ArchiveConfig, {3, 4}},
        {"Dorsa 2", &dorsa2::ArchiveConfig, {1, 1}, ".td2p", &dorsa2::ArchiveConfig, {1, 2}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive source = ProgramFiles::program(*c.from, c.version);
        // Bank and entry are set to 2 and 11 so that the checks below can follow them through
        // loading, upgrading and saving.
        source.GetBINHeader().m_bank = 2;
        source.GetBINHeader().m_entry = 11;
        const std::string in = folder / (std::string("in") + c.ext), out = folder / (std::string("out") + c.ext);
        ASSERT_TRUE(source.SaveFile(in));
        SProgramReport report("program");
        ASSERT_EQ(programConverter::convertProgram(out, in, report, {}), 0);
        CArchive converted(*c.to);
        ASSERT_EQ(converted.LoadFile(out), 0);
        EXPECT_EQ(converted.GetVersionHeader(), c.upgraded);
        EXPECT_EQ(converted.GetBINHeader().m_bank, 2);
        EXPECT_EQ(converted.GetBINHeader().m_entry, 11);
        // The header repeats the version as one number, format times 100 plus revision: 3.4
        // becomes 304 and 1.2 becomes 102.
        EXPECT_EQ(converted.GetBINHeader().m_binVersion, unsigned(c.upgraded.format * 100 + c.upgraded.rev));
    }
}

TEST(ConvertProgram, AShortProgramIsUpgradedToItsLayoutsFullSize)
{
    ProgramFiles::CFolder folder("convert_short");
    struct SCase
    {
        const char* name;
        const SArchiveConfig* layout;
        file_header::SVersion version;
        const char* ext;
        // Must be smaller than the layout's payload, which the assertion in the loop confirms.
        size_t keep;  // payload bytes left in the source file
    };
    const SCase cases[] = {
        {"Dorsa 2 cut to 51 bytes", &dorsa2::ArchiveConfig, {1, 1}, ".td2p", 51},
        {"Vorta 3 cut to 226 bytes", &vorta3::ArchiveConfig, {3, 1}, ".tv3f", 226},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> whole;
        ASSERT_TRUE(ProgramFiles::program(*c.layout, c.version).SaveBytes(whole));
        // The header length is derived rather than written down: the saved size less the payload
        // size of the layout.
        const size_t header = whole.size() - CArchive(*c.layout).GetTotalSizeBytes();
        ASSERT_LT(c.keep, whole.size() - header);
        // Saving what a short file loads gives it a checksum of its own.
        CArchive cut(*c.layout);
        // The return value is not checked, because the cut bytes still carry the checksum of the
        // whole program.
        cut.LoadBytes(std::span<const uint8_t>(whole.data(), header + c.keep));
        const std::string in = folder / (std::string("in") + c.ext), out = folder / (std::string("out") + c.ext);
        ASSERT_TRUE(cut.SaveFile(in));
        // Confirms that saving kept the short length; a source padded at this point would make the
        // size check after the conversion meaningless.
        ASSERT_EQ(std::filesystem::file_size(in), header + c.keep);

        SProgramReport report("program");
        ASSERT_EQ(programConverter::convertProgram(out, in, report, {}), 0);
        // Equal to the uncut file's size, header included, because the upgrade path extends the
        // destination to its layout before saving.
        EXPECT_EQ(std::filesystem::file_size(out), whole.size());
        CArchive upgraded(*c.layout);
        // 0 is a clean load, so the checksum was computed over the extended payload.
        EXPECT_EQ(upgraded.LoadFile(out), 0);
    }
}
