/*
 * Checks how a dependency is named, matched to a file and traced back to the programs that hold
 * it. The fixture fills a CFakeCommand with a piano partition of two sounds and an empty program
 * partition; Dep builds single specs and AddProgram stores programs that carry them. CDepSpec then
 * answers for one spec, CDepWalker goes through files and their dependencies, and CReferenceIndex
 * must give the walker's answers from one pass. Programs have to be in their partition before an
 * index is constructed, so each test adds them first.
 */
#include "External/Brusk/FileManager/Rules/DepHelpers.h"

#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/Rules/tests/FakeInstrument.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "instrument-protocol/Common/Hash.h"

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace RulesTests::DepTests
{
using namespace Brusk::FileManager::Util;
namespace BPFT = Brusk::Protocol::FileTransfer;
using Brusk::CInstrumentList;

// Places in the fake command's image list, so they hold only while SetUp adds Piano before
// Program.
constexpr unsigned kPiano = 0;
constexpr unsigned kProgram = 1;

// Bank and location count from 0, while displayed texts count from 1. Kind 0 refers by name and
// kind 1 by address. Status 0 is resolved, 1 missing and 3 an unused slot; name and hash matter
// only to the tests that refer by name.
SDepSpec Dep(uint32_t kind, uint32_t status, uint32_t partition, uint32_t bank, uint32_t location,
             char const* name = "", uint32_t hash = 0)
{
    SDepSpec dep;
    dep.refKind = kind;
    dep.status = status;
    dep.partition = partition;
    dep.bank = bank;
    dep.location = location;
    // Copies at most one byte less than the array holds, so a longer name is cut short.
    std::strncpy(dep.name, name, sizeof(dep.name) - 1);
    dep.soundId = hash;
    return dep;
}

class DepHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseKaldo5();
        Brusk::CAppExit::S_OnAppExit();
        // Points the catalogue at the fixture's temporary folder before Sniff gives it a name.
        CInstrumentList::S_SetFileNameForTests(m_dir.GetDir() + wxS("/sniffed_names.xml"));
        // The one name the catalogue is taught, under the piano key. A missing dependency that
        // carries only a hash can be shown by name through this entry.
        CInstrumentList::S_Get().Sniff(CInstrumentList::kMapPiano, wxS("Concert Grand"));

        m_command.AddImage(wxS("Piano")).AddFile(CFakeCommand::File(kPiano, 0, 4, wxS("Concert Grand")));
        m_command.GetPartition(kPiano)->AddFile(CFakeCommand::File(kPiano, 1, 0, wxS("Bright")));
        // Only the program image is marked as supporting dependencies; SubDependencies relies on
        // the piano image lacking this.
        m_command.AddImage(wxS("Program")).GetProps().m_depsSupported = true;
        // Comes after both images are added, since it passes the whole command to the model.
        m_command.Connect();
    }
    void TearDown() override
    {
        // The temporary folder still exists at this point, because members are destroyed after
        // TearDown.
        Brusk::CAppExit::S_OnAppExit();
        CInstrumentList::S_SetFileNameForTests(wxString());
    }

    // Puts a program in bank 0 with a name made from its location. The state defaults to valid
    // because dependencies in another state are not counted as references.
    void AddProgram(unsigned location, std::vector<SDepSpec> const& deps,
                    BPFT::EDepState state = BPFT::eDepStateValid)
    {
        CInstrFile program = CFakeCommand::File(kProgram, 0, location, wxString::Format(wxS("Prog %u"), location));
        // Dependencies and state are set before AddFile, so the partition receives a finished
        // file.
        program.SetDeps(deps);
        program.SetDepState(state);
        m_command.GetPartition(kProgram)->AddFile(program);
    }

    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    CFakeCommand m_command;
};

// The status decides before the partition's content does: 0:4 holds a file, yet with status 1 it
// reads "(1:5 is empty)". A resolved address without a file gets the same kind of text, 2:2 giving
// "(3:3 is empty)". The kind is judged ahead of the status, since kind 2 with status 3 gives the
// type error and not "(No piano)".
TEST_F(DepHelpersTest, DisplayNames)
{
    const uint32_t known = Pellix::Hash::Get("Concert Grand");
    // A hash that was not sniffed in SetUp, so the lookup has to fall back to "(Unknown)".
    const uint32_t unknown = Pellix::Hash::Get("Nobody Knows");
    struct SCase
    {
        char const* name;
        SDepSpec dep;
        // Selects the part of the catalogue to search: the same known hash is found under "Piano"
        // but not under "Program".
        wxString key;
        wxString expected;
    } const cases[] = {
        {"missing location", Dep(1, 1, kPiano, 0, 4), wxS("Piano"), wxS("(1:5 is empty)")},
        {"resolved location", Dep(1, 0, kPiano, 0, 4), wxS("Piano"), wxS("Concert Grand")},
        {"resolved location without a file", Dep(1, 0, kPiano, 2, 2), wxS("Piano"), wxS("(3:3 is empty)")},
        {"unused slot", Dep(1, 3, kPiano, 0, 0), wxS("Piano"), wxS("(No piano)")},
        {"resolved name", Dep(0, 0, kPiano, 0, 0, "Stored Name"), wxS("Piano"), wxS("Stored Name")},
        {"missing name from the catalogue", Dep(0, 1, kPiano, 0, 0, "", known), wxS("Piano"),
         wxS("Concert Grand")},
        {"missing name the catalogue lacks", Dep(0, 1, kPiano, 0, 0, "", unknown), wxS("Piano"), wxS("(Unknown)")},
        {"missing name under another key", Dep(0, 1, kPiano, 0, 0, "", known), wxS("Program"), wxS("(Unknown)")},
        {"error status", Dep(1, 7, kPiano, 0, 0), wxS("Piano"), wxS("ERROR: Status 7")},
        {"unknown kind", Dep(2, 3, kPiano, 0, 0), wxS("Piano"), wxS("ERROR: Unknown dep type: 2")},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(CDepSpec(m_command, c.dep, c.key, wxS("piano")).GetName(), c.expected) << c.name;
}

TEST_F(DepHelpersTest, OnlyResolvedDependenciesExist)
{
    // A file does sit at 0:4; the missing status alone makes DoesExist answer false.
    const SDepSpec missing = Dep(1, 1, kPiano, 0, 4);
    // A non-null marker that is only compared, not dereferenced. It shows whether DoesExist wrote
    // to the pointer.
    CInstrFile* found = reinterpret_cast<CInstrFile*>(this);
    EXPECT_FALSE(CDepSpec(m_command, missing, wxS("Piano"), wxString()).DoesExist(&found));
    EXPECT_EQ(found, reinterpret_cast<CInstrFile*>(this)) << "left untouched";

    const SDepSpec byName = Dep(0, 0, kPiano, 0, 0, "Bright");
    EXPECT_TRUE(CDepSpec(m_command, byName, wxS("Piano"), wxString()).DoesExist(&found));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSpec(), SFileSpec(kPiano, 1, 0));
    // Names match by exact case. Unlike the missing status above, a search that finds nothing sets
    // the pointer to null.
    const SDepSpec wrongCase = Dep(0, 0, kPiano, 0, 0, "bright");
    EXPECT_FALSE(CDepSpec(m_command, wrongCase, wxS("Piano"), wxString()).DoesExist(&found));
    EXPECT_EQ(found, nullptr);
}

TEST_F(DepHelpersTest, SubDependencies)
{
    // An unused slot is no gap, so this program counts as complete.
    AddProgram(0, {Dep(1, 0, kPiano, 0, 4), Dep(1, 3, kPiano, 0, 0)});
    // The second dependency claims to be resolved, but 5:5 holds no file. IsSubDepsOk therefore
    // has to look for the file and not just read the status.
    AddProgram(1, {Dep(1, 0, kPiano, 0, 4), Dep(1, 0, kPiano, 5, 5)});
    const SDepSpec complete = Dep(1, 0, kProgram, 0, 0);
    const SDepSpec broken = Dep(1, 0, kProgram, 0, 1);
    const SDepSpec onPiano = Dep(1, 0, kPiano, 0, 4);
    EXPECT_TRUE(CDepSpec(m_command, complete, wxS("Program"), wxString()).HasSubDep());
    EXPECT_FALSE(CDepSpec(m_command, onPiano, wxS("Piano"), wxString()).HasSubDep());
    EXPECT_TRUE(CDepSpec(m_command, complete, wxS("Program"), wxString()).IsSubDepsOk());
    EXPECT_FALSE(CDepSpec(m_command, broken, wxS("Program"), wxString()).IsSubDepsOk());
}

TEST_F(DepHelpersTest, ReferencesAreListedOnce)
{
    const uint32_t hash = Pellix::Hash::Get("Concert Grand");
    // Program 0 names the sound twice and must be listed once.
    AddProgram(0, {Dep(1, 0, kPiano, 0, 4), Dep(1, 0, kPiano, 0, 4)});
    // Refers to the same sound, but is left out because its dependencies were not read
    // successfully.
    AddProgram(1, {Dep(1, 0, kPiano, 0, 4)}, BPFT::eDepStateFailed);
    // Has neither address match nor stored name; the hash leads through the catalogue to "Concert
    // Grand", which makes it a reference to 0:4.
    AddProgram(2, {Dep(0, 1, kPiano, 0, 0, "", hash)});
    // Counts for 1:0 only, as its entry for 0:4 is an unused slot.
    AddProgram(3, {Dep(1, 0, kPiano, 1, 0), Dep(1, 3, kPiano, 0, 4)});
    // Counts for 1:0 through the name "Bright"; its entry for 0:4 is marked missing and adds
    // nothing.
    AddProgram(4, {Dep(0, 0, kPiano, 0, 0, "Bright"), Dep(1, 1, kPiano, 0, 4)});
    // One target at a time, and every target from one pass.
    const CReferenceIndex index(m_command);
    // Both ways share one signature so that the same expectations run against each.
    const std::function<int(SFileSpec const&, SFileSpecList&)> ways[] = {
        [&](SFileSpec const& target, SFileSpecList& out) { return CDepWalker(m_command).GetReferences(target, out); },
        [&](SFileSpec const& target, SFileSpecList& out) { return index.Get(target, out); },
    };
    for (auto const& references : ways)
    {
        // The entry already in the list must survive: results are appended, and clearing is left
        // to the caller.
        SFileSpecList referrers{SFileSpec(9, 9, 9)};
        EXPECT_EQ(references(SFileSpec(kPiano, 0, 4), referrers), 0);
        EXPECT_EQ(referrers, (SFileSpecList{SFileSpec(9, 9, 9), SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 2)}));
        referrers.clear();
        EXPECT_EQ(references(SFileSpec(kPiano, 1, 0), referrers), 0);
        EXPECT_EQ(referrers, (SFileSpecList{SFileSpec(kProgram, 0, 3), SFileSpec(kProgram, 0, 4)}));
        // An address without a file gives 3, which is distinct from a file without references,
        // where the result is 0 and the list stays empty.
        EXPECT_EQ(references(SFileSpec(kPiano, 7, 7), referrers), 3);
    }
}

// Two files of one name: a file counts as named wherever a dependency names its
// name, whether by its own address, the other file's or the name; the index
// gives what the walk over the programs gives, and counts it.
TEST_F(DepHelpersTest, ReferencesFollowTheName)
{
    // Shares its name with the sound at 0:4, so the two must have the same referrers.
    m_command.GetPartition(kPiano)->AddFile(CFakeCommand::File(kPiano, 2, 0, wxS("Concert Grand")));
    AddProgram(0, {Dep(1, 0, kPiano, 0, 4)});
    // Reaches "Concert Grand" through 2:0 and "Bright" through 1:0, so it appears in the results
    // for all three sounds.
    AddProgram(1, {Dep(1, 0, kPiano, 2, 0), Dep(1, 0, kPiano, 1, 0)});
    AddProgram(2, {Dep(1, 0, kPiano, 1, 0), Dep(1, 0, kPiano, 0, 4)});
    AddProgram(3, {Dep(0, 0, kPiano, 0, 0, "Concert Grand")});
    // A missing address gives a text such as "(4:4 is empty)" and no sound's name, so this program
    // refers to nothing.
    AddProgram(4, {Dep(1, 1, kPiano, 3, 3)});
    const CReferenceIndex index(m_command);
    struct SCase
    {
        SFileSpec target;
        SFileSpecList expected;
    } const cases[] = {
        {SFileSpec(kPiano, 0, 4),
         {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1), SFileSpec(kProgram, 0, 2), SFileSpec(kProgram, 0, 3)}},
        {SFileSpec(kPiano, 2, 0),
         {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1), SFileSpec(kProgram, 0, 2), SFileSpec(kProgram, 0, 3)}},
        {SFileSpec(kPiano, 1, 0), {SFileSpec(kProgram, 0, 1), SFileSpec(kProgram, 0, 2)}},
        {SFileSpec(kProgram, 0, 4), {}},
    };
    for (SCase const& c : cases)
    {
        SFileSpecList walked, indexed;
        EXPECT_EQ(CDepWalker(m_command).GetReferences(c.target, walked), 0);
        EXPECT_EQ(walked, c.expected) << c.target.bank << ":" << c.target.location;
        EXPECT_EQ(index.Get(c.target, indexed), 0);
        EXPECT_EQ(indexed, c.expected) << c.target.bank << ":" << c.target.location;
        // Starts at a value no case expects, so a Count that fails to write its result is noticed,
        // also when the right answer is 0.
        unsigned count = 99;
        EXPECT_EQ(index.Count(c.target, count), 0);
        EXPECT_EQ(count, c.expected.size());
    }
    // On failure the count is still written, as 0.
    unsigned count = 99;
    EXPECT_EQ(index.Count(SFileSpec(kPiano, 3, 3), count), 3) << "no file there";
    EXPECT_EQ(count, 0u);
}

// Sounds that share names and programs, both at random addresses (some far
// past the rest, in banks met out of order), the programs naming sounds by
// address, by name, at empty or missing slots: for every sound the index gives
// the programs with a dependency in use whose name is the sound's, in address
// order, as a plain reading of every dependency's name gives them.
TEST_F(DepHelpersTest, ReferencesMatchAPlainReading)
{
    // The fixed seed gives repeated runs of one build the same layout, so a failure can be
    // reproduced.
    std::mt19937 random(76);
    char const* const names[] = {"Concert Grand", "Bright", "Upright", "Felt"};
    // Banks run from 0 to 2 and locations from 0 to 29; about one address in four is moved up to
    // 9000 to 9029.
    const auto address = [&](unsigned partition) {
        return SFileSpec(partition, random() % 3, random() % 30 + (random() % 4 == 0 ? 9000 : 0));
    };
    // Starts with the two sounds SetUp added, so that no random file lands on them.
    std::set<SFileSpec> taken{SFileSpec(kPiano, 0, 4), SFileSpec(kPiano, 1, 0)};
    std::vector<SFileSpec> sounds(taken.begin(), taken.end());
    // Forty tries, not forty sounds: an address already taken is skipped.
    for (int i = 0; i < 40; ++i)
        if (const SFileSpec spec = address(kPiano); taken.insert(spec).second)
        {
            m_command.GetPartition(kPiano)->AddFile(
                CFakeCommand::File(kPiano, spec.bank, spec.location, wxString(names[random() % 4])));
            sounds.push_back(spec);
        }
    for (int i = 0; i < 80; ++i)
    {
        const SFileSpec spec = address(kProgram);
        if (!taken.insert(spec).second)
            continue;
        std::vector<SDepSpec> deps;
        for (unsigned d = random() % 4; d > 0; --d)
        {
            // Two in three pick a sound that exists; the rest take a random address that may be
            // empty.
            const SFileSpec sound = random() % 3 ? sounds[random() % sounds.size()] : address(kPiano);
            switch (random() % 4)
            {
            case 0: deps.push_back(Dep(SDepSpec::eRefByName, 0, kPiano, 0, 0, names[random() % 4])); break;
            // Half of these are missing and half unused, covering both statuses that must not
            // produce a reference.
            case 1: deps.push_back(Dep(SDepSpec::eRefByAddress, random() % 2 ? 1 : 3, kPiano, sound.bank, sound.location)); break;
            default: deps.push_back(Dep(SDepSpec::eRefByAddress, 0, kPiano, sound.bank, sound.location)); break;
            }
        }
        CInstrFile program = CFakeCommand::File(kProgram, spec.bank, spec.location, wxS("P"));
        program.SetDeps(deps);
        // About one program in eight is marked failed, and both the index and the plain reading
        // must pass over it.
        program.SetDepState(random() % 8 ? BPFT::eDepStateValid : BPFT::eDepStateFailed);
        m_command.GetPartition(kProgram)->AddFile(program);
    }
    const CReferenceIndex index(m_command);
    Brusk::FileManager::CPartition const& piano = *m_command.GetPartitionConst(kPiano);
    Brusk::FileManager::CPartition const& programs = *m_command.GetPartitionConst(kProgram);
    for (auto sound = piano.Begin(); sound != piano.End(); ++sound)
    {
        SFileSpecList expected, indexed;
        for (auto program = programs.Begin(); program != programs.End(); ++program)
        {
            if (program->second->GetDepState() != BPFT::eDepStateValid)
                continue;
            // Missing addresses need no test of their own: their name becomes an "is empty" text,
            // which equals none of the sound names.
            for (SDepSpec const& dep : program->second->GetDeps())
                if (dep.status != CDepSpec::kStatus_NotInUse &&
                    CDepSpec(m_command, dep, wxS("Piano"), wxString()).GetName() == sound->second->GetName())
                {
                    expected.push_back(program->first);
                    // One match is enough; going on would list a program once per matching
                    // dependency.
                    break;
                }
        }
        const SFileSpec& spec = sound->first;
        EXPECT_EQ(index.Get(spec, indexed), 0);
        EXPECT_EQ(indexed, expected) << spec.bank << ":" << spec.location;
        unsigned count = 99;
        EXPECT_EQ(index.Count(spec, count), 0);
        EXPECT_EQ(count, expected.size());
    }
}

TEST_F(DepHelpersTest, PresentAndMissing)
{
    CInstrFile program = CFakeCommand::File(kProgram, 0, 0, wxS("P"));
    // In order: an unused slot in a partition that does not exist, a present file, a missing one,
    // a partition number just past the end, and another present file.
    program.SetDeps({Dep(1, 3, 5, 0, 0), Dep(1, 0, kPiano, 0, 4), Dep(1, 1, kPiano, 3, 3), Dep(1, 0, 2, 0, 0),
                     Dep(1, 0, kPiano, 1, 0)});
    std::vector<SDepSpec> present, missing;
    CDepWalker walker(m_command);
    // The state has not been set yet, so the walk stops with 1 and leaves both lists empty.
    EXPECT_EQ(walker.DoesDepsExist(program, present, missing), 1) << "never read";
    EXPECT_TRUE(present.empty() && missing.empty());

    program.SetDepState(BPFT::eDepStateValid);
    // With two images the valid numbers are 0 and 1, so 2 is the smallest bad one. The unused
    // slot's partition 5 raises no error by itself.
    EXPECT_EQ(walker.DoesDepsExist(program, present, missing), 3) << "partition 2 equals the count";
    // The two are 0:4 and 1:0, which means that the entry after the bad partition is still
    // handled; 3:3 is the one missing.
    EXPECT_EQ(present.size(), 2u);
    EXPECT_EQ(missing.size(), 1u);
}
}  // namespace RulesTests::DepTests
