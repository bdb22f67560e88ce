/*
 * Checks the answers of CDorsa, CR2 and CR2D against literal expectations, using capabilities made
 * up in each test so that no instrument is needed. Models are constructed directly through Make,
 * so choosing a class by instrument id plays no part here. Rows of inputs drive the threshold,
 * bank and R2/R2D checks, and SCOPED_TRACE names the row that failed. The partition tests first
 * run ExpectPartitionsFound, which also connects the model to a made-up partition list, and then
 * look single partitions up by name.
 */
#include "External/Brusk/Product/OlderModels/Dorsa.h"
#include "External/Brusk/Product/OlderModels/tests/ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace Brusk::Product;
using namespace ModelTestUtil;
using Brusk::FileStream::kStreamType_Plain;
using Brusk::FileStream::kStreamType_TSP;
using Brusk::FileStream::kStreamType_VBIN;
using Brusk::FileSystem::CFileType;

TEST(DorsaTest, ClipforgeThresholdsAndKeyboard)
{
    struct SRow
    {
        const char* name;
        uint32_t os, build;
        bool clipforge;
    };
    // Version and build must both reach their limit: 1.08 with build 231 fails on the version,
    // 1.09 with build 230 on the build. The last row is above both limits, so an equality test
    // would not pass.
    const SRow rows[] = {
        {"1.08 build 231", 108, 231, false}, {"1.09 build 230", 109, 230, false},
        {"1.09 build 231", 109, 231, true},  {"1.10 build 232", 110, 232, true},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Make<CDorsa>(Caps(43, row.os, row.build))->IsClipforge3Supported(), row.clipforge);
    }
    for (unsigned short model : {0, 1, 2})
    {
        SCOPED_TRACE(model);
        auto dorsa = Make<CDorsa>(Caps(43, 150, 300));
        // Only model 0 is accepted here; 1 and 2 return 5. The key range of 21 to 108, 88 keys,
        // must hold even after a refusal.
        EXPECT_EQ(dorsa->SetModel(model), model == 0 ? 0 : 5);
        EXPECT_EQ(dorsa->GetKeyboardLoKey(), 21u);
        EXPECT_EQ(dorsa->GetKeyboardHiKey(), 108u);
    }
}

TEST(DorsaTest, PianoLocations)
{
    struct SRow
    {
        const char* name;
        CFileType type;
        Brusk::FileStream::EStreamType stream;
        unsigned bank;
        int result;
        unsigned newBank;
    };
    // Several source banks can share a target: 0, 16 and 17 all go to 5. A plain stream is refused
    // with 1, and so is a sample file although its VBIN stream is fine for pianos. The newBank of
    // a refused row is filler and is not compared.
    const SRow rows[] = {
        {"bank 0", CFileType::s_kTPNO, kStreamType_VBIN, 0, 0, 5},   {"bank 1", CFileType::s_kTPNO, kStreamType_VBIN, 1, 0, 0},
        {"bank 2", CFileType::s_kTPNO, kStreamType_TSP, 2, 0, 2},    {"bank 4", CFileType::s_kTPNO, kStreamType_TSP, 4, 0, 3},
        {"bank 15", CFileType::s_kTPNO, kStreamType_TSP, 15, 0, 4},  {"bank 16", CFileType::s_kTPNO, kStreamType_TSP, 16, 0, 5},
        {"bank 17", CFileType::s_kTPNO, kStreamType_TSP, 17, 0, 5},  {"plain file", CFileType::s_kTPNO, kStreamType_Plain, 2, 1, 0},
        {"sample file", CFileType::s_kTSMP, kStreamType_VBIN, 2, 1, 0},
    };
    auto dorsa = Make<CDorsa>(Caps(43, 150, 300));
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // No row expects 99, so a converter that returns 0 without writing its outputs is caught.
        unsigned bank = 99, entry = 99;
        EXPECT_EQ(dorsa->GetLocationConverter()->ConvertLocation(row.type, row.stream, 0, row.bank, 6, &bank, &entry),
                  row.result);
        if (row.result != 0)
            continue;
        EXPECT_EQ(bank, row.newBank);
        // Only the bank is remapped; the entry passed in as 6 must come back as 6.
        EXPECT_EQ(entry, 6u);
    }
}

TEST(DorsaTest, DorsaPartitions)
{
    auto dorsa = Make<CDorsa>(Caps(43, 150, 300));
    // The order matters: ExpectPartitionsFound reports this list as the instrument's own, so a
    // name's position becomes its partition number. With ten names, number 10 must give the
    // fallback partition.
    ExpectPartitionsFound(*dorsa, {wxS("Piano (Native)"), wxS("Piano"), wxS("Pedal (Native)"), wxS("Piano Pedal"),
                                   wxS("Samp Lib (Native)"), wxS("Samp Lib"), wxS("Program"), wxS("Live"),
                                   wxS("Settings"), wxS("E2P FFS")});
    EXPECT_EQ(Part(*dorsa, wxS("Piano Pedal")).m_checks.Get(0).GetType(), kCheckOldPedalSounds);
    SPartition const& program = Part(*dorsa, wxS("Program"));
    // Locations count from 0 while both printed digits count from 1. The two values agree with
    // five entries to a bank: 9 is 1 * 5 + 4, which prints as 25.
    EXPECT_EQ(program.FormatEntry(0), wxS("11"));
    EXPECT_EQ(program.FormatEntry(9), wxS("25"));
    EXPECT_EQ(program.GetBundleExt().GetString(), wxS("tdpbundle"));
    EXPECT_EQ(program.GetDepInfo().GetCnt(), 2u);
    EXPECT_EQ(program.GetCategories().size(), 21u);
    // The argument is a category id, not a position, as the list has just 21 categories.
    EXPECT_EQ(program.Category_GetName(24), wxS("EPiano2"));
    EXPECT_TRUE(dorsa->IsTranscode(Brusk::FileSystem::CFile(wxS("/x/a.tsmp"))));
    // The whole extension has to match; starting with tsmp is not enough.
    EXPECT_FALSE(dorsa->IsTranscode(Brusk::FileSystem::CFile(wxS("/x/a.tsmp3"))));
    EXPECT_TRUE(dorsa->IsFileCacheSupported());
    EXPECT_TRUE(dorsa->IsOrganizeUniqueNamesEnabled());
    EXPECT_EQ(dorsa->GetExt_Backup().GetString(), wxS("tdb"));
    EXPECT_EQ(dorsa->GetVersion_Min(), 150u);
    // The vector starts with a 4 to show that the call replaces earlier contents instead of
    // appending to them.
    std::vector<Brusk::SoundLibrary::CategoryID> out = {4};
    EXPECT_EQ(dorsa->BankToCategories(eCategoryIntrumentType_Piano, 0, out), 0);
    EXPECT_EQ(out, (std::vector<Brusk::SoundLibrary::CategoryID>{0xFFFFFFFF}));
}

TEST(DorsaTest, R2AndR2D)
{
    struct SRow
    {
        const char* name;
        // The row owns its model, so the reference taken in the loop stays valid for as long as
        // the array lives.
        std::unique_ptr<CProductBase> model;
        const wxChar* ext;
        unsigned recommended;
        const wxChar* programType;
        bool acceptAny;
        bool pipeBackup;
    };
    SRow rows[] = {
        {"R2", Make<CR2>(Caps(9, 132, 1)), wxS("trb"), 132, wxS("trpg"), true, true},
        {"R2D", Make<CR2D>(Caps(12, 112, 1)), wxS("tr2b"), 112, wxS("tr2p"), false, false},
    };
    for (SRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProductBase& model = *row.model;
        ExpectPartitionsFound(model, {wxS("Pipe (Native)"), wxS("Pipe"), wxS("Program"), wxS("Live"), wxS("System")});
        EXPECT_EQ(model.GetExt_Backup().GetString(), row.ext);
        EXPECT_EQ(model.GetVersion_Recommended(), row.recommended);
        SPartition const& native = Part(model, wxS("Pipe (Native)"));
        EXPECT_EQ(native.GetType(), kPartitionTypeNative);
        EXPECT_EQ(native.m_acceptAnyFile, row.acceptAny);
        EXPECT_FALSE(native.m_backup);
        EXPECT_FALSE(native.m_splitPane);
        EXPECT_FALSE(native.m_colCategory);
        EXPECT_TRUE(native.m_fileSpecs.IsEmpty());
        SPartition const& pipe = Part(model, wxS("Pipe"));
        EXPECT_EQ(pipe.GetType(), kPartitionTypeROMFlash);
        EXPECT_EQ(pipe.m_backup, row.pipeBackup);
        // GetFileTypeSupported returns a code in which 0 means supported, hence the comparison
        // with 0 and not EXPECT_TRUE.
        EXPECT_EQ(pipe.GetFileTypeSupported(CFileType::s_kTPIP), 0);
        SPartition const& program = Part(model, wxS("Program"));
        EXPECT_FALSE(program.IsSetCategorySupported());
        EXPECT_EQ(program.GetCategories().size(), 5u);
        EXPECT_EQ(program.GetFileTypeSupported(CFileType(wxString(row.programType))), 0);
        EXPECT_FALSE(Part(model, wxS("Live")).m_backup);
        // Every hook keeps the base answer.
        EXPECT_FALSE(model.IsClipforge3Supported());
        EXPECT_FALSE(model.IsFileCacheSupported());
        // Compares addresses: the model has to hand out the shared default converter itself, not
        // an equal one.
        EXPECT_EQ(model.GetLocationConverter(), &Brusk::FileStream::IConvert::GetDefault());
        // The base accepts a model number without giving a key range, so the high key stays 0.
        // CDorsa differs on both counts: it refuses numbers and has a range.
        EXPECT_EQ(model.SetModel(3), 0);
        EXPECT_EQ(model.GetKeyboardHiKey(), 0u);
    }
}
