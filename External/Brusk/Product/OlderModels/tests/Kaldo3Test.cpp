/*
 * Checks which Kaldo 3 class is chosen for given capabilities and how the chosen model behaves.
 * Most tests go through CRegistry: New takes id, OS version and build, returns 0 on success and
 * hands back a raw pointer, which the test puts into a unique_ptr at once. Id 7 leads to CKaldo3
 * or CKaldo3_PreTPNOv5 and id 11 to CKaldo3HP. Where both ids must behave alike, a test loops over
 * them; where they differ, as in entry names and key ranges, each row carries its id.
 */
#include "External/Brusk/Product/OlderModels/Kaldo3.h"
#include "External/Brusk/Product/OlderModels/tests/ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace Brusk::Product;
using namespace ModelTestUtil;
using Brusk::FileStream::kStreamType_Plain;
using Brusk::FileStream::kStreamType_TSP;
using Brusk::FileStream::kStreamType_VBIN;
using Brusk::FileSystem::CFileType;

TEST(Kaldo3Test, VariantByOsVersionAndBuild)
{
    struct SRow
    {
        const char* name;
        uint32_t id, os, build;
        int result;
        // Points to an instance of Is, which tests the class by dynamic_cast. Refused rows hold
        // nullptr here, so it may be called only after the result check.
        bool (*is)(CProductBase const*);
        unsigned min, recommended, max;
        int tpno450, tpno550;  // GetFileTypeSupported of the piano partition
    };
    // For id 7, versions below 100 are refused with 2, 100 to 249 give CKaldo3_PreTPNOv5, and 250
    // upwards give CKaldo3. OS 1 with build 1 is the exception and gives CKaldo3, while the same
    // OS with build 2 is refused. The HP row is accepted at version 50 although its reported
    // minimum is 100, so that minimum does not decide whether a model is made.
    const SRow rows[] = {
        {"0.99 too old", 7, 99, 500, 2, nullptr, 0, 0, 0, 0, 0},
        {"1.00", 7, 100, 500, 0, &Is<CKaldo3_PreTPNOv5>, 100, 206, 206, 0, 3},
        {"2.49", 7, 249, 500, 0, &Is<CKaldo3_PreTPNOv5>, 100, 206, 206, 0, 3},
        {"2.50", 7, 250, 500, 0, &Is<CKaldo3>, 250, 314, kVersionUnlimited, 0, 0},
        {"2.51", 7, 251, 500, 0, &Is<CKaldo3>, 250, 314, kVersionUnlimited, 0, 0},
        {"development instrument", 7, 1, 1, 0, &Is<CKaldo3>, 250, 314, kVersionUnlimited, 0, 0},
        {"OS 1 build 2", 7, 1, 2, 2, nullptr, 0, 0, 0, 0, 0},
        {"HP", 11, 50, 10, 0, &Is<CKaldo3HP>, 100, 314, kVersionUnlimited, 3, 0},
    };
    CRegistry registry;
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProductBase* raw = nullptr;
        EXPECT_EQ(registry.Get().New(Caps(row.id, row.os, row.build), &raw), row.result);
        // Takes ownership before any assertion can leave the test early. After a refusal it simply
        // holds null.
        std::unique_ptr<CProductBase> model(raw);
        if (row.result != 0)
        {
            EXPECT_EQ(raw, nullptr);
            continue;
        }
        ASSERT_NE(raw, nullptr);
        EXPECT_TRUE(row.is(raw));
        EXPECT_EQ(raw->GetVersion_Min(), row.min);
        EXPECT_EQ(raw->GetVersion_Recommended(), row.recommended);
        EXPECT_EQ(raw->GetVersion_Max(), row.max);
        SPartition const& piano = Part(*raw, kPartitionNamePiano);
        // The version given with the file type decides the answer. CKaldo3_PreTPNOv5 takes 450 and
        // refuses 550 with 3, the HP row does the reverse, and CKaldo3 takes both.
        EXPECT_EQ(piano.GetFileTypeSupported(CFileType::s_kTPNO, 450), row.tpno450);
        EXPECT_EQ(piano.GetFileTypeSupported(CFileType::s_kTPNO, 550), row.tpno550);
        EXPECT_TRUE(piano.m_clavinetHack);
        EXPECT_EQ(raw->GetExt_Backup().GetString(), wxS("tkb"));
        EXPECT_EQ(raw->GetDesc_Backup(), wxS("Tavlo Kaldo 3 Backup"));
        EXPECT_TRUE(raw->IsClipforge3Supported());
    }
    CProductBase* model = nullptr;
    // Calling this maker directly with the HP id gives 1, a different code from the 2 used for
    // capabilities that are too old.
    EXPECT_EQ(CKaldo3Base::New(Caps(11, 300, 500), &model), 1);
    EXPECT_EQ(model, nullptr);
}

TEST(Kaldo3Test, SampleLibraryGenerationThresholds)
{
    struct SRow
    {
        const char* name;
        uint32_t id, os, build;
        bool v2;
    };
    // Each id has its own pair of limits, 311 with build 364 for id 7 and 313 with build 132 for
    // id 11, and both halves must be reached. The first two rows of each id miss one half at a
    // time, the next meets both exactly, and the last lies above.
    const SRow rows[] = {
        {"K3 3.10 build 364", 7, 310, 364, false}, {"K3 3.11 build 363", 7, 311, 363, false},
        {"K3 3.11 build 364", 7, 311, 364, true},  {"K3 3.12 build 365", 7, 312, 365, true},
        {"HP 3.12 build 132", 11, 312, 132, false}, {"HP 3.13 build 131", 11, 313, 131, false},
        {"HP 3.13 build 132", 11, 313, 132, true},  {"HP 3.14 build 133", 11, 314, 133, true},
    };
    CRegistry registry;
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProductBase* raw = nullptr;
        ASSERT_EQ(registry.Get().New(Caps(row.id, row.os, row.build), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        SPartition const& sampLib = Part(*model, kPartitionNameSampLib);
        // Casting the address yields null when the type differs; casting the reference would throw
        // instead.
        EXPECT_EQ(dynamic_cast<SPartitionSampLibV2 const*>(&sampLib) != nullptr, row.v2);
        // Version 250 tells the generations apart by behaviour as well: the V2 partition takes it,
        // the older one returns 3.
        EXPECT_EQ(sampLib.GetFileTypeSupported(CFileType::s_kTSMP, 250), row.v2 ? 0 : 3);
    }
}

TEST(Kaldo3Test, PartitionsAndTheirSettings)
{
    // Positions in this list become partition numbers once ExpectPartitionsFound connects the
    // model, so number 8, one past the end, must be the fallback.
    const std::vector<wxString> names = {wxS("Native (Piano)"), wxS("Native (Samp Lib)"), wxS("Piano"), wxS("Samp Lib"),
                                         wxS("Program"),        wxS("Live"),              wxS("System"),
                                         wxS("Organ Presets")};
    for (uint32_t id : {7u, 11u})
    {
        SCOPED_TRACE(id);
        CRegistry registry;
        CProductBase* raw = nullptr;
        ASSERT_EQ(registry.Get().New(Caps(id, 300, 400), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        ExpectPartitionsFound(*model, names);
        EXPECT_FALSE(Part(*model, wxS("Live")).m_backup);
        EXPECT_FALSE(Part(*model, wxS("System")).m_backup);
        SPartition const& organ = Part(*model, wxS("Organ Presets"));
        EXPECT_EQ(organ.GetType(), kPartitionTypeDrawbars);
        EXPECT_EQ(organ.GetEntityName(), wxS("preset"));
        EXPECT_FALSE(organ.m_splitPane);
        EXPECT_TRUE(organ.m_dedicatedBanks);
        EXPECT_FALSE(organ.m_colCategory);
        SPartition const& program = Part(*model, wxS("Program"));
        EXPECT_EQ(program.GetFileTypeSupported(CFileType(wxString(wxS("tkpg")))), 0);
        // ASSERT stops the test on a wrong count, which keeps back() below from running on an
        // empty list.
        ASSERT_EQ(program.GetCategories().size(), 10u);
        // 23 and 25 are category ids; as positions they would lie outside a list of ten.
        EXPECT_EQ(program.Category_GetName(23), wxS("EPiano1"));
        EXPECT_EQ(program.Category_GetName(25), wxS("Clav/Hps"));
        EXPECT_EQ(program.GetCategories().back().id, 17u);
    }
}

TEST(Kaldo3Test, LocationConverterAndEntryNames)
{
    struct SConvert
    {
        const char* name;
        CFileType type;
        Brusk::FileStream::EStreamType stream;
        unsigned bank;
        int result;
        unsigned newBank;
    };
    // Different source banks may land in the same target, as 0, 3 and 8 do in 3, so a source bank
    // cannot be worked out from the result. Both VBIN and TSP streams are accepted for pianos. The
    // last two rows are refused with 1, one for its stream and one for its file type.
    const SConvert converts[] = {
        {"bank 0 goes to 3", CFileType::s_kTPNO, kStreamType_VBIN, 0, 0, 3},
        {"bank 1", CFileType::s_kTPNO, kStreamType_VBIN, 1, 0, 0},
        {"bank 3", CFileType::s_kTPNO, kStreamType_TSP, 3, 0, 3},
        {"bank 4", CFileType::s_kTPNO, kStreamType_TSP, 4, 0, 4},
        {"bank 6", CFileType::s_kTPNO, kStreamType_TSP, 6, 0, 1},
        {"bank 7", CFileType::s_kTPNO, kStreamType_TSP, 7, 0, 4},
        {"bank 8 goes to 3", CFileType::s_kTPNO, kStreamType_TSP, 8, 0, 3},
        {"plain file", CFileType::s_kTPNO, kStreamType_Plain, 1, 1, 0},
        {"sound pack type", CFileType::s_kTSP, kStreamType_TSP, 1, 1, 0},
    };
    for (uint32_t id : {7u, 11u})
    {
        CRegistry registry;
        CProductBase* raw = nullptr;
        ASSERT_EQ(registry.Get().New(Caps(id, 300, 400), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        for (SConvert const& row : converts)
        {
            SCOPED_TRACE(row.name);
            unsigned bank = 99, entry = 99;
            EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(row.type, row.stream, 0, row.bank, 5, &bank, &entry),
                      row.result);
            // After a refusal the outputs are not compared, so nothing is laid down about their
            // contents.
            if (row.result == 0)
            {
                EXPECT_EQ(bank, row.newBank);
                EXPECT_EQ(entry, 5u);
            }
        }
    }

    struct SEntry
    {
        const char* name;
        uint32_t id;
        unsigned location;
        const wxChar* text;
    };
    // Locations count from 0. The id 7 rows fit two entries to a bank, so 2 is the first of the
    // second bank, 2A. The id 11 rows fit four: 5 is 1 * 4 + 1, printed as 02:2.
    const SEntry entries[] = {
        {"K3 0", 7, 0, wxS("1A")}, {"K3 1", 7, 1, wxS("1B")}, {"K3 2", 7, 2, wxS("2A")},
        {"HP 0", 11, 0, wxS("01:1")}, {"HP 3", 11, 3, wxS("01:4")}, {"HP 5", 11, 5, wxS("02:2")},
    };
    for (SEntry const& row : entries)
    {
        SCOPED_TRACE(row.name);
        CRegistry registry;
        CProductBase* raw = nullptr;
        ASSERT_EQ(registry.Get().New(Caps(row.id, 300, 400), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        EXPECT_EQ(Part(*model, wxS("Program")).FormatEntry(row.location), row.text);
    }
}

TEST(Kaldo3Test, KeyboardsAndVersionLimits)
{
    struct SRow
    {
        const char* name;
        uint32_t id;
        unsigned short model;
        int result;
        unsigned lo, hi;
    };
    // The valid numbers depend on the id: 2 is accepted for id 7 and refused for id 11, and 3 the
    // other way round. A refusal returns 5 and leaves both keys at 0. The ranges include both
    // ends, so 36 to 96 is 61 keys and 29 to 101 is 73.
    const SRow rows[] = {
        {"K3 model 1", 7, 1, 0, 36, 96}, {"K3 model 2", 7, 2, 0, 29, 101}, {"K3 model 3", 7, 3, 5, 0, 0},
        {"HP model 2", 11, 2, 5, 0, 0},  {"HP model 3", 11, 3, 0, 29, 101},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh model, so a range set by an accepted number cannot carry over into
        // a row that expects 0.
        CRegistry registry;
        CProductBase* raw = nullptr;
        ASSERT_EQ(registry.Get().New(Caps(row.id, 300, 400), &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        EXPECT_EQ(model->SetModel(row.model), row.result);
        EXPECT_EQ(model->GetKeyboardLoKey(), row.lo);
        EXPECT_EQ(model->GetKeyboardHiKey(), row.hi);
    }
    unsigned min = 0, recommended = 0;
    // This static query needs no model and covers id 7 as a whole: 100 is the minimum of the older
    // variant and 314 the recommended version of the newer one. A model built for 3.00 reports 250
    // as its minimum instead.
    EXPECT_TRUE(CKaldo3Base::GetVersionMinAndRecommended(Pellix::eInstrumentId_Kaldo3, &min, &recommended));
    EXPECT_EQ(min, 100u);
    EXPECT_EQ(recommended, 314u);
    EXPECT_FALSE(CKaldo3Base::GetVersionMinAndRecommended(Pellix::eInstrumentId_Kaldo3HP, &min, &recommended));

    auto kaldo = Make<CKaldo3>(Caps(7, 300, 400));
    std::vector<Brusk::SoundLibrary::CategoryID> out;
    EXPECT_EQ(kaldo->BankToCategories(eCategoryIntrumentType_Piano, 3, out), 0);
    // Vector comparison is sensitive to order, so the categories must come back in exactly this
    // sequence.
    EXPECT_EQ(out, (std::vector<Brusk::SoundLibrary::CategoryID>{3, 2, 14, 15}));
    auto hp = Make<CKaldo3HP>(Caps(11, 300, 400));
    // Empties the vector so that the next comparison sees only what the HP model supplies.
    out.clear();
    EXPECT_EQ(hp->BankToCategories(eCategoryIntrumentType_Piano, 5, out), 0);
    // Bank 5 yields the single value 0xFFFFFFFF while the call still returns 0, so a caller has to
    // look at the list and not only at the result code.
    EXPECT_EQ(out, (std::vector<Brusk::SoundLibrary::CategoryID>{0xFFFFFFFF}));
}
