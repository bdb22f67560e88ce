/*
 * Saves small programs with chosen version headers and asks each instrument's version gate whether
 * it would read them. A gate returns 0 for a version it accepts, 3 for one it does not and 5 for a
 * missing file, and hands the version it found back through its second argument. The last test
 * covers the choice of Vorta 3 layout that follows from that version.
 */
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/upgrades/Upgrades.h"
#include "program-converter/upgrades/tests/ProgramFiles.h"

#include <gtest/gtest.h>

#include <functional>

using programConverter::EConversionResult;
using Gate = std::function<EConversionResult(const std::string&, file_header::SVersion&)>;

TEST(VersionGates, AcceptOnlyTheVersionsTheyRead)
{
    struct SCase
    {
        const char* name;
        Gate gate;
        const SArchiveConfig* layout;
        file_header::SVersion version;
        int expected;
    };
    const Gate vorta3Gate = vorta3::checkVersion, dorsa2Gate = dorsa2::checkVersion,
               arden5Gate = arden5::checkVersion;
    // The cases sit on both sides of each limit. Vorta 3 takes format 2 from revision 1 with 99
    // still accepted, and format 3 from 0 to 4; Dorsa 2 takes 1.0 to 1.2, and Arden 5 just 1.1.
    const SCase cases[] = {
        {"Vorta 3 2.0", vorta3Gate, &vorta3format2::ArchiveConfig, {2, 0}, 3},
        {"Vorta 3 2.1", vorta3Gate, &vorta3format2::ArchiveConfig, {2, 1}, 0},
        {"Vorta 3 2.99", vorta3Gate, &vorta3format2::ArchiveConfig, {2, 99}, 0},
        {"Vorta 3 3.0", vorta3Gate, &vorta3::ArchiveConfig, {3, 0}, 0},
        {"Vorta 3 3.4", vorta3Gate, &vorta3::ArchiveConfig, {3, 4}, 0},
        {"Vorta 3 3.5", vorta3Gate, &vorta3::ArchiveConfig, {3, 5}, 3},
        {"Vorta 3 1.1", vorta3Gate, &vorta3::ArchiveConfig, {1, 1}, 3},
        {"Vorta 3 4.0", vorta3Gate, &vorta3::ArchiveConfig, {4, 0}, 3},
        {"Dorsa 2 1.0", dorsa2Gate, &dorsa2::ArchiveConfig, {1, 0}, 0},
        {"Dorsa 2 1.1", dorsa2Gate, &dorsa2::ArchiveConfig, {1, 1}, 0},
        {"Dorsa 2 1.2", dorsa2Gate, &dorsa2::ArchiveConfig, {1, 2}, 0},
        {"Dorsa 2 1.3", dorsa2Gate, &dorsa2::ArchiveConfig, {1, 3}, 3},
        {"Dorsa 2 2.0", dorsa2Gate, &dorsa2::ArchiveConfig, {2, 0}, 3},
        {"Arden 5 1.0", arden5Gate, &arden5::ArchiveConfig, {1, 0}, 3},
        {"Arden 5 1.1", arden5Gate, &arden5::ArchiveConfig, {1, 1}, 0},
        {"Arden 5 1.2", arden5Gate, &arden5::ArchiveConfig, {1, 2}, 3},
    };
    ProgramFiles::CFolder folder("gates");
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "program";
        // The cases share one path, so a failed save has to stop the test, or the gate would read
        // the program of the case before.
        ASSERT_TRUE(ProgramFiles::program(*c.layout, c.version).SaveFile(path));
        file_header::SVersion read;
        EXPECT_EQ(c.gate(path, read), c.expected);
        // The version is filled in for refused programs too, so a caller can name it in a message.
        EXPECT_EQ(read, c.version);
    }
}

TEST(VersionGates, MissingFileIsUnknownError)
{
    ProgramFiles::CFolder folder("gates_missing");
    for (const Gate& gate : {Gate(vorta3::checkVersion), Gate(dorsa2::checkVersion), Gate(arden5::checkVersion)})
    {
        // 7.7 is a marker: when there is no file to read, the gate must leave the caller's version
        // alone.
        file_header::SVersion read(7, 7);
        EXPECT_EQ(gate(folder / "absent.tv3f", read), 5);
        EXPECT_EQ(read, file_header::SVersion(7, 7));
    }
}

// The format number alone picks the layout here: 3.1 gives the format-3 one and 2.5 the format-2
// one.
TEST(VersionGates, Vorta3LayoutByFormat)
{
    file_header::SVersion format3(3, 1), format2(2, 5);
    EXPECT_EQ(vorta3::getArchiveConfig(format3).paramName(vorta3::XXX_Reserved), "XXX_Reserved");
    EXPECT_EQ(vorta3::getArchiveConfig(format3).defaultHeader, vorta3::defaultBinHeader);
    EXPECT_EQ(vorta3::getArchiveConfig(format2).defaultHeader, vorta3format2::defaultBinHeader);
    // Comparing the payloads of two fresh archives checks the layout and its default values
    // together.
    EXPECT_EQ(CArchive(vorta3::getArchiveConfig(format2)).GetPayload(),
              CArchive(vorta3format2::ArchiveConfig).GetPayload());
}
