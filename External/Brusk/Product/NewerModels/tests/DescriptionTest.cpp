// What the newer model descriptions list: partitions, file kinds, bundles,
// dependency kinds, categories and checks; transcoding decisions; and their
// makers in the registry.

#include "External/Brusk/Product/NewerModels/Arden3.h"
#include "External/Brusk/Product/NewerModels/Arden4.h"
#include "External/Brusk/Product/NewerModels/Dorsa2.h"
#include "External/Brusk/Product/NewerModels/Hobra3.h"
#include "External/Brusk/Product/NewerModels/Jussa4.h"
#include "External/Brusk/Product/NewerModels/Kaldo4.h"
#include "External/Brusk/Product/NewerModels/Kaldo5.h"
#include "External/Brusk/Product/NewerModels/Kaldo6.h"
#include "External/Brusk/Product/NewerModels/ModelMakers2.h"
#include "External/Brusk/Product/NewerModels/Sprat.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"
#include "External/Brusk/Product/NewerModels/Vorta4.h"
#include "External/Brusk/Product/SamplePeek.h"
#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"
#include "instrument-protocol/TavloSmp/Category.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DescriptionTests
{
using namespace Brusk::Product;
using Brusk::FileSystem::CFileExtension;
using Brusk::FileSystem::CFileType;

// Looks a partition up by name. A missing one is recorded as a failure that does not stop the
// test, and the model's first partition is returned so that the caller still has a valid
// reference. The reference points into the model, which therefore has to outlive it.
SPartition const& Part(CProductBase& model, char const* name)
{
    SPartition* partition = model.GetPartitionByName(wxString::FromAscii(name));
    if (!partition)
        ADD_FAILURE() << "no partition " << name;
    return partition ? *partition : *model.GetPartitionByName(model.GetPartitions().begin()->first);
}

// Writes each dependency as partition name, bar, slot name, in the order the partition holds them.
// A slot without a name leaves the bar at the end, so "Samp Lib|" is a complete entry.
std::vector<std::string> DepKinds(SPartition const& partition)
{
    std::vector<std::string> kinds;
    CDepInfo const& deps = partition.GetDepInfo();
    for (unsigned i = 0; i < deps.GetCnt(); ++i)
        kinds.push_back((deps.GetEntryPartitionName(i) + wxS("|") + deps.GetEntrySlotName(i)).ToStdString());
    return kinds;
}

std::vector<unsigned> CategoryIds(SPartition const& partition)
{
    std::vector<unsigned> ids;
    for (auto const& category : partition.GetCategories())
        ids.push_back(category.id);
    return ids;
}

// Each row runs its model at the recommended OS version, so the second SCaps value equals the
// recommended column. Kaldo 4 appears twice because its model number picks the backup kind: 1
// gives tk4db and 3 gives tk4b, while name, limits and partition count stay the same.
TEST(NewerModelDescriptions, NamesLimitsAndBackups)
{
    struct SCase
    {
        std::unique_ptr<CProductBase> model;
        char const* name;
        unsigned min;
        unsigned recommended;
        char const* backupExt;
        char const* backupDesc;
        size_t partitions;
    };
    SCase cases[] = {
        {std::make_unique<CVorta3>(SCaps{38, 254}), "Tavlo Vorta 3", 250, 254, "tv3b", "Tavlo Vorta 3 Backup", 13},
        {std::make_unique<CVorta4>(SCaps{46, 100}), "Tavlo Vorta 4", 90, 100, "tv4b", "Tavlo Vorta 4 Backup", 13},
        {std::make_unique<CKaldo4>(SCaps{35, 120, 300, 9, 1}), "Tavlo Kaldo 4", 100, 120, "tk4db",
         "Tavlo Kaldo 4D Backup", 7},
        {std::make_unique<CKaldo4>(SCaps{35, 120, 300, 9, 3}), "Tavlo Kaldo 4", 100, 120, "tk4b",
         "Tavlo Kaldo 4SW/HP Backup", 7},
        {std::make_unique<CKaldo5>(SCaps{39, 140}), "Tavlo Kaldo 5", 100, 140, "tk5b", "Tavlo Kaldo 5 Backup", 8},
        {std::make_unique<CKaldo6>(SCaps{41, 250}), "Tavlo Kaldo 6", 250, 250, "tk6b", "Tavlo Kaldo 6 Backup", 10},
        {std::make_unique<CArden3>(SCaps{40, 122}), "Tavlo Arden 3", 100, 122, "ta3b", "Tavlo Arden 3 Backup", 9},
        {std::make_unique<CArden4>(SCaps{42, 250}), "Tavlo Arden 4", 250, 250, "ta4b", "Tavlo Arden 4 Backup", 10},
        {std::make_unique<CDorsa2>(SCaps{56, 100}), "Tavlo Dorsa 2", 100, 100, "td2b", "Tavlo Dorsa 2 Backup", 10},
        {std::make_unique<CHobra3>(SCaps{58, 112}), "Tavlo Hobra 3", 100, 112, "th3b", "Tavlo Hobra 3 Backup", 6},
        {std::make_unique<CSprat>(SCaps{37, 134}), "Tavlo Jussa A1", 100, 134, "tjab", "Tavlo Jussa A1 Backup", 3},
    };
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.backupExt);
        EXPECT_EQ(c.model->GetName(), wxString::FromAscii(c.name));
        EXPECT_EQ(c.model->GetVersion_Min(), c.min);
        EXPECT_EQ(c.model->GetVersion_Recommended(), c.recommended);
        EXPECT_EQ(c.model->GetVersion_Max(), kVersionUnlimited);
        EXPECT_EQ(c.model->GetExt_Backup().GetString(), wxString::FromAscii(c.backupExt));
        EXPECT_EQ(c.model->GetDesc_Backup(), wxString::FromAscii(c.backupDesc));
        EXPECT_EQ(c.model->GetPartitions().size(), c.partitions);
    }
}

// The models are locals declared ahead of the table because its rows hold references to their
// partitions. Moving a model into a row as a temporary would leave that reference dangling by the
// time the loop reads it.
TEST(NewerModelDescriptions, DependencyKinds)
{
    CVorta3 vorta3(SCaps{38, 254});
    CVorta4 vorta4(SCaps{46, 100});
    CKaldo4 kaldo4(SCaps{35, 120, 300, 9, 1});
    // Transfer protocol 9 matters here: the loop requires a bundle for the set list, and at
    // protocol 8 the set list is not both shown and bundled.
    CKaldo5 kaldo5(SCaps{39, 140, 1, 9, 0});
    CKaldo6 kaldo6(SCaps{41, 250});
    CDorsa2 dorsa2(SCaps{56, 100});
    CSprat sprat(SCaps{37, 134});
    using K = std::vector<std::string>;
    struct SCase
    {
        char const* name;
        SPartition const& partition;
        // Order is part of the expectation. Vorta 3 and Dorsa 2 list piano and sample for slot A
        // before those for slot B, and Kaldo 4 has a single entry for "Piano/Samp Lib" because
        // both kinds share one slot. An empty list, as for the Jussa A1 performance, still goes
        // with a supported bundle.
        K expected;
        char const* bundleExt;
    } const cases[] = {
        {"Vorta 3 program", Part(vorta3, "Program"),
         K{"Piano|A", "Samp Lib|A", "Piano|B", "Samp Lib|B"}, "tv3fb"},
        {"Vorta 3 song", Part(vorta3, "Song"), K{"Program|1", "Program|2", "Program|3", "Program|4", "Program|5"},
         "tv3sbundle"},
        {"Vorta 3 synth", Part(vorta3, "Synth"), K{"Samp Lib|"}, "tv3synthpb"},
        {"Vorta 4 program", Part(vorta4, "Program"),
         K{"Piano|Piano A", "Samp Lib|Synth A", "Piano|Piano B", "Samp Lib|Synth B", "Samp Lib|Synth C"},
         "tv4pbundle"},
        {"Vorta 4 synth", Part(vorta4, "Synth Preset"), K{"Samp Lib|A", "Samp Lib|B", "Samp Lib|C"}, "tv4ybundle"},
        {"Vorta 4 piano preset", Part(vorta4, "Piano Preset"), K{"Piano|A", "Piano|B"}, "tv4nbundle"},
        {"Kaldo 4 shared slot", Part(kaldo4, "Program"), K{"Piano/Samp Lib|"}, "tk4pb"},
        {"Kaldo 5 program", Part(kaldo5, "Program"), K{"Piano|", "Samp Lib|"}, "tk5pbundle"},
        {"Kaldo 5 set list", Part(kaldo5, "Set List"), K{"Program|A", "Program|B", "Program|C", "Program|D"},
         "tk5tbundle"},
        {"Kaldo 6 program", Part(kaldo6, "Program"), K{"Piano|", "Samp Lib|"}, "tk6pbundle"},
        {"Dorsa 2 program", Part(dorsa2, "Program"), K{"Piano|A", "Samp Lib|A", "Piano|B", "Samp Lib|B"},
         "td2pbundle"},
        {"Jussa A1 performance", Part(sprat, "Performance"), K{}, "tjapbundle"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DepKinds(c.partition), c.expected);
        EXPECT_TRUE(c.partition.IsBundleSupported());
        EXPECT_EQ(c.partition.GetBundleExt().GetString(), wxString::FromAscii(c.bundleExt));
    }
    // The flag sits on the partition that is pointed at, not on the one that points. Programs use
    // pianos and songs use programs, so Program is both a user and a target.
    EXPECT_TRUE(Part(vorta3, "Piano").m_referenced);
    EXPECT_TRUE(Part(vorta3, "Program").m_referenced) << "songs refer to programs";
}

TEST(NewerModelDescriptions, Categories)
{
    CVorta3 vorta3(SCaps{38, 254});
    CVorta4 vorta4(SCaps{46, 100});
    CHobra3 hobra3(SCaps{58, 112});
    CArden3 arden3(SCaps{40, 122});

    SPartition const& synth = Part(vorta3, "Synth");
    EXPECT_EQ(synth.Category_GetNone(), 0u);
    // A fatal check, since the loop below indexes the list by the iterator's position and a
    // shorter list would be read past its end.
    ASSERT_EQ(synth.GetCategories().size(), 26u);
    unsigned index = 0;
    for (Pellix::TavloSmp::CCatIterator it; it.IsOk(); ++it, ++index)
        EXPECT_EQ(synth.GetCategories()[index].id, Pellix::TavloSmp::EncodeCategory((*it).main, (*it).sub))
            << "the iterator's order stays: " << index;

    const std::vector<unsigned> program = CategoryIds(Part(vorta3, "Program"));
    EXPECT_EQ(program.size(), 21u);
    // The list has 21 entries, yet 23 has a name, so the lookup goes by category id and not by
    // position in the list. The ids therefore have gaps, or do not start at 0.
    EXPECT_EQ(Part(vorta3, "Program").Category_GetName(23), wxS("EPiano1"));
    EXPECT_EQ(Part(vorta4, "Program").Category_GetName(47), wxS("Wind/Brass Solo"));
    EXPECT_EQ(Part(vorta4, "Synth Preset").GetCategories().size(), 24u);
    EXPECT_EQ(Part(vorta4, "Piano Preset").Category_GetName(24), wxS("Digital"));

    // Setting a category can be unsupported while categories exist: Hobra 3 still lists five. The
    // setting belongs to the partition and not to the model, as Arden 3 shows, where Program
    // refuses it while Samp Lib keeps its category column.
    EXPECT_FALSE(Part(hobra3, "Program").IsSetCategorySupported()) << "categories fixed";
    EXPECT_EQ(Part(hobra3, "Program").GetCategories().size(), 5u);
    EXPECT_FALSE(Part(arden3, "Program").IsSetCategorySupported()) << "column hidden";
    EXPECT_TRUE(Part(arden3, "Samp Lib").m_colCategory);
}

// The two GetFile...Supported calls return 0 when a file is accepted and another value when it is
// refused, so EXPECT_EQ with 0 means yes and EXPECT_NE means no.
TEST(NewerModelDescriptions, PartitionFlagsAndFileKinds)
{
    CVorta3 vorta3(SCaps{38, 254});
    CVorta4 vorta4(SCaps{46, 100});
    CHobra3 hobra3(SCaps{58, 112});
    CKaldo5 kaldo5(SCaps{39, 140});

    SPartition const& swave = Part(vorta3, "SWave");
    EXPECT_FALSE(swave.m_colCategory);
    EXPECT_EQ(swave.GetFileExtensionSupported(CFileExtension(wxS("tsmp3"))), 0);
    EXPECT_GE(swave.m_checks.GetCnt(), 2u);

    SPartition const& samples4 = Part(vorta4, "Samp Lib");
    // A Vorta 4 sample bank stands for one category, as its BankToCategories gives one key for
    // each bank, and the category column is off.
    EXPECT_TRUE(samples4.m_dedicatedBanks);
    EXPECT_FALSE(samples4.m_colCategory);
    EXPECT_EQ(samples4.GetFileExtensionSupported(CFileExtension(wxS("tsmp4"))), 0);
    EXPECT_TRUE(Part(vorta4, "Settings").m_mixedFileTypes);
    EXPECT_EQ(Part(vorta4, "Settings").GetFileExtensionSupported(CFileExtension(wxS("tv4g"))), 0);

    SPartition const& pipeNative = Part(hobra3, "Pipe (Native)");
    EXPECT_NE(pipeNative.GetFileExtensionSupported(CFileExtension(wxS("tpip"))), 0) << "takes no file";
    EXPECT_TRUE(pipeNative.m_hidden);
    // Live is left out of the backup although Program and Settings of the same model are in it, so
    // the flag has to be set for each partition.
    EXPECT_FALSE(Part(hobra3, "Live").m_backup);
    EXPECT_TRUE(Part(hobra3, "Program").m_backup);
    EXPECT_TRUE(Part(hobra3, "Settings").m_backup);

    // The version limit lies between 299, which is accepted, and 300, which is not. 0xFFFFFFFF
    // marks a version that is not stated, and as a plain number it would be far above the limit,
    // so it has to be let through apart from that comparison.
    SPartition const& samples5 = Part(kaldo5, "Samp Lib");
    EXPECT_EQ(samples5.GetFileTypeSupported(CFileType::s_kTSMP, 0xFFFFFFFF), 0) << "an unstated version passes";
    EXPECT_EQ(samples5.GetFileTypeSupported(CFileType::s_kTSMP, 299), 0);
    EXPECT_NE(samples5.GetFileTypeSupported(CFileType::s_kTSMP, 300), 0);
}

TEST(NewerModelDescriptions, SWaveWantsExactlyEightHealthyFiles)
{
    namespace FT = Brusk::Protocol::FileTransfer;
    // One below, exactly at and one above the wanted count, so that neither an "at least" nor an
    // "at most" check would pass.
    for (unsigned count : {7u, 8u, 9u})
    {
        SCOPED_TRACE(count);
        CVorta3 vorta3(SCaps{38, 254});
        SPartition* swave = vorta3.GetPartitionByName(wxS("SWave"));
        ASSERT_NE(swave, nullptr);
        FT::CFilePtrList files;
        // The files differ in their last location number alone and all have the status OK, which
        // leaves the count as the one thing that can fail the check. They are made with new and
        // handed over as raw pointers, so each round ends with a call to Free.
        for (unsigned i = 0; i < count; ++i)
            files.Add(new FT::CFile(FT::SFileSpec(0, 0, i), wxS("w"), 0, 10, CFileType::s_kTSMP, wxDateTime(), 300, 0,
                                    0, Pellix::Protocol::FileTransfer::eFileStatusOK));
        // Has to run before GetErrorMessage, which is read for the result of this call. The text
        // is searched for a fragment because the message may contain more than that.
        const bool ok = swave->m_checks.IsOk(files);
        EXPECT_EQ(ok, count == 8);
        if (!ok)
        {
            EXPECT_NE(swave->m_checks.GetErrorMessage().Find(wxS("does not contain 8 SWave files")), wxNOT_FOUND)
                << swave->m_checks.GetErrorMessage();
        }
        files.Free();
    }
}

// Through the real header peek: the generation comes from each file's own
// header sections.
TEST(NewerModelDescriptions, TranscodeDecisions)
{
    using namespace Pellix::TavloSmp;
    DriverFixture::STempDir dir;
    // The three codecs differ in format, and the second generation also in its metric. The files
    // written with them get matching extensions, so a decision by header and one by extension
    // agree for these files. The broken file below is where the two part.
    const Brusk::Codec::SCodec kGen2{kFormat_2, kSubFormat_Normal, kMetric_Freescale, 0};
    const Brusk::Codec::SCodec kGen3{kFormat_3, kSubFormat_Normal, kMetric_Sharc, 0};
    const Brusk::Codec::SCodec kGen4{kFormat_4, kSubFormat_Normal, kMetric_Sharc, 0};
    DriverFixture::WriteSampleFile(dir.File(wxS("a_g2.tsmp")), kGen2, 1, {});
    DriverFixture::WriteSampleFile(dir.File(wxS("a_g3.tsmp3")), kGen3, 1, {});
    DriverFixture::WriteSampleFile(dir.File(wxS("a_g4.tsmp4")), kGen4, 1, {});
    {
        // The inner scope closes the file before a model opens it, so the text is on disk by then.
        // 17 is the length of the text without its terminating zero.
        wxFFile broken(dir.File(wxS("a_g0.tsmp")), "wb");
        broken.Write("not a sample file", 17);
    }
    CVorta3 vorta3(SCaps{38, 254});
    CVorta4 vorta4(SCaps{46, 100});
    CKaldo6 kaldo6(SCaps{41, 250});
    CArden4 arden4(SCaps{42, 250});
    CDorsa2 dorsa2(SCaps{56, 100});
    CKaldo5 kaldo5(SCaps{39, 140});
    // Three kinds of rule meet here. Kaldo 6 says yes to the broken a_g0.tsmp because of its
    // extension, while Vorta 4 and Dorsa 2 read the header, find no generation and say no. Kaldo 5
    // says no even to a proper second generation file. Nothing writes a_g9.tsmp, so that row shows
    // that a file which cannot be read counts as "no transcoding" and not as an error.
    struct SCase
    {
        char const* name;
        // Refers to the models above, which stay alive until the test ends.
        CProductBase const& model;
        char const* file;
        bool expected;
    } const cases[] = {
        {"Vorta 3 second generation", vorta3, "a_g2.tsmp", true},
        {"Vorta 3 own generation", vorta3, "a_g3.tsmp3", false},
        {"Kaldo 6 goes by the extension alone", kaldo6, "a_g0.tsmp", true},
        {"Arden 4 own generation", arden4, "a_g3.tsmp3", false},
        {"Vorta 4 own kind", vorta4, "a_g4.tsmp4", false},
        {"Vorta 4 second generation", vorta4, "a_g2.tsmp", true},
        {"Vorta 4 third generation", vorta4, "a_g3.tsmp3", true},
        {"Vorta 4 unrecognised", vorta4, "a_g0.tsmp", false},
        {"Vorta 4 missing file", vorta4, "a_g9.tsmp", false},
        {"Dorsa 2 third generation", dorsa2, "a_g3.tsmp3", true},
        {"Dorsa 2 unrecognised", dorsa2, "a_g0.tsmp", false},
        {"Kaldo 5 never", kaldo5, "a_g2.tsmp", false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.model.IsTranscode(Brusk::FileSystem::CFile(dir.File(wxString::FromAscii(c.file)))), c.expected);
    }
}

// Joins the general model table with the newer makers and builds models through CProduct, so a
// maker that is not registered or sits under the wrong id shows up here.
TEST(NewerModelDescriptions, RegistryBuildsEachModel)
{
    std::vector<SModelEntry> rows = WithMakers(GetModelTable(), GetNewerModelMakers());
    CProduct product(rows);
    struct SCase
    {
        char const* name;
        SCaps caps;
        // 0 means built, 1 a refused model number and 2 an OS version below the minimum. Kaldo 5
        // gives 2 at 99 and 0 at 100, whereas Arden 3 is built even at OS 1, so the minimum does
        // not stop every model here.
        int result;
        char const* model;
    } const cases[] = {
        {"Kaldo 4 model 0 refused", {35, 120, 1, 9, 0}, 1, nullptr},
        {"Kaldo 4 model 2", {35, 120, 1, 9, 2}, 0, "Tavlo Kaldo 4"},
        {"Kaldo 4 model 4 refused", {35, 120, 1, 9, 4}, 1, nullptr},
        {"Jussa 4", {36, 120, 1, 7, 0}, 0, "Tavlo Jussa 4"},
        {"Jussa A1", {37, 120, 1, 9, 0}, 0, "Tavlo Jussa A1"},
        {"Vorta 3", {38, 254, 1, 9, 4}, 0, "Tavlo Vorta 3"},
        {"Kaldo 5 below its minimum", {39, 99, 1, 9, 0}, 2, nullptr},
        {"Kaldo 5", {39, 100, 1, 9, 0}, 0, "Tavlo Kaldo 5"},
        {"Arden 3", {40, 1, 1, 9, 0}, 0, "Tavlo Arden 3"},
        {"Kaldo 6", {41, 1, 1, 9, 2}, 0, "Tavlo Kaldo 6"},
        {"Arden 4", {42, 1, 1, 9, 0}, 0, "Tavlo Arden 4"},
        {"Vorta 4", {46, 1, 1, 9, 0}, 0, "Tavlo Vorta 4"},
        {"Dorsa 2", {56, 1, 1, 9, 1}, 0, "Tavlo Dorsa 2"},
        {"Hobra 3", {58, 1, 1, 9, 0}, 0, "Tavlo Hobra 3"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(product.Set(c.caps), c.result);
        // Refused rows have no name to compare, and what Get returns after a refusal is left open.
        if (c.model)
        {
            EXPECT_EQ(product.Get()->GetName(), wxString::FromAscii(c.model));
        }
    }
    // The low key tells the model numbers apart: model 1 of Kaldo 4 starts at 36 and model 3 at
    // 29. A number lost on the way would arrive as 0, which is refused.
    EXPECT_EQ(product.Set(SCaps{35, 120, 1, 9, 1}), 0);
    EXPECT_EQ(product.Get()->GetKeyboardLoKey(), 36u) << "the registry passes the model number on";

    unsigned min = 0, recommended = 0;
    // The answer spans both Jussa 4 classes: 100 is the minimum of the one for protocol 7, and 130
    // the recommended version of the one for protocol 8 and up.
    EXPECT_EQ(product.GetVersionMinAndRecommended(Pellix::eInstrumentId_Jussa4, &min, &recommended), 0);
    EXPECT_EQ(min, 100u);
    EXPECT_EQ(recommended, 130u);
    for (SModelMaker const& maker : GetNewerModelMakers())
    {
        // The caller owns the model that comes back and deletes it. Starting from null keeps the
        // delete harmless when no model is made.
        CProductBase* model = nullptr;
        EXPECT_EQ(product.CreateForReadOnly(Pellix::EInstrumentId(maker.id), &model), 0) << maker.id;
        delete model;
    }
}
}  // namespace DescriptionTests
