/*
 * Checks which class of the Vorta family is chosen for an instrument id, OS version and build, and
 * what that model then accepts, converts and restores. First generation models come from the
 * registry as raw pointers, which the tests take over into a unique_ptr, while the later tests
 * make a CVorta2 directly. Tables place rows just below, on and above the limits where behaviour
 * changes. The archive tests give the model its content version first and call the unzip hook
 * second, because the result depends on comparing that version with the archive's.
 */
#include "External/Brusk/Product/OlderModels/Vorta.h"
#include "External/Brusk/Product/OlderModels/tests/ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace Brusk::Product;
using namespace ModelTestUtil;
using Brusk::FileStream::kStreamType_Plain;
using Brusk::FileStream::kStreamType_TSP;
using Brusk::FileStream::kStreamType_VBIN;
using Brusk::FileSystem::CFileExtension;
using Brusk::FileSystem::CFileType;

namespace VortaTests
{
const wxString kPiano = wxS("Piano");
}  // namespace VortaTests

// The classes of one id cover adjoining version ranges: 312 to 399, 400 to 499 and 500 upwards for
// id 3, 400 to 549 and 550 upwards for id 8. Anything below the first range gives 2 and no model.
// OS 1 with build 1 is the exception and gets the newest class; OS 1 with build 2 is treated as an
// ordinary, too old version.
TEST(VortaTest, VariantByIdOsVersionAndBuild)
{
    struct SRow
    {
        const char* name;
        uint32_t id, os, build;
        int result;
        // Null in the rows that expect no model, so it may be called only after the result has
        // been found to be 0.
        bool (*is)(CProductBase const*);
        // Both ends are inclusive and belong to the chosen class, not to the whole id: 3.99
        // reports 312 to 399.
        unsigned min, max;
    };
    const SRow rows[] = {
        {"development instrument gets the newest", 3, 1, 1, 0, &Is<CVorta>, 500, kVersionUnlimited},
        {"OS 1 with build 2 is too old", 3, 1, 2, 2, nullptr, 0, 0},
        {"3.11 too old", 3, 311, 50, 2, nullptr, 0, 0},
        {"3.12 oldest class", 3, 312, 50, 0, &Is<CVortaPreV400>, 312, 399},
        {"3.99 oldest class", 3, 399, 50, 0, &Is<CVortaPreV400>, 312, 399},
        {"4.00 before tpno 5", 3, 400, 50, 0, &Is<CVorta_PreTPNOv5>, 400, 499},
        {"4.99 before tpno 5", 3, 499, 50, 0, &Is<CVorta_PreTPNOv5>, 400, 499},
        {"5.00 newest", 3, 500, 50, 0, &Is<CVorta>, 500, kVersionUnlimited},
        {"5.01 newest", 3, 501, 50, 0, &Is<CVorta>, 500, kVersionUnlimited},
        {"EX development instrument", 8, 1, 1, 0, &Is<CVortaEX>, 550, kVersionUnlimited},
        {"EX 3.99 too old", 8, 399, 50, 2, nullptr, 0, 0},
        {"EX 4.00", 8, 400, 50, 0, &Is<CVortaEX_PreTPNOv5>, 400, 549},
        {"EX 5.49", 8, 549, 50, 0, &Is<CVortaEX_PreTPNOv5>, 400, 549},
        {"EX 5.50", 8, 550, 50, 0, &Is<CVortaEX>, 550, kVersionUnlimited},
        {"EX 5.51", 8, 551, 50, 0, &Is<CVortaEX>, 550, kVersionUnlimited},
        {"Vorta 2", 33, 50, 1, 0, &Is<CVorta2>, 100, kVersionUnlimited},
    };
    CRegistry registry;
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProductBase* model = nullptr;
        EXPECT_EQ(registry.Get().New(Caps(row.id, row.os, row.build), &model), row.result);
        // Ownership is taken before any check that can leave the test, so the model is freed on
        // every path. For a refused request this holds null.
        std::unique_ptr<CProductBase> owned(model);
        // A refused request has to leave the pointer null, and there is nothing further to
        // compare.
        if (row.result != 0)
        {
            EXPECT_EQ(model, nullptr);
            continue;
        }
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(row.is(model));
        EXPECT_EQ(model->GetVersion_Min(), row.min);
        EXPECT_EQ(model->GetVersion_Max(), row.max);
    }

    CProductBase* model = nullptr;
    // Asked directly, the first generation's factory answers 1 for id 33, which is not one of its
    // own, as opposed to 2 for a version that is too old. The registry does build id 33, as the
    // last row shows.
    EXPECT_EQ(CVortaBase::New(Caps(33, 500, 1), &model), 1);
    EXPECT_EQ(model, nullptr);
}

TEST(VortaTest, FirstGenerationPianoKindsAndClavinetRule)
{
    struct SRow
    {
        const char* name;
        uint32_t id, os;
        bool clavinet;
        // Expected results for a tpno of version 4.50, a tpno of version 5.50 and a sound pack.
        int tpno450, tpno550, tsp;
    };
    // GetFileTypeSupported: 0 accepted, 3 wrong version, 4 wrong type.
    const SRow rows[] = {
        {"3.12 takes only sound packs", 3, 312, true, 4, 4, 0},
        {"4.11 keeps the clavinet rule", 3, 411, true, 0, 3, 0},
        {"4.12 clears it", 3, 412, false, 0, 3, 0},
        {"4.13 clears it", 3, 413, false, 0, 3, 0},
        {"5.00 takes tpno 4.x and 5.x", 3, 500, false, 0, 0, 0},
        {"EX 5.09 keeps it", 8, 509, true, 0, 3, 0},
        {"EX 5.10 clears it", 8, 510, false, 0, 3, 0},
        {"EX 5.50", 8, 550, false, 0, 0, 0},
    };
    CRegistry registry;
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProductBase* raw = nullptr;
        // Has to be an ASSERT: the lines below dereference the model.
        ASSERT_EQ(registry.Get().New(Caps(row.id, row.os, 10), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        SPartition const& piano = Part(*model, VortaTests::kPiano);
        EXPECT_EQ(piano.m_clavinetHack, row.clavinet);
        EXPECT_EQ(piano.GetFileTypeSupported(CFileType::s_kTPNO, 450), row.tpno450);
        EXPECT_EQ(piano.GetFileTypeSupported(CFileType::s_kTPNO, 550), row.tpno550);
        EXPECT_EQ(piano.GetFileTypeSupported(CFileType::s_kTSP, 0x440), row.tsp);
        // Index and bank number are different things here: index 0 is bank 3, and bank 2 is found
        // at index 5.
        EXPECT_EQ(piano.Index2Bank(0), 3u);
        EXPECT_EQ(piano.Bank2Index(2), 5u);
        // The EX rows expect the same description and extension, so a backup's name does not tell
        // the two ids apart.
        EXPECT_EQ(model->GetDesc_Backup(), wxS("Tavlo Vorta Backup"));
        EXPECT_EQ(model->GetExt_Backup().GetString(), wxS("tvb"));
    }
}

// The limits describe a whole id, not one class: 312 and 400 are the lowest versions of the oldest
// classes for ids 3 and 8.
TEST(VortaTest, FamilyVersionLimits)
{
    unsigned min = 0, recommended = 0;
    EXPECT_TRUE(CVortaBase::GetVersionMinAndRecommended(Pellix::eInstrumentId_Vorta, &min, &recommended));
    EXPECT_EQ(min, 312u);
    EXPECT_EQ(recommended, 508u);
    EXPECT_TRUE(CVortaBase::GetVersionMinAndRecommended(Pellix::eInstrumentId_VortaEX, &min, &recommended));
    EXPECT_EQ(min, 400u);
    EXPECT_EQ(recommended, 608u);
    // 77 is a marker that matches no real limit. Finding it unchanged in min shows that the call
    // returning false did not write there.
    min = recommended = 77;
    EXPECT_FALSE(CVortaBase::GetVersionMinAndRecommended(Pellix::eInstrumentId_Vorta2, &min, &recommended));
    EXPECT_EQ(min, 77u);

    CRegistry registry;
    // The registry covers both generations, so the Vorta 2 id that the first generation's function
    // turned down gets an answer here.
    EXPECT_EQ(registry.Get().GetVersionMinAndRecommended(Pellix::eInstrumentId_Vorta, &min, &recommended), 0);
    EXPECT_EQ(min, 312u);
    EXPECT_EQ(recommended, 508u);
    EXPECT_EQ(registry.Get().GetVersionMinAndRecommended(Pellix::eInstrumentId_Vorta2, &min, &recommended), 0);
    EXPECT_EQ(min, 100u);
    EXPECT_EQ(recommended, 300u);
}

// Converting a location replaces the bank through a table and passes the entry on unchanged. Banks
// 0 and 9, at either end of the table, still succeed and land in bank 0. Before OS 4.00 only sound
// packs are converted, in line with a piano partition that takes no tpno files at 3.12.
TEST(VortaTest, FirstGenerationLocationConverter)
{
    struct SRow
    {
        const char* name;
        uint32_t os;
        CFileType type;
        Brusk::FileStream::EStreamType stream;
        unsigned bank;
        int result;
        unsigned newBank;
    };
    const SRow rows[] = {
        {"bank 0 has no table entry", 500, CFileType::s_kTPNO, kStreamType_VBIN, 0, 0, 0},
        {"bank 1", 500, CFileType::s_kTPNO, kStreamType_VBIN, 1, 0, 5},
        {"bank 2", 500, CFileType::s_kTPNO, kStreamType_TSP, 2, 0, 0},
        {"bank 6", 500, CFileType::s_kTSP, kStreamType_TSP, 6, 0, 4},
        {"bank 7", 500, CFileType::s_kTPNO, kStreamType_VBIN, 7, 0, 2},
        {"bank 8", 500, CFileType::s_kTPNO, kStreamType_VBIN, 8, 0, 5},
        {"bank 9 past the table", 500, CFileType::s_kTPNO, kStreamType_VBIN, 9, 0, 0},
        {"plain file", 500, CFileType::s_kTPNO, kStreamType_Plain, 1, 1, 0},
        {"sample file", 500, CFileType::s_kTSMP, kStreamType_VBIN, 1, 1, 0},
        {"before 4.00 sound packs still move", 312, CFileType::s_kTSP, kStreamType_TSP, 1, 0, 5},
        {"before 4.00 tpno is not its business", 312, CFileType::s_kTPNO, kStreamType_VBIN, 1, 1, 0},
    };
    CRegistry registry;
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProductBase* raw = nullptr;
        ASSERT_EQ(registry.Get().New(Caps(3, row.os, 10), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        // 99 is not expected by any row, so a converter that returned 0 without writing its
        // outputs would be noticed.
        unsigned bank = 99, entry = 99;
        EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(row.type, row.stream, 0, row.bank, 12, &bank, &entry),
                  row.result);
        // With result 1 the outputs carry no meaning, and newBank is only a filler.
        if (row.result == 0)
        {
            EXPECT_EQ(bank, row.newBank);
            EXPECT_EQ(entry, 12u);
        }
    }
}

// Only bank 3 depends on the content version: it stays 3 with version 0, but becomes 2 with
// version 1 or when no version was ever set. Banks 0 and 8 go to the default bank 3.
TEST(VortaTest, Vorta2LocationConverterFollowsContentVersion)
{
    struct SRow
    {
        const char* name;
        int contentVersion;  // -1: never set
        unsigned bank;
        unsigned newBank;
    };
    const SRow rows[] = {
        {"0 goes to the default", -1, 0, 3}, {"1", -1, 1, 0},  {"2", -1, 2, 2},
        {"3 before any content version", -1, 3, 2}, {"3 with content version 0", 0, 3, 3},
        {"3 with content version 1", 1, 3, 2}, {"4", -1, 4, 4}, {"5", -1, 5, 0},
        {"6", -1, 6, 1}, {"7", -1, 7, 5}, {"8 goes to the default", -1, 8, 3},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CVorta2>(Caps(33, 300, 900));
        // Skipping the call for -1 is what tests the model's initial state; setting 0 would not be
        // the same, since bank 3 then gives 3 and not 2.
        if (row.contentVersion >= 0)
            model->ContentVersion_Set(unsigned(row.contentVersion));
        unsigned bank = 99, entry = 99;
        EXPECT_EQ(model->ConvertLocation(CFileType::s_kTPNO, kStreamType_TSP, 0, row.bank, 4, &bank, &entry), 0);
        EXPECT_EQ(bank, row.newBank);
        EXPECT_EQ(entry, 4u);
    }
    auto model = Make<CVorta2>(Caps(33, 300, 900));
    unsigned bank = 0, entry = 0;
    // Both file type and stream have to fit: a tsp file is declined even in a sound pack stream
    // that is fine for tpno, and a tpno is declined as a plain file.
    EXPECT_EQ(model->ConvertLocation(CFileType::s_kTSP, kStreamType_TSP, 0, 1, 4, &bank, &entry), 1);
    EXPECT_EQ(model->ConvertLocation(CFileType::s_kTPNO, kStreamType_Plain, 0, 1, 4, &bank, &entry), 1);
}

// File transfer version 7 adds the "Piano Pedal" partition, bundles for programs and synths, a
// second check on both and conversion of files below version 6. OS and build are the same in both
// rows, so these differences come from the file transfer version alone.
TEST(VortaTest, Vorta2PartitionsByFileTransferVersion)
{
    struct SRow
    {
        const char* name;
        uint32_t ft;
        bool pedal;
        size_t programChecks;
        bool bundles;
        unsigned convertBelow;
    };
    const SRow rows[] = {
        {"file transfer 6", 6, false, 1, false, 0},
        {"file transfer 7", 7, true, 2, true, 6},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CVorta2>(Caps(33, 300, 900, row.ft));
        std::vector<wxString> names = {wxS("Piano (Native)"), wxS("Piano"),   wxS("Pedal (Native)"),
                                       wxS("Samp Lib (Native)"), wxS("Samp Lib"), wxS("Program"),
                                       wxS("Synth"),          wxS("Live"),    wxS("Settings")};
        // Index 3 places it right behind "Pedal (Native)".
        if (row.pedal)
            names.insert(names.begin() + 3, wxS("Piano Pedal"));
        ExpectPartitionsFound(*model, names);

        SPartition const& program = Part(*model, wxS("Program"));
        SPartition const& synth = Part(*model, wxS("Synth"));
        EXPECT_EQ(program.m_checks.GetCnt(), row.programChecks);
        EXPECT_EQ(synth.m_checks.GetCnt(), row.programChecks);
        EXPECT_EQ(program.IsBundleSupported(), row.bundles);
        EXPECT_EQ(synth.IsBundleSupported(), row.bundles);
        EXPECT_EQ(program.m_convertBelowVersion, row.convertBelow);
        EXPECT_EQ(synth.m_convertBelowVersion, row.convertBelow);
        EXPECT_EQ(program.GetCategories().size(), 21u);
        EXPECT_EQ(synth.GetCategories().size(), 21u);
        EXPECT_EQ(program.Category_GetName(23), wxS("EPiano1"));
        // What follows looks at bundles, the second check and the pedal partition, none of which
        // is there with file transfer 6.
        if (!row.bundles)
            continue;
        EXPECT_EQ(program.GetBundleExt().GetString(), wxS("tv2pb"));
        EXPECT_EQ(synth.GetBundleExt().GetString(), wxS("tv2synthpb"));
        // Two lettered slots, each taking a piano or a sample.
        CDepInfo const& dep = program.GetDepInfo();
        // The four entries are two per slot: 0 and 1 belong to A, with 1 pointing to "Samp Lib",
        // and 3 is the second entry of B. The ASSERT guards the index 3 used below.
        ASSERT_EQ(dep.GetCnt(), 4u);
        EXPECT_EQ(dep.GetEntrySlotName(0), wxS("A"));
        EXPECT_EQ(dep.GetEntryPartitionName(1), wxS("Samp Lib"));
        EXPECT_EQ(dep.GetEntrySlotName(3), wxS("B"));
        EXPECT_EQ(synth.GetDepInfo().GetCnt(), 1u);
        // Names the users of a sound: a piano is referred to by programs only, a sample by
        // programs and synth programs.
        EXPECT_EQ(Part(*model, wxS("Piano")).GetEntityName_Reference(), wxS("program"));
        EXPECT_EQ(Part(*model, wxS("Samp Lib")).GetEntityName_Reference(), wxS("program/synth program"));
        EXPECT_EQ(program.m_checks.Get(1).GetType(), kCheckFileVersion);
        SPartition const& pedal = Part(*model, wxS("Piano Pedal"));
        // The order of the checks matters here: the one for old pedal sounds comes before the one
        // for the file status.
        ASSERT_EQ(pedal.m_checks.GetCnt(), 3u);
        EXPECT_EQ(pedal.m_checks.Get(0).GetType(), kCheckOldPedalSounds);
        EXPECT_EQ(pedal.m_checks.Get(1).GetType(), kCheckFileStatus);
    }
}

// Three limits are tested. The v6 piano needs OS 2.29. The newer sample library needs OS 1.73 and
// build 771 together, so 1.73 with build 770 and 1.72 with build 771 both miss it. The category
// column needs OS 1.72 and build 768 together, so it can appear while the older library is still
// in use.
TEST(VortaTest, Vorta2PianoAndSampleGenerationsByVersion)
{
    struct SRow
    {
        const char* name;
        uint32_t os, build;
        bool pianoV6;
        bool sampLibV2;
        bool sampCategory;
    };
    const SRow rows[] = {
        {"2.28", 228, 900, false, true, true},
        {"2.29", 229, 900, true, true, true},
        {"2.30", 230, 900, true, true, true},
        {"1.71 build 768", 171, 768, false, false, false},
        {"1.72 build 767", 172, 767, false, false, false},
        {"1.72 build 768", 172, 768, false, false, true},
        {"1.73 build 770", 173, 770, false, false, true},
        {"1.73 build 771", 173, 771, false, true, true},
        {"1.72 build 771", 172, 771, false, false, true},
        {"1.74 build 772", 174, 772, false, true, true},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CVorta2>(Caps(33, row.os, row.build));
        SPartition const& piano = Part(*model, wxS("Piano"));
        EXPECT_EQ(dynamic_cast<CPartitionPnoV6 const*>(&piano) != nullptr, row.pianoV6);
        // A tpno 6.50 is refused with 3, wrong version, by the older partition; the type itself is
        // known to it.
        EXPECT_EQ(piano.GetFileTypeSupported(CFileType::s_kTPNO, 650), row.pianoV6 ? 0 : 3);
        SPartition const& sampLib = Part(*model, wxS("Samp Lib"));
        EXPECT_EQ(dynamic_cast<SPartitionSampLibV2 const*>(&sampLib) != nullptr, row.sampLibV2);
        EXPECT_EQ(sampLib.GetFileTypeSupported(CFileType::s_kTSMP, 250), row.sampLibV2 ? 0 : 3);
        EXPECT_EQ(sampLib.m_colCategory, row.sampCategory);
    }
}

// Locations count from 0, names from 1. Piano names stay one character long by going on with
// letters after 9, so location 9 is "A" and 10 is "B". Programs have five slots per page and a
// two-digit page: 7 is one page plus 2, hence "02:3". A synth at location 7 is simply "8".
TEST(VortaTest, Vorta2EntryNames)
{
    struct SRow
    {
        const char* name;
        uint32_t os;
        const wxChar* partition;
        unsigned location;
        const wxChar* text;
    };
    const SRow rows[] = {
        {"piano v5 first", 228, wxS("Piano"), 0, wxS("1")},  {"piano v5 ninth", 228, wxS("Piano"), 8, wxS("9")},
        {"piano v5 tenth", 228, wxS("Piano"), 9, wxS("A")},  {"piano v6 tenth", 229, wxS("Piano"), 9, wxS("A")},
        {"piano v6 eleventh", 229, wxS("Piano"), 10, wxS("B")}, {"program 0", 229, wxS("Program"), 0, wxS("01:1")},
        {"program 7", 229, wxS("Program"), 7, wxS("02:3")},  {"synth keeps the plain number", 229, wxS("Synth"), 7, wxS("8")},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CVorta2>(Caps(33, row.os, 900));
        EXPECT_EQ(Part(*model, row.partition).FormatEntry(row.location), row.text);
    }
}

// Models 1 to 3 are plain, 4 to 6 are EX. Numbers on either side are refused with 5; the key range
// is then 0 to 0 and the backup names are those of the plain model.
TEST(VortaTest, Vorta2ModelsKeyboardAndBackupNames)
{
    struct SRow
    {
        const char* name;
        unsigned short model;
        int result;
        unsigned lo, hi;
        const wxChar* ext;
    };
    const SRow rows[] = {
        {"model 0 unknown", 0, 5, 0, 0, wxS("tv2b")}, {"model 1", 1, 0, 29, 101, wxS("tv2b")},
        {"model 2", 2, 0, 27, 103, wxS("tv2b")},      {"model 3", 3, 0, 21, 108, wxS("tv2b")},
        {"model 4 EX", 4, 0, 29, 101, wxS("tv2exb")}, {"model 5 EX", 5, 0, 29, 101, wxS("tv2exb")},
        {"model 6 EX", 6, 0, 21, 108, wxS("tv2exb")}, {"model 7 unknown", 7, 5, 0, 0, wxS("tv2b")},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The model number is passed in the capabilities as well as to SetModel, so both agree
        // when the key range is read.
        auto model = Make<CVorta2>(Caps(33, 300, 900, 7, row.model));
        EXPECT_EQ(model->SetModel(row.model), row.result);
        EXPECT_EQ(model->GetKeyboardLoKey(), row.lo);
        EXPECT_EQ(model->GetKeyboardHiKey(), row.hi);
        EXPECT_EQ(model->GetExt_Backup().GetString(), row.ext);
        // The expected text is selected by IsModelEX, so the extension written out in each row is
        // what pins down which numbers count as EX.
        EXPECT_EQ(model->GetDesc_Backup(),
                  CVorta2::IsModelEX(row.model) ? wxS("Tavlo Vorta 2 EX Backup") : wxS("Tavlo Vorta 2 Backup"));
    }
}

// A backup is refused with 1 when its content version is unsupported and differs from the
// instrument's. Equal versions are accepted without support: 2 on 2 gives 0 although
// ContentVersion_IsSupported(2) is false. Bundles pass whatever their version.
TEST(VortaTest, Vorta2ContentVersionsAndArchives)
{
    struct SRow
    {
        const char* name;
        unsigned instrument;
        unsigned archive;
        bool supported;
        int backup;
        int bundle;
    };
    const SRow rows[] = {
        {"0 on 0", 0, 0, true, 0, 0},
        {"1 on 0 is newer than the instrument", 0, 1, false, 1, 0},
        {"0 on 1 is converted", 1, 0, true, 0, 0},
        {"1 on 1", 1, 1, true, 0, 0},
        {"2 on 1", 1, 2, false, 1, 0},
        {"2 on 2 matches", 2, 2, false, 0, 0},
    };
    // One empty folder serves all rows because the test puts nothing in it. The row "0 on 1"
    // therefore runs its conversion with no piano folders to work on.
    Brusk::FileSystem::CTempFolder temp(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CVorta2>(Caps(33, 300, 900));
        // Must come before the archive calls, which compare the archive's version with this one.
        model->ContentVersion_Set(row.instrument);
        EXPECT_EQ(model->ContentVersion_IsSupported(row.archive), row.supported);
        EXPECT_EQ(model->Archive_OnPostUnZip(eArchive_Bundle, temp.GetDir(), row.archive), row.bundle);
        EXPECT_EQ(model->Archive_OnPostUnZip(eArchive_Backup, temp.GetDir(), row.archive), row.backup);
        // Only the beginning and the end of the message are compared; the text between them is
        // left open.
        if (row.backup == 1)
        {
            EXPECT_TRUE(model->Archive_GetResultString().StartsWith(
                wxS("The backup archive you have selected was created with a more recent Tavlo Vorta 2 OS version")));
            EXPECT_TRUE(model->Archive_GetResultString().EndsWith(wxS("OS.\n\n") + DownloadSentence()));
        }
        else
            EXPECT_EQ(model->Archive_GetResultString(), wxS("Success"));
    }
}

namespace VortaTests
{
// A backup tree with sound packs in Piano/EPiano1 and Piano/EPiano2; each
// pack is (file name, main type, location + 1, held in a tpno container); a
// main type of 0 writes a file that is no sound pack.
struct SPack
{
    // Borrowed, not owned: the string has to live as long as the pack and any copy of it.
    const wxChar* name;
    uint8_t mainType;
    // Counts from 1, so location 0 is written as 1 and the value 0 is free for a special meaning
    // in WriteTree.
    uint8_t entryPlusOne;
    // Looked at only for packs in EPiano2; for EPiano1 an entryPlusOne of 0 asks for a container.
    bool inContainer = false;
};

// Used both to write a file and, after the restore, to work out what an untouched file must still
// contain, so the same pack always has to give the same bytes.
Bytes EPiano2Bytes(SPack const& pack)
{
    if (!pack.mainType)
        return Bytes{'n', 'o', 'p', 'e'};
    const Bytes vtsp = MakeVtsp(pack.mainType, pack.entryPlusOne);
    return pack.inContainer ? MakeVbin(wxS("tpno"), 1, pack.entryPlusOne, vtsp) : vtsp;
}

void WriteTree(wxString const& root, std::vector<SPack> const& epiano1, std::vector<SPack> const& epiano2)
{
    const wxString sep = wxFileName::GetPathSeparator();
    // A folder is made only if it will hold something, so an empty list also tests a backup in
    // which that folder does not exist.
    if (!epiano1.empty())
        MakeDirs(root, wxS("Piano") + sep + wxS("EPiano1"));
    if (!epiano2.empty())
        MakeDirs(root, wxS("Piano") + sep + wxS("EPiano2"));
    // A pack with location + 1 of 0 goes into a container header at location 0.
    for (SPack const& pack : epiano1)
        WriteFile(root + sep + wxS("Piano") + sep + wxS("EPiano1"), pack.name,
                  pack.entryPlusOne ? MakeVtsp(pack.mainType, pack.entryPlusOne) : MakeVbin(wxS("tpno"), 0, 0,
                                                                                           MakeVtsp(pack.mainType, 20)));
    for (SPack const& pack : epiano2)
        WriteFile(root + sep + wxS("Piano") + sep + wxS("EPiano2"), pack.name, EPiano2Bytes(pack));
}

wxString EPiano2(wxString const& root)
{
    const wxString sep = wxFileName::GetPathSeparator();
    return root + sep + wxS("Piano") + sep + wxS("EPiano2");
}
}  // namespace VortaTests

// Restoring an archive of content version 0 on an instrument of version 1 moves each pack of main
// type 3 out of EPiano2 into bank 2, at the lowest location that EPiano1 leaves free. With
// locations 0, 1 and 29 in use it gets 2. If all fifteen are taken, or a file's main type cannot
// be read, the restore ends with 2 and a message.
TEST(VortaTest, WurlitzerFixUpOfOldBackups)
{
    using VortaTests::SPack;
    const wxString prefix = wxS("An error ocurred while converting backup archive: ");
    struct SRow
    {
        const char* name;
        std::vector<SPack> epiano1;
        std::vector<SPack> epiano2;
        int result;
        const wxChar* message;  // after the prefix; null: "Success"
        int wurlitzerLocation;  // where the main type 3 pack ends up in bank 2; -1: not checked
    };
    // EPiano1 already uses locations 0 to 14.
    std::vector<wxString> fullNames;
    std::vector<SPack> full;
    for (int i = 0; i < 15; ++i)
        fullNames.push_back(wxString::Format(wxS("e%02d.tsp"), i));
    // A second loop is needed because the packs keep bare pointers into fullNames: adding further
    // names could move the strings. For the same reason fullNames has to outlive the rows.
    for (int i = 0; i < 15; ++i)
        full.push_back({fullNames[size_t(i)].wc_str(), 1, uint8_t(i + 1)});

    // In the container row the header says location 0, while the pack inside was made with 20,
    // location 19. The expected result 1 shows that the header counts; going by the inner pack, 0
    // would have been free.
    const SRow rows[] = {
        {"no piano folders", {}, {}, 0, nullptr, -1},
        {"first free location after EPiano1", {{wxS("a.tsp"), 1, 1}, {wxS("b.tsp"), 1, 2}, {wxS("far.tsp"), 1, 30}},
         {{wxS("wurli.tsp"), 3, 9}, {wxS("other.tsp"), 4, 9}}, 0, nullptr, 2},
        {"container files of EPiano1 count too", {{wxS("in-container.tpno"), 1, 0}}, {{wxS("wurli.tsp"), 3, 9}}, 0,
         nullptr, 1},
        {"no free location", full, {{wxS("wurli.tsp"), 3, 9}}, 2,
         wxS("Unable to reassign Wurlitzer location, unable to get free location."), -1},
        {"a file that is no sound pack", {}, {{wxS("wurli.tsp"), 0, 0}}, 2, wxS("Unable to get main type for file."), -1},
        {"sound packs in tpno containers", {{wxS("a.tsp"), 1, 1}},
         {{wxS("wurli.tpno"), 3, 9, true}, {wxS("other.tpno"), 4, 9, true}}, 0, nullptr, 1},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        Brusk::FileSystem::CTempFolder temp(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
        VortaTests::WriteTree(temp.GetDir(), row.epiano1, row.epiano2);
        auto model = Make<CVorta2>(Caps(33, 300, 900));
        // Together with the archive version 0 passed below, this is what sets off the conversion;
        // with equal versions there would be nothing to convert.
        model->ContentVersion_Set(1);
        EXPECT_EQ(model->Archive_OnPostUnZip(eArchive_Backup, temp.GetDir(), 0), row.result);
        EXPECT_EQ(model->Archive_GetResultString(), row.message ? prefix + row.message : wxString(wxS("Success")));
        // Rows with -1 either have no files to look at or end in an error, so result and message
        // are all that is checked.
        if (row.wurlitzerLocation < 0)
            continue;
        for (SPack const& pack : row.epiano2)
        {
            SCOPED_TRACE(wxString(pack.name).ToStdString());
            // Read under the old name from the old folder: the move changes the contents of the
            // file, not its path.
            const Bytes after = ReadFile(VortaTests::EPiano2(temp.GetDir()), pack.name);
            // Other sounds keep their files untouched.
            if (pack.mainType != 3)
            {
                EXPECT_EQ(after, VortaTests::EPiano2Bytes(pack));
                continue;
            }
            // The Wurlitzer now carries its new place in a version-1 container header.
            ASSERT_GE(after.size(), 44u);
            // The ASSERT before this covers the whole 44-byte header. The fields read from it are
            // the container version at offset 4, the bank at 12 and the location at 14.
            EXPECT_EQ(std::string(after.begin(), after.begin() + 4), "VBIN");
            EXPECT_EQ(GetLe(after, 4, 4), 1u);
            EXPECT_EQ(GetLe(after, 12, 2), 2u);
            EXPECT_EQ(GetLe(after, 14, 2), unsigned(row.wurlitzerLocation));
            // Behind the header the pack is unchanged, still carrying its own 9. For wurli.tpno,
            // which was in a container already, this also shows that the old header was replaced
            // and not wrapped in a second one.
            EXPECT_EQ(Bytes(after.begin() + 44, after.end()), MakeVtsp(3, 9));
        }
    }
}

// The three OS versions select the three classes for id 3, and all of them must offer the same
// four partitions.
TEST(VortaTest, PartitionsOfTheFirstGeneration)
{
    CRegistry registry;
    for (uint32_t os : {312u, 400u, 500u})
    {
        SCOPED_TRACE(os);
        CProductBase* raw = nullptr;
        ASSERT_EQ(registry.Get().New(Caps(3, os, 10), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        ExpectPartitionsFound(*model, {wxS("Native (FFS)"), wxS("Piano"), wxS("Program"), wxS("Synth")});
        EXPECT_FALSE(Part(*model, wxS("Program")).m_colCategory);
        EXPECT_EQ(Part(*model, wxS("Synth")).GetType(), kPartitionTypeSynth);
        EXPECT_EQ(Part(*model, wxS("Synth")).GetFileTypeSupported(CFileType(wxString(wxS("tvs")))), 0);
        EXPECT_EQ(model->GetFileDesc(CFileExtension(wxS("tvpg"))), wxS("Tavlo Vorta Program"));
        std::vector<Brusk::SoundLibrary::CategoryID> out;
        // One bank can stand for several categories: piano bank 2 yields both 4 and 7.
        EXPECT_EQ(model->BankToCategories(eCategoryIntrumentType_Piano, 2, out), 0);
        EXPECT_EQ(out, (std::vector<Brusk::SoundLibrary::CategoryID>{4, 7}));
    }
}

// Some synth categories were merged, so asking for one adds the related ones behind it. The
// argument has the main type in the upper half, the resulting ids have it in the lower: 10/4 goes
// in as 0xA0004 and comes out as 0x4000A, followed by 10/0 and 10/7. For 12/1 nothing is added,
// not even the category itself.
TEST(VortaTest, Vorta2SynthBanksAddTheMergedSynthCategories)
{
    auto model = Make<CVorta2>(Caps(33, 300, 900));
    struct SCase
    {
        char const* name;
        unsigned category;
        std::vector<Brusk::SoundLibrary::CategoryID> expected;
    } const cases[] = {
        {"10/4 brings its two siblings", 10u << 16 | 4, {10 | 4u << 16, 10 | 0u << 16, 10 | 7u << 16}},
        {"1/0 brings 10/3", 1u << 16 | 0, {1 | 0u << 16, 10 | 3u << 16}},
        {"another bank adds nothing", 12u << 16 | 1, {}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh for each case, since AddExtraCategories appends and earlier results would
        // otherwise pile up.
        std::vector<Brusk::SoundLibrary::CategoryID> out;
        model->AddExtraCategories(c.category, out);
        EXPECT_EQ(out, c.expected);
    }
}
