#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace FeatureTests
{
using Brusk::FileManager::Util::CSuggestedFileList;

constexpr unsigned kMiB = 1048576;

struct SCandidate
{
    const char* name;
    unsigned bank;
    unsigned room;  // bytes on the instrument, whole blocks
    bool inLibrary = true;
    std::vector<unsigned> users;  // program locations that use it
};

// Candidates in Samp Lib (512-byte blocks, 100 bytes overhead, no free room)
// and programs that use them by address.
class CScene
{
public:
    explicit CScene(const std::vector<SCandidate>& candidates)
    {
        AddImages(command);
        command.GetPartition(kProgram)->GetProps().m_depsSupported = true;
        std::map<unsigned, std::vector<SDepSpec>> programs;
        unsigned location = 0;
        for (const SCandidate& c : candidates)
        {
            const SFileSpec spec(kSampLib, c.bank, location++);
            Samples().AddFile(SizedFile(kSampLib, spec.bank, spec.location, c.name, c.room - 100));
            if (c.inLibrary)
                library.urls[c.name] = wxString(wxS("u:")) + c.name;
            for (unsigned user : c.users)
            {
                SDepSpec dep;
                dep.refKind = 1;
                dep.status = 0;
                dep.partition = kSampLib;
                dep.bank = spec.bank;
                dep.location = spec.location;
                programs[user].push_back(dep);
            }
        }
        for (const auto& [at, deps] : programs)
        {
            CInstrFile program = SizedFile(kProgram, 0, at, wxString::Format(wxS("Prog %u"), at), 1000);
            program.SetDeps(deps);
            program.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
            command.GetPartition(kProgram)->AddFile(program);
        }
    }

    CPartition& Samples() { return *command.GetPartition(kSampLib); }
    const CInstrFile* File(const wxString& name) const
    {
        CInstrFile* file = nullptr;
        command.GetPartitionConst(kSampLib)->GetFile(name, &file, CPartition::kCase_Sensitive);
        if (!file)
            command.GetPartitionConst(kProgram)->GetFile(name, &file, CPartition::kCase_Sensitive);
        return file;
    }
    void Build(CSuggestedFileList& list, std::set<wxString> keep = {})
    {
        list.BuildDeletableFiles(&command, Samples(), std::move(keep));
    }
    static std::vector<wxString> Names(const CSuggestedFileList& list)
    {
        std::vector<wxString> names;
        for (const auto& entry : list)
            names.push_back(entry.file->GetName());
        return names;
    }

    CFakeCommand command;
    CFakeLibrary library;
};

using Names = std::vector<wxString>;

TEST(SuggestedFileListTest, EachScoreFieldDecidesAlone)
{
    const unsigned small = 1536, large = 3584;
    struct
    {
        const char* name;
        std::vector<SCandidate> candidates;
        int64_t needed;
        Names taken;
    } const cases[] = {
        {"the last candidate of its bank stays", {{"A", 0, small}, {"B", 1, small}, {"C", 1, small}}, 1, {"B"}},
        {"a file the library cannot supply stays", {{"A", 0, small, false}, {"B", 0, small}, {"C", 0, small}}, 1,
         {"B"}},
        {"a file with more users stays", {{"A", 0, small, true, {0}}, {"B", 0, small}}, 1, {"B"}},
        {"a file larger than the missing room waits",
         {{"A", 0, 40 * kMiB}, {"B", 0, 8 * kMiB}, {"C", 0, 8 * kMiB}, {"D", 0, 8 * kMiB}}, 10 * kMiB + 1,
         {"B", "C"}},
        {"the larger file goes first", {{"A", 0, small}, {"B", 0, large}}, 1, {"B"}},
        {"users at lower addresses keep a file longer", {{"A", 0, small, true, {0}}, {"B", 0, small, true, {5}}}, 1,
         {"B"}},
        {"equal scores take the earlier candidate", {{"A", 0, small}, {"B", 0, small}}, 1, {"A"}},
    };
    for (const auto& c : cases)
    {
        CScene scene(c.candidates);
        CSuggestedFileList list;
        scene.Build(list);
        EXPECT_FALSE(list.Populate(scene.Samples(), {}, c.needed)) << c.name;
        EXPECT_EQ(CScene::Names(list), c.taken) << c.name;
    }
}

TEST(SuggestedFileListTest, TooManyEqualScoresKeepThePoolOrder)
{
    for (const unsigned count : {1000u, 1001u})
    {
        std::vector<std::string> names(count);
        std::vector<SCandidate> candidates;
        for (unsigned i = 0; i < count; ++i)
        {
            names[i] = "S" + std::to_string(i);
            candidates.push_back({names[i].c_str(), 0, 1536});
        }
        CScene scene(candidates);
        CSuggestedFileList list;
        scene.Build(list);
        list.Populate(scene.Samples(), {}, 1);
        // 1000 keys per score fit 1000 candidates; the 1001st stops the sort.
        EXPECT_EQ(CScene::Names(list), Names{count == 1000 ? "S0" : wxString(names.back())}) << count;
    }
}

// 256 candidates used by Prog 1 fill the keys up to the score of one used by
// Prog 0 (a user one location lower scores 256 higher); a third score class
// behind them must still get a key of its own.
TEST(SuggestedFileListTest, AFullScoreRunReachingTheNextScoreKeepsEveryCandidate)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < 256; ++i)
        names.push_back("A" + std::to_string(i));
    std::vector<SCandidate> candidates;
    for (const std::string& name : names)
        candidates.push_back({name.c_str(), 0, 1536, true, {1}});
    candidates.push_back({"B", 0, 1536, true, {0}});
    candidates.push_back({"C", 0, 1536, true, {1}});
    CScene scene(candidates);
    CSuggestedFileList list;
    scene.Build(list);
    EXPECT_FALSE(list.Populate(scene.Samples(), {}, 1536 * 258));
    const Names taken = CScene::Names(list);
    ASSERT_EQ(taken.size(), 258u);
    EXPECT_EQ(taken.front(), wxS("A0"));
    EXPECT_EQ(std::set<wxString>(taken.begin(), taken.end()).size(), 258u);
}

TEST(SuggestedFileListTest, BatchesAboveTenMiBMissing)
{
    struct
    {
        const char* name;
        int64_t needed;
        unsigned sorts;
        size_t entries;
    } const cases[] = {
        {"exactly 10 MiB: one file per sort", 10 * kMiB, 10, 10},
        {"one byte more: five files, then one per sort", 10 * kMiB + 1, 7, 11},
    };
    std::vector<std::string> names(40);
    std::vector<SCandidate> candidates;
    for (unsigned i = 0; i < 40; ++i)
    {
        names[i] = "S" + std::to_string(i);
        candidates.push_back({names[i].c_str(), 0, kMiB});
    }
    CScene scene(candidates);
    CSuggestedFileList list;
    scene.Build(list);
    for (const auto& c : cases)
    {
        EXPECT_FALSE(list.Populate(scene.Samples(), {}, c.needed)) << c.name;
        EXPECT_EQ(list.GetSortCount(), c.sorts) << c.name;
        EXPECT_EQ(list.size(), c.entries) << c.name;
    }
}

TEST(SuggestedFileListTest, TrimKeepsAFileThatWouldLeaveExactlyTheRequiredRoom)
{
    // Of one size class, so the earlier is taken first; without it the later alone frees exactly enough.
    CScene scene({{"X", 0, 5 * kMiB}, {"Y", 0, 6 * kMiB}});
    CSuggestedFileList list;
    scene.Build(list);
    EXPECT_FALSE(list.Populate(scene.Samples(), {}, 6 * kMiB));
    EXPECT_EQ(CScene::Names(list), (Names{"X", "Y"}));
}

TEST(SuggestedFileListTest, NamesToKeepAreNeitherSuggestedNorCounted)
{
    CScene scene({{"Keep", 0, 1536}, {"A", 0, 1536}, {"B", 1, 1536}, {"C", 1, 1536}});
    CSuggestedFileList list;
    scene.Build(list, {wxS("Keep")});
    list.Populate(scene.Samples(), {}, 1);
    EXPECT_EQ(CScene::Names(list), Names{"B"});  // A is the last of its bank
    EXPECT_TRUE(list.Populate(scene.Samples(), {}, 100000));
    EXPECT_EQ(list.size(), 3u);
    for (const auto& entry : list)
        EXPECT_NE(entry.file->GetName(), wxS("Keep"));
}

TEST(SuggestedFileListTest, UsersAmongTheIgnoredFilesDoNotCount)
{
    CScene scene({{"A", 0, 1536, true, {0}}, {"B", 0, 1536}});
    CSuggestedFileList list;
    scene.Build(list);
    list.Populate(scene.Samples(), {}, 1);
    EXPECT_EQ(CScene::Names(list), Names{"B"});
    list.Populate(scene.Samples(), {scene.File(wxS("Prog 0"))}, 1);
    EXPECT_EQ(CScene::Names(list), Names{"A"});
    ASSERT_EQ(list.front().references.size(), 1u);
    EXPECT_EQ(list.front().references[0].name, wxS("Prog 0"));
}

TEST(SuggestedFileListTest, PartitionsAndStateThroughTheLifecycle)
{
    CScene scene({{"A", 0, 1536}});
    CSuggestedFileList list;
    EXPECT_EQ(list.GetState(), 0);
    scene.Build(list);
    EXPECT_TRUE(list.GetPartitions().empty());
    EXPECT_EQ(list.GetState(), 0);
    EXPECT_TRUE(list.Populate(scene.Samples(), {}, 5000));
    EXPECT_EQ(list.GetPartitions(), std::set<unsigned>{kSampLib});
    EXPECT_EQ(list.GetPartitionCount(), 1u);
    EXPECT_EQ(list.GetState(), 1);
    EXPECT_EQ(list.GetRequiredSize()[kSampLib], 5000);
    const CSuggestedFileList copy = list;
    list.Clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.GetPartitions().empty());
    EXPECT_EQ(list.GetState(), 0);
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy.GetState(), 1);
}

TEST(SuggestedFileListTest, RepeatedPopulateEqualsAFreshGather)
{
    // Left broken by the first run, A's user would no longer hold back the larger A.
    CScene scene({{"A", 0, 3584, true, {0}}, {"B", 0, 1536}});
    CSuggestedFileList repeated;
    scene.Build(repeated);
    EXPECT_TRUE(repeated.Populate(scene.Samples(), {}, 100000));
    repeated.Populate(scene.Samples(), {}, 1);
    CSuggestedFileList fresh;
    scene.Build(fresh);
    fresh.Populate(scene.Samples(), {}, 1);
    EXPECT_EQ(CScene::Names(fresh), Names{"B"});
    EXPECT_EQ(CScene::Names(repeated), CScene::Names(fresh));
}

TEST(CapitalizeEntities, Words)
{
    const std::pair<const char*, const char*> kCases[] = {
        {"program", "Program"},
        {"PIANO", "Piano"},
        {"synth preset", "Synth Preset"},
        {"piano/sample", "Piano/Sample"},
        {"word word/word", "Word Word/word"},
        {"", ""},
    };
    for (const auto& [text, expected] : kCases)
        EXPECT_EQ(Brusk::FileManager::Util::CapitalizeEntities(text), expected) << text;
}
}  // namespace FeatureTests
