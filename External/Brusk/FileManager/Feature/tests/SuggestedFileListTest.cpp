/*
 * Tests which sounds are suggested for deletion when a partition lacks room. A scene fills the
 * fake Samp Lib with candidates and adds programs that use them; BuildDeletableFiles gathers the
 * candidates, and Populate takes the best scored ones until the needed room is reached. It returns
 * true when even all of them fall short, and calling it again for the same partition starts the
 * choice afresh. A longer test compares the users listed with each suggestion against what
 * CDepWalker finds. The fake library registers itself globally and clears that entry when
 * destroyed, so two scenes must not live at the same time.
 */
#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "instrument-protocol/Common/Hash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace FeatureTests
{
using Brusk::FileManager::Util::CSuggestedFileList;

constexpr unsigned kMiB = 1048576;

// One row of a test table. The name is only pointed to, so its string must last until the scene
// has been built.
struct SCandidate
{
    const char* name;
    unsigned bank;
    // The scene takes the 100 bytes of overhead off again: 1536 is three blocks and becomes a file
    // of 1436 bytes.
    unsigned room;  // bytes on the instrument, whole blocks
    // False leaves the name out of the fake library, whose lookup then gives an empty URL.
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
        // Dependencies are collected per program first, because two candidates may name the same
        // user. That must give one program with two dependencies, not two files at one location.
        std::map<unsigned, std::vector<SDepSpec>> programs;
        // Runs on across banks, so the third candidate gets location 2 whatever its bank.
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
        // The map is sorted, so programs are added by rising location, whatever order the
        // candidates name them in.
        for (const auto& [at, deps] : programs)
        {
            CInstrFile program = SizedFile(kProgram, 0, at, wxString::Format(wxS("Prog %u"), at), 1000);
            program.SetDeps(deps);
            program.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
            command.GetPartition(kProgram)->AddFile(program);
        }
    }

    CPartition& Samples() { return *command.GetPartition(kSampLib); }
    // Samp Lib is searched first, so a sound would hide a program of the same name. The result is
    // null if neither partition has the name.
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

// There is no free room, so a need of 1 byte takes exactly one file, and its name shows which
// candidate is given up first. Rows with a larger need show an order or a choice of several.
TEST(SuggestedFileListTest, EachScoreFieldDecidesAlone)
{
    const unsigned small = 1536, large = 3584;
    // In the row with 40 MiB the need is 10 MiB and 1 byte: A is larger than that and waits, while
    // B and C free 16 MiB, so D can stay. The last row needs 3584 + 2 * 1536 = 6656 bytes, the sum
    // of all three, so nothing is trimmed and the whole order shows.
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
        // Prog 1 uses A and B: once A is taken, it no longer holds B back behind C.
        {"a user that already loses a sound holds no other back",
         {{"A", 0, large, true, {1}}, {"B", 0, small, true, {1}}, {"C", 0, small, true, {5}}}, large + 2 * small,
         {"A", "B", "C"}},
    };
    for (const auto& c : cases)
    {
        CScene scene(c.candidates);
        CSuggestedFileList list;
        scene.Build(list);
        // False means that the need is covered, even if only to the byte as in the last row.
        EXPECT_FALSE(list.Populate(scene.Samples(), {}, c.needed)) << c.name;
        EXPECT_EQ(CScene::Names(list), c.taken) << c.name;
    }
}

TEST(SuggestedFileListTest, TooManyEqualScoresKeepThePoolOrder)
{
    for (const unsigned count : {1000u, 1001u})
    {
        // Sized in advance, because the candidates point into these strings and a growing vector
        // could move them.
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
        // One byte shows the first choice: S0 out of 1000 candidates, but S1000 out of 1001, which
        // is the end of the unsorted pool.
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
    // Starts only when the names are complete, since adding a name could move the strings that
    // candidates point to.
    std::vector<SCandidate> candidates;
    for (const std::string& name : names)
        candidates.push_back({name.c_str(), 0, 1536, true, {1}});
    candidates.push_back({"B", 0, 1536, true, {0}});
    candidates.push_back({"C", 0, 1536, true, {1}});
    CScene scene(candidates);
    CSuggestedFileList list;
    scene.Build(list);
    // 1536 * 258 = 396288 bytes is the room of all candidates together, so losing a single one
    // would turn the result to true.
    EXPECT_FALSE(list.Populate(scene.Samples(), {}, 1536 * 258));
    const Names taken = CScene::Names(list);
    ASSERT_EQ(taken.size(), 258u);
    // Use by Prog 1 protects a sound less than use by Prog 0, so A0 goes before B, and as the
    // earliest of its equals before the other A names and C.
    EXPECT_EQ(taken.front(), wxS("A0"));
    // The set drops duplicates, so this rules out one candidate taken twice in place of a lost
    // one.
    EXPECT_EQ(std::set<wxString>(taken.begin(), taken.end()).size(), 258u);
}

// With files of 1 MiB, 10 MiB missing takes ten sorts for ten files. One byte more needs eleven
// files: the first sort gives five, which leaves 5 MiB and 1 byte, and six more sorts give one
// each, so 7 sorts in all.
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
        // One list serves both rows, so the call must also start its sort count and entries anew:
        // the second row has 11 entries, not 21.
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
    // X frees 5 of the 6 MiB, so Y is taken as well, 11 MiB together. Without X exactly 6 MiB
    // would remain, and the trim drops a file only if more than the need is left.
    EXPECT_FALSE(list.Populate(scene.Samples(), {}, 6 * kMiB));
    EXPECT_EQ(CScene::Names(list), (Names{"X", "Y"}));
}

TEST(SuggestedFileListTest, NamesToKeepAreNeitherSuggestedNorCounted)
{
    // Keep lies in bank 0 beside A but is not gathered, so A counts as the only candidate there
    // and is held back. B goes as the earlier of two equals in bank 1.
    CScene scene({{"Keep", 0, 1536}, {"A", 0, 1536}, {"B", 1, 1536}, {"C", 1, 1536}});
    CSuggestedFileList list;
    scene.Build(list, {wxS("Keep")});
    list.Populate(scene.Samples(), {}, 1);
    EXPECT_EQ(CScene::Names(list), Names{"B"});  // A is the last of its bank
    // Three files of 1536 bytes free 4608, far short of 100000, so all are taken, even the last of
    // a bank.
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
    // Ignoring Prog 0 removes the only hold on A, which then ties with B and wins as the earlier
    // one. The reference is still listed, so the ignored files change the choice but not the list
    // of users.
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
    // Gathering alone leaves partitions and state as they were; it is Populate that sets them.
    EXPECT_TRUE(list.GetPartitions().empty());
    EXPECT_EQ(list.GetState(), 0);
    EXPECT_TRUE(list.Populate(scene.Samples(), {}, 5000));
    EXPECT_EQ(list.GetPartitions(), std::set<unsigned>{kSampLib});
    EXPECT_EQ(list.GetPartitionCount(), 1u);
    EXPECT_EQ(list.GetState(), 1);
    // The need is kept as it was given, though A frees only 1536 of the 5000 bytes.
    EXPECT_EQ(list.GetRequiredSize()[kSampLib], 5000);
    // A copy has entries and a state of its own, so clearing the original must not touch it.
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
    // Takes both files and thereby breaks Prog 0. The next call has to begin with unbroken
    // programs, without a new gather, and choose the unused B.
    EXPECT_TRUE(repeated.Populate(scene.Samples(), {}, 100000));
    repeated.Populate(scene.Samples(), {}, 1);
    CSuggestedFileList fresh;
    scene.Build(fresh);
    fresh.Populate(scene.Samples(), {}, 1);
    EXPECT_EQ(CScene::Names(fresh), Names{"B"});
    EXPECT_EQ(CScene::Names(repeated), CScene::Names(fresh));
}

// Kind 1 refers to a sound by its address. Kind 0 refers to it by name, or by hash where the name
// is empty.
SDepSpec Dep(uint32_t kind, uint32_t status, uint32_t partition, uint32_t bank, uint32_t location,
             const char* name = "", uint32_t hash = 0)
{
    SDepSpec dep;
    dep.refKind = kind;
    dep.status = status;
    dep.partition = partition;
    dep.bank = bank;
    dep.location = location;
    std::strncpy(dep.name, name, sizeof(dep.name) - 1);
    dep.soundId = hash;
    return dep;
}

// Sounds in Piano and Samp Lib, two of them sharing a name and a piano
// sharing a sample's name; programs in Program and in a Synth partition
// naming them by address, by name, at missing, empty and unused slots,
// twice in one list, from a list never read: each candidate's users are the
// files that the walk over every program gives for it, in its order, and
// every candidate but the kept ones is suggested once.
TEST(SuggestedFileListTest, UsersAreThoseTheWalkOverTheProgramsFinds)
{
    namespace BPFT = Brusk::Protocol::FileTransfer;
    // A catalogue of sound names of its own, that knows "Choir".
    struct SCatalogue
    {
        Brusk::FileSystem::CTempFolder dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
        SCatalogue()
        {
            Brusk::CInstrumentList::S_SetFileNameForTests(dir.GetDir() + wxS("/sniffed_names.xml"));
            Brusk::CInstrumentList::S_Get().Sniff(Brusk::CInstrumentList::kMapSampLib, wxS("Choir"));
        }
        // Members are destroyed after this body, so dir still exists during both calls.
        ~SCatalogue()
        {
            Brusk::CAppExit::S_OnAppExit();
            Brusk::CInstrumentList::S_SetFileNameForTests(wxString());
        }
    } const catalogue;
    // The dependency that carries this hash has an empty name, so it can lead to Choir by the hash
    // alone.
    const uint32_t choir = Pellix::Hash::Get("Choir");
    // AddImages creates partitions 0 to 3, so the next image gets index 4. Another image added in
    // between would shift it.
    constexpr unsigned kSynth = 4;
    CFakeCommand command;
    AddImages(command);
    command.AddImage(wxS("Synth")).GetProps().m_depsSupported = true;
    command.GetPartition(kProgram)->GetProps().m_depsSupported = true;
    CFakeLibrary library;
    struct SSound
    {
        unsigned partition, bank, location;
        const char* name;
        unsigned room;
    } const sounds[] = {
        {kSampLib, 0, 0, "Strings", 1536},  {kSampLib, 0, 1, "Brass", 3584},    {kSampLib, 1, 0, "Strings", 1536},
        {kSampLib, 1, 4, "Choir", 2048},    {kSampLib, 2, 9000, "Flute", 1536}, {kSampLib, 0, 2, "Keep me", 1536},
        {kSampLib, 0, 3, "Unused", 4096},   {kPiano, 0, 0, "Grand", 8192},      {kPiano, 0, 1, "Brass", 1536},
        {kPiano, 3, 0, "Upright", 4096},
    };
    for (const SSound& sound : sounds)
    {
        command.GetPartition(sound.partition)
            ->AddFile(SizedFile(sound.partition, sound.bank, sound.location, sound.name, sound.room - 100));
        library.urls[sound.name] = wxString(wxS("u:")) + sound.name;
    }
    // The name holds partition and location, as in "P2.0", to tell the users of both program
    // partitions apart. A state other than valid keeps the dependencies in the file, as program 4
    // needs.
    const auto program = [&](unsigned partition, unsigned location, std::vector<SDepSpec> deps,
                             BPFT::EDepState state = BPFT::eDepStateValid) {
        CInstrFile file = SizedFile(partition, 0, location, wxString::Format(wxS("P%u.%u"), partition, location), 1000);
        file.SetDeps(deps);
        file.SetDepState(state);
        command.GetPartition(partition)->AddFile(file);
    };
    program(kProgram, 0, {Dep(1, 0, kSampLib, 0, 0), Dep(1, 0, kSampLib, 0, 1), Dep(1, 0, kPiano, 0, 0)});
    program(kProgram, 1, {Dep(1, 0, kSampLib, 0, 1), Dep(1, 0, kSampLib, 0, 1), Dep(1, 3, kSampLib, 0, 3)});
    program(kProgram, 2, {Dep(0, 0, kSampLib, 0, 0, "Strings"), Dep(0, 1, kSampLib, 0, 0, "", choir)});
    program(kProgram, 3, {Dep(1, 1, kSampLib, 1, 4), Dep(1, 0, kSampLib, 5, 5), Dep(1, 0, kPiano, 0, 1)});
    program(kProgram, 4, {Dep(1, 0, kSampLib, 2, 9000)}, BPFT::eDepStateFailed);
    program(kProgram, 7, {Dep(1, 0, kSampLib, 1, 0), Dep(1, 0, kSampLib, 0, 2), Dep(0, 0, kPiano, 0, 0, "Upright")});
    program(kSynth, 0, {Dep(1, 0, kSampLib, 1, 4), Dep(1, 0, kSampLib, 2, 9000), Dep(1, 0, kSampLib, 0, 1)});
    program(kSynth, 2, {Dep(0, 0, kSampLib, 0, 0, "Brass"), Dep(1, 0, kPiano, 3, 0)});

    const Brusk::FileManager::Util::CDepWalker walker(command);
    CSuggestedFileList list;
    // One list collects both partitions: the Piano round must add to the Samp Lib entries and not
    // replace them, which the size check further down proves.
    for (const unsigned partition : {kSampLib, kPiano})
    {
        const CPartition& image = *command.GetPartitionConst(partition);
        list.BuildDeletableFiles(&command, image, {wxS("Keep me")});
        // Every candidate taken, none trimmed: the room needed is more than all of them.
        EXPECT_TRUE(list.Populate(image, {}, 1 << 20)) << partition;
    }
    std::map<SFileSpec, std::vector<Brusk::FileManager::Util::SReference>> suggested;
    // emplace refuses an address it already has, so a sound that is suggested twice fails here.
    for (const auto& entry : list)
        EXPECT_TRUE(suggested.emplace(entry.file->GetSpec(), entry.references).second) << entry.file->GetName();
    size_t candidates = 0;
    for (const SSound& sound : sounds)
    {
        const SFileSpec spec(sound.partition, sound.bank, sound.location);
        if (wxString(sound.name) == wxS("Keep me"))
        {
            EXPECT_EQ(suggested.count(spec), 0u);
            continue;
        }
        ++candidates;
        SFileSpecList referrers;
        EXPECT_EQ(walker.GetReferences(spec, referrers), 0);
        std::vector<Brusk::FileManager::Util::SReference> expected;
        for (const SFileSpec& user : referrers)
        {
            CInstrFile* file = nullptr;
            command.GetPartitionConst(user.partition)->GetFile(user, &file);
            ASSERT_NE(file, nullptr);
            expected.push_back({file->GetName(), user});
        }
        // Must come before the lookup, because operator[] would add an empty entry for an absent
        // address and hide the gap.
        ASSERT_EQ(suggested.count(spec), 1u) << sound.name;
        // Vectors compare element by element, so the users must also come in the order of the
        // walk.
        EXPECT_EQ(suggested[spec], expected) << sound.name;
    }
    // Ten sounds less the kept one make nine.
    EXPECT_EQ(list.size(), candidates);
    // The walk itself is read as intended: the first Strings is named by
    // address, by its name and through the other Strings' address.
    SFileSpecList strings;
    walker.GetReferences(SFileSpec(kSampLib, 0, 0), strings);
    EXPECT_EQ(strings, (SFileSpecList{SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 2), SFileSpec(kProgram, 0, 7)}));
}

TEST(CapitalizeEntities, Words)
{
    // In these cases a slash starts a new word only where the text has no space: "piano/sample"
    // gets two capitals, but the end of "word word/word" stays small. PIANO shows that the letters
    // after the first are lowered.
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
