// The sound-list table of one partition: its columns by the partition's
// flags, the cell texts, and the HTML file that is written whole or not at all.
#include "External/Brusk/FileManager/Feature/Export.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"
#include "External/Brusk/FileManager/Format/FormatStream.h"
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "instrument-protocol/Common/Hash.h"
#include "External/Brusk/Product/ProductBase.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stream.h>

#include <cstring>

namespace FeatureTests
{
using namespace Brusk::FileManager::Feature::Export;
using Brusk::FileManager::Feature::CExport;
using Table = std::vector<std::vector<wxString>>;

// Collects the rows a table is written as.
class CTableWriter : public Brusk::FileManager::Format::CFormatStreamBase
{
public:
    // The base needs an output stream. This one only counts bytes, and the overrides send it
    // nothing, so the rows exist in memory alone.
    CTableWriter() : CFormatStreamBase(m_null) {}
    void WriteBegin() override { ++begins; }
    void WriteEnd() override { ++ends; }
    void WriteRowStart() override { rows.emplace_back(); }
    // Appends to the row opened last, so WriteRowStart has to come first; without it rows is empty
    // and back() is invalid.
    void WriteColumn(const wxString& text) override { rows.back().push_back(text); }
    void WriteRowEnd() override {}
    void Write(const wxString&) override {}

    Table rows;
    // Kept apart from the rows so that Write can check that a table is opened and closed exactly
    // once.
    int begins = 0, ends = 0;

private:
    wxCountingOutputStream m_null;
};

// The expected texts show what status does: 0 prints the sound's name, 1 prints "Not found" and 3
// marks an unused slot. The name is cut to the size of its field and always terminated.
inline SDepSpec Dep(unsigned partition, const char* name, uint32_t status = 0)
{
    SDepSpec dep;
    dep.valid = true;
    dep.status = status;
    dep.partition = partition;
    std::snprintf(dep.name, sizeof dep.name, "%s", name);
    return dep;
}

// Counts the lookups of partition images, the unit of the export's work.
class CCountingCommand : public CFakeCommand
{
public:
    const Brusk::FileManager::CPartition* GetPartitionConst(unsigned partition) const override
    {
        ++lookups;
        return CFakeCommand::GetPartitionConst(partition);
    }
    // Mutable because the overridden lookup is const and still has to count.
    mutable size_t lookups = 0;
};

wxString Read(const wxString& path)
{
    wxFFile file(path, "rb");
    wxString text;
    file.ReadAll(&text);
    return text;
}

// A Vorta 4: programs have five named slots, sounds are referenced.
class ExportTableTest : public ::testing::Test
{
protected:
    // Runs once after the last test of the suite, not after each test.
    static void TearDownTestSuite() { Brusk::CAppExit::S_OnAppExit(); }
    void SetUp() override
    {
        // Gives every test its own names file inside its temporary folder, before any test touches
        // the catalogue.
        Brusk::CInstrumentList::S_SetFileNameForTests(m_dir.GetDir() + "/names.xml");
        ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{46, 301, 12, 10, 0}), 0);
        AddImages(m_command);
        m_command.Connect();
        m_command.GetPartition(kProgram)->GetProps().m_depsSupported = true;
    }
    // The limit is static and outlives the fixture. Resetting it here covers a test that stops
    // early at a failed ASSERT, so later exports are not cut short.
    void TearDown() override { CExportHTML::S_SetWriteLimitForTests(0); }

    // With read false the dependencies count as not read yet, and the export prints a warning
    // instead of cells. Programs all go into bank 0.
    void AddProgram(unsigned location, const char* name, std::vector<SDepSpec> deps, bool read = true)
    {
        CInstrFile file = CFakeCommand::File(kProgram, 0, location, name);
        file.SetDeps(deps);
        file.SetDepState(read ? Brusk::Protocol::FileTransfer::eDepStateValid
                              : Brusk::Protocol::FileTransfer::eDepStateNotRead);
        m_command.GetPartition(kProgram)->AddFile(file);
    }
    const Brusk::Product::SPartition& Model(unsigned p) const { return *Brusk::Product::Get()->GetPartition(p); }
    // Exports one partition into memory and returns its rows, the header at index 0 and the files
    // after it.
    Table Write(unsigned partition)
    {
        CTableWriter writer;
        EXPECT_EQ(CExportBase(partition, m_command, Model(partition)).Export(writer), eResult_Success);
        EXPECT_EQ(writer.begins, 1);
        EXPECT_EQ(writer.ends, 1);
        return writer.rows;
    }

    CCountingCommand m_command;
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

TEST(ExportCells, VersionSizeAndStatusTexts)
{
    // Below 100 the number is printed as it is; from 100 on the last two digits become decimals,
    // so 1005 gives 10.05. All ones stands for an unknown version and gives an empty text.
    EXPECT_EQ(CExportBase::FormatVersion(99), "99");
    EXPECT_EQ(CExportBase::FormatVersion(100), "1.00");
    EXPECT_EQ(CExportBase::FormatVersion(1005), "10.05");
    EXPECT_EQ(CExportBase::FormatVersion(0xFFFFFFFF), "");

    struct
    {
        const char* name;
        // The size shown is the room taken in blocks, not the file's length. 1500000 bytes take 23
        // blocks of 65536, which is 1507328 bytes or 1.44 when divided by 1048576, hence "1.4 MB".
        // One byte of overhead on a file that fills its block costs a second block, hence "2.0
        // MB".
        unsigned size, block, overhead;
        const char* text;
    } const sizes[] = {
        {"unknown size", 0xFFFFFFFF, 1024, 0, ""},
        {"1 byte in a 1024-byte block", 1, 1024, 0, "0.0 MB"},
        {"23 blocks of 65536 bytes", 1500000, 65536, 0, "1.4 MB"},
        {"overhead spills into another block", 1048576, 1048576, 1, "2.0 MB"},
    };
    for (const auto& c : sizes)
    {
        // Only block size and overhead are set on this image, the two values the size text depends
        // on here.
        Brusk::FileManager::CPartition image;
        Brusk::Protocol::FileTransfer::CPartInfo info;
        info.m_props.m_blockSize = c.block;
        info.m_props.m_fileOverhead = c.overhead;
        image.SetInfo(info);
        EXPECT_EQ(CExportBase::FormatSize(c.size, image), c.text) << c.name;
    }

    const char* const statuses[] = {"", "Unknown file status", "Invalid checksum", "Unsupported version",
                                    "Unsupported type"};
    // The status value is the index into the table above, so the order of its texts matters. A
    // value past the table, such as 7, gets a text of its own.
    for (uint32_t s = 0; s < 5; ++s)
        EXPECT_EQ(CExportBase::FormatFileStatus(s), statuses[s]) << s;
    EXPECT_EQ(CExportBase::FormatFileStatus(7), "Unknown state");

    const char* const results[] = {"Success", "Unable to open stream", "Unable to write to stream", "Unknown error"};
    // Here too the number of the result is the index of its text, and 3 must give the general one.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(CExportBase::GetErrorString(EResult(r)), results[r]) << r;
}

TEST(ExportFileNames, NamesStayInsideTheFolder)
{
    // Slashes, backslashes and control characters each become an underscore. The dots in
    // "..\Piano" may stay, because without a separator they are just part of a longer name; a
    // partition named exactly ".." becomes "__".
    struct
    {
        const char* name;
        const char* model;
        const char* partition;
        const char* path;
    } const cases[] = {
        {"plain names", "Tavlo Vorta 4", "Samp Lib", "/out/Tavlo Vorta 4 Samp Lib 2026-12-15.html"},
        {"separators", "Tavlo/Vorta", "..\\Piano", "/out/Tavlo_Vorta .._Piano 2026-12-15.html"},
        {"control characters", "Tavlo\tVorta", "Pro\ngram", "/out/Tavlo_Vorta Pro_gram 2026-12-15.html"},
        {"a partition named \"..\"", "Tavlo Vorta 4", "..", "/out/Tavlo Vorta 4 __ 2026-12-15.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CExport::GetFilePath("/out", c.model, c.partition, "2026-12-15"), c.path) << c.name;
}

TEST_F(ExportTableTest, ProgramRowsCarryTheirDependenciesAndWarnings)
{
    m_command.GetPartition(kPiano)->AddFile(CFakeCommand::File(kPiano, 0, 0, "Grand"));
    m_command.GetPartition(kSampLib)->AddFile(CFakeCommand::File(kSampLib, 0, 0, "Strings"));
    // Fills three of the five slots, the third of them unused. The row is expected to end after
    // three cells and not to be padded.
    AddProgram(0, "Complete", {Dep(kPiano, "Grand"), Dep(kSampLib, "Strings"), Dep(kPiano, "", 3)});
    // A missing sound by name shows the catalogue's name for its hash, read in its own partition's catalogue.
    Brusk::CInstrumentList::S_Get().Sniff(Brusk::CInstrumentList::kMapPiano, "Upright");
    SDepSpec upright = Dep(kPiano, "", 1);
    // The hash is what links this entry to the name registered above, as the name field itself is
    // empty. Choir below gets no hash, so its cell reads "(Unknown)" although its name field is
    // filled.
    upright.soundId = Pellix::Hash::Get("Upright");
    AddProgram(1, "Missing two", {upright, Dep(kSampLib, "Choir", 1)});
    AddProgram(2, "Not read", {}, false);
    CInstrFile broken = CFakeCommand::File(kProgram, 0, 3, "Broken");
    broken.SetStatus(Pellix::Protocol::FileTransfer::eFileStatusInvalidChecksum);
    // The dependencies count as read, so the Info text can only come from the file's own status.
    broken.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
    m_command.GetPartition(kProgram)->AddFile(broken);

    const Table rows = Write(kProgram);
    ASSERT_EQ(rows.size(), 5u);
    std::vector<wxString> header = {"Partition", "Bank", "Location", "Name"};
    // The category column exists only where the model supports it, so the header is built up here
    // rather than written out.
    if (Model(kProgram).IsSetCategorySupported())
        header.push_back("Category");
    header.insert(header.end(), {"Version", "Size"});
    const auto& info = Model(kProgram).GetDepInfo();
    ASSERT_EQ(info.GetCnt(), 5u);
    for (unsigned i = 0; i < info.GetCnt(); ++i)
        header.push_back(info.GetDesc(i));
    header.push_back("Info");
    EXPECT_EQ(rows[0], header);
    EXPECT_EQ(header[header.size() - 6], "Piano Piano A") << "the slot's partition, a blank and its label";

    // Counted from the end: five slots and Info make six cells, which puts the first slot at size
    // - 6 with or without a category column.
    const size_t deps = header.size() - 6;  // the first dependency cell
    const struct
    {
        const char* name;
        std::vector<wxString> depCells;
        wxString info;
    } cases[] = {
        {"every sound present; an unused slot named for the sound noun; a short row", {"Grand", "Strings", "(No sound)"}, ""},
        {"two sounds missing", {"Not found: Upright", "Not found: (Unknown)"}, "WARNING: program is missing 2 pianos/samples"},
        {"dependencies not read", {}, "WARNING: Sound dependencies not initialized!"},
        {"a broken file shows its status", {}, "Invalid checksum"},
    };
    for (size_t r = 0; r < std::size(cases); ++r)
    {
        SCOPED_TRACE(cases[r].name);
        const std::vector<wxString>& row = rows[r + 1];
        // Cells before the slots, the slots in use, then Info. "Complete" has three slot cells, so
        // its row is two shorter than the header and its Info follows the third cell directly.
        ASSERT_EQ(row.size(), deps + cases[r].depCells.size() + 1);
        EXPECT_EQ(row[0], "Program");
        EXPECT_EQ(row[1], "Bank A");
        // The programs were added at locations 0 to 3 in the order of the cases, so r serves as
        // case, row and location.
        EXPECT_EQ(row[2], Model(kProgram).FormatEntry(unsigned(r)));
        EXPECT_EQ(row[deps - 2], "2.00");
        EXPECT_EQ(row[deps - 1], "0.0 MB");
        // Everything between the size and the last cell, so a superfluous or missing slot cell
        // shows up here.
        EXPECT_EQ(std::vector<wxString>(row.begin() + deps, row.end() - 1), cases[r].depCells);
        EXPECT_EQ(row.back(), cases[r].info);
    }
}

TEST_F(ExportTableTest, SoundRowsCountTheirUsers)
{
    const char* const names[] = {"Once", "Twice", "Spare"};
    for (unsigned i = 0; i < 3; ++i)
        m_command.GetPartition(kSampLib)->AddFile(CFakeCommand::File(kSampLib, 0, i, names[i]));
    // Program A uses Once and Twice, program B only Twice, and nothing uses Spare: counts of 1, 2
    // and 0.
    AddProgram(0, "A", {Dep(kSampLib, "Once"), Dep(kSampLib, "Twice")});
    AddProgram(1, "B", {Dep(kSampLib, "Twice")});

    const Table rows = Write(kSampLib);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].back(), "Info");
    EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), wxString("Category")),
              Model(kSampLib).IsSetCategorySupported() ? 1 : 0);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), rows[0].size()) << "no dependency columns";
    // The noun comes from the model, and an "s" is added for more than one.
    const wxString users = Model(kSampLib).GetEntityName_Reference();
    EXPECT_EQ(rows[1].back(), "Used by 1 " + users);
    EXPECT_EQ(rows[2].back(), "Used by 2 " + users + "s");
    EXPECT_EQ(rows[3].back(), "Unused");
}

TEST_F(ExportTableTest, UsersAreCountedInOnePassOverThePrograms)
{
    // Each program uses the sound at its own location.
    constexpr unsigned kSounds = 300;
    for (unsigned i = 0; i < kSounds; ++i)
    {
        m_command.GetPartition(kSampLib)->AddFile(
            CFakeCommand::File(kSampLib, 0, i, wxString::Format("Sound %u", i)));
        SDepSpec dep = Dep(kSampLib, "");
        // Refers to the sound by bank and location instead of by name, so the empty name does not
        // matter and program i uses sound i.
        dep.refKind = SDepSpec::eRefByAddress;
        dep.bank = 0;
        dep.location = i;
        AddProgram(i, wxString::Format("Program %u", i).c_str(), {dep});
    }
    // Counts the export alone, without any lookups made while the images were filled.
    m_command.lookups = 0;
    const Table rows = Write(kSampLib);
    ASSERT_EQ(rows.size(), kSounds + 1);
    const wxString users = Model(kSampLib).GetEntityName_Reference();
    for (unsigned i = 0; i < kSounds; ++i)
        EXPECT_EQ(rows[i + 1].back(), "Used by 1 " + users) << i;
    // A walk over every program per sound would look up kSounds * kSounds.
    EXPECT_LT(m_command.lookups, 20 * kSounds);
}

TEST_F(ExportTableTest, CategoryColumnFollowsThePartition)
{
    for (unsigned p : {kPiano, kSampLib, kProgram})
    {
        const Table rows = Write(p);
        // No files were added, so the table is the header alone, and an empty partition still gets
        // one.
        ASSERT_EQ(rows.size(), 1u);
        const bool category = Model(p).IsSetCategorySupported();
        // Column 4 follows Partition, Bank, Location and Name. It is the category if there is one;
        // otherwise Version moves up into its place.
        EXPECT_EQ(rows[0][4] == "Category", category) << p;
        EXPECT_EQ(rows[0][category ? 5 : 4], "Version") << p;
    }
}

TEST_F(ExportTableTest, HtmlFileIsEscapedAndNeverPartial)
{
    // The name holds the three characters that HTML text must escape, and the ampersand also
    // reveals text that is escaped twice.
    m_command.GetPartition(kSampLib)->AddFile(CFakeCommand::File(kSampLib, 0, 0, "<b>&"));
    const CExportHTML exporter(kSampLib, m_command, Model(kSampLib));
    const wxString path = m_dir.GetDir() + "/list.html";

    ASSERT_EQ(exporter.Export(path), eResult_Success);
    // Kept to compare with the file after the failed export further down.
    const wxString whole = Read(path);
    EXPECT_NE(whole.find("&lt;b&gt;&amp;"), wxString::npos);
    EXPECT_EQ(whole.find("<b>&"), wxString::npos);
    EXPECT_EQ(whole.find("&amp;lt;"), wxString::npos) << "escaped once";
    EXPECT_TRUE(whole.EndsWith("</html>\n"));

    // A full disk part-way through keeps the older list and leaves nothing beside it.
    m_command.GetPartition(kSampLib)->AddFile(CFakeCommand::File(kSampLib, 0, 1, "Second"));
    // Low enough to be reached before the list is complete, so the failure comes in the middle of
    // writing.
    CExportHTML::S_SetWriteLimitForTests(200);
    EXPECT_EQ(exporter.Export(path), eResult_WriteFailed);
    EXPECT_EQ(Read(path), whole);
    wxArrayString left;
    wxDir::GetAllFiles(m_dir.GetDir(), &left);
    // Only list.html may remain. A temporary file left behind by the failed export would make it
    // two.
    EXPECT_EQ(left.size(), 1u);

    // A missing folder is reported as a failure to open and is not created. The write limit is
    // still set, but the export never gets as far as writing.
    EXPECT_EQ(exporter.Export(m_dir.GetDir() + "/missing/list.html"), eResult_OpenFailed);
    EXPECT_FALSE(wxFileName::DirExists(m_dir.GetDir() + "/missing"));
}
}  // namespace FeatureTests
