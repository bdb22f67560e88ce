// Substitute, Relink and the relink of one dependency driven through the real
// connection against a simulated instrument whose programs depend on sounds by
// name and by address; the dialogs and questions are answered through the
// feature base's modal seam.
#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/FileManager/ReplaceDialog/ReplaceDialog.h"
#include "External/Brusk/FileManager/View/FileListSimple.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "External/Brusk/ProtocolManager/Feature/tests/ReplaceDialogs.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/Plug/DependencyPersona.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>

using namespace Brusk::ProtocolManager;
using namespace Brusk::FileManager::Feature;
using Brusk::FileManager::CLocalFile;
using Brusk::FileManager::CLocalFilePtr;
using Pellix::Protocol::FileTransfer::SFileSpec;
using UsbTestSupport::RunUntil;
namespace SimFT = Pellix::Protocol::FileTransfer;

namespace FeatureEndToEndTests
{
constexpr unsigned kProgram = 0, kPiano = 1, kSampLib = 2;
const std::string kSample0 = "Sample 00000 1.0", kSample1 = "Sample 00001 1.1", kGrand0 = "Grand 00000 1.0";

class ReplaceEndToEnd : public CConnectedTest, public IReplaceDialogMaker
{
protected:
    void SetUp() override
    {
        CConnectedTest::SetUp();
        SetReplaceDialogMaker(this);
        CFeatureBase::S_SetModalHookForTests([this](CFeatureBase&, wxDialog& dialog) {
            if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog))
            {
                questions.push_back(box->GetMessage().ToStdString());
                return answers.empty() ? int(wxID_CANCEL) : Next(answers);
            }
            dialogs.push_back(dialog.GetTitle().ToStdString());
            if (onDialog)
                onDialog();
            return dialogAnswer;
        });
    }
    void TearDown() override
    {
        CConnectedTest::TearDown();
        SetReplaceDialogMaker(nullptr);
    }
    // A fresh connection and window for the next row of a table.
    void Restart()
    {
        TearDown();
        SetUp();
        window = CWindow();
    }
    static int Next(std::vector<int>& queue)
    {
        const int answer = queue.front();
        queue.erase(queue.begin());
        return answer;
    }

    IDlgReplace* NewDlgReplace(Brusk::FileManager::ICommandEx&, unsigned partition, IDlgReplace::EMode mode,
                               const wxString& name, const wxString& entity) override
    {
        dialogs.push_back("sound " + std::to_string(partition) + " " + std::to_string(mode) + " " +
                          name.ToStdString() + "|" + entity.ToStdString());
        return new CFakeDlgReplace(choice, dialogs);
    }
    IDlgDepSelect* NewDlgDepSelect(Brusk::FileManager::ICommandEx&, const SFileSpec& program) override
    {
        dialogs.push_back("deps " + std::to_string(program.location));
        return new CFakeDlgDepSelect(depIndex);
    }

    using DepLists = std::vector<std::vector<SimFT::SDepSpec>>;
    // Programs 0, 1 and 2 get the dependency lists given, read by the connection.
    void Connect(const SimInstrument::SInstrumentPersona& persona, const DepLists& deps,
                 const std::function<void(SimInstrument::CSimFileTransfer&)>& prepare = {})
    {
        Plug(persona, eFeature_Replace | eFeature_Export, [&](SimInstrument::CSimFileTransfer& sim) {
            {
                std::lock_guard<std::mutex> lock(sim.Lock());
                auto& programs = sim.Partition(kProgram).banks[0].files;
                for (size_t i = 0; i < deps.size(); ++i)
                    programs[unsigned(i)].deps = deps[i];
            }
            if (prepare)
                prepare(sim);
        });
        ASSERT_EQ(manager->GetDependencyAsync({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1),
                                               SFileSpec(kProgram, 0, 2)}),
                  0u);
        ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; }));
        feature = dynamic_cast<CReplace*>(manager->GetFeatureHandler().Get(eFeature_Replace));
        ASSERT_NE(feature, nullptr);
        fs().ClearLog();
        window.statuses.clear();
    }
    // A Kaldo 4 whose programs 0 and 1 use sample 0 by name and program 2 by
    // address; its samples compare by date when asked.
    void ConnectKaldo(bool byDate = false, const std::function<void(SimInstrument::CSimFileTransfer&)>& prepare = {})
    {
        using namespace SimInstrument;
        SInstrumentPersona persona = MakeKaldo4Persona(3);
        persona.files.partitions[kSampLib].compareByDate = byDate;
        Connect(persona,
                {{DepByName(kSampLib, kSample0)}, {DepByName(kSampLib, kSample0)}, {DepByAddress(kSampLib, 0, 0)}},
                prepare);
    }
    // A Vorta 4 with five slots per program: program 0 uses piano 0 and
    // sample 0 by name, has an unused slot, misses a sample and names one that
    // is not there; program 1 uses piano 0 by name and sample 1 by address;
    // program 2 has one slot.
    void ConnectVorta()
    {
        using namespace SimInstrument;
        Connect(MakeVorta4Persona(3), {{DepByName(kPiano, kGrand0), DepByName(kSampLib, kSample0), DepNone(),
                                        DepByName(kSampLib, "Gone 1.0", 1), DepByName(kSampLib, "Absent 1.0")},
                                       {DepByName(kPiano, kGrand0), DepByAddress(kSampLib, 0, 1)},
                                       {DepByName(kPiano, kGrand0)}});
    }
    SimInstrument::CSimFileTransfer& fs() { return *instrument->FileSystem(); }
    std::vector<SimFT::EMsgID> Sent(SimFT::EMsgID id)
    {
        std::vector<SimFT::EMsgID> out;
        for (SimFT::EMsgID logged : fs().GetLogIds())
            if (logged == id)
                out.push_back(logged);
        return out;
    }
    size_t Count(SimFT::EMsgID id) { return Sent(id).size(); }
    std::vector<SimFT::SDepSpec> Deps(unsigned program) { return fs().FindFile(kProgram, 0, program)->deps; }
    static std::string Name(const SimFT::SDepSpec& dep) { return dep.name; }
    // A sample file on the computer whose header names the bank.
    CLocalFilePtr Local(const std::string& name, unsigned version, unsigned bank = 0, uint8_t fill = 7)
    {
        return WriteSample(m_dir.GetDir(), name, version, bank, fill);
    }
    bool Done(const std::string& status)
    {
        return RunUntil([&] { return window.HasStatus(status) && feature->GetState() == 0; });
    }

    // What the instrument's own hand does to sample 0 while the user is asked about it.
    enum class EChange
    {
        kPanelSave,  // another sound saved on the panel in its place
        kRenamed,    // the same sound under another name
        kDeleted,
    };
    void ChangeOnInstrument(EChange change)
    {
        const SFileSpec at(kSampLib, 0, 0);
        std::string now;
        switch (change)
        {
        case EChange::kPanelSave:
            now = "Panel Saved";
            fs().PanelPutFile(kSampLib, 0, 0, now, SimInstrument::FtBytes(300, 3));
            break;
        case EChange::kRenamed:
            now = "Renamed 1.0";
            {
                std::lock_guard<std::mutex> lock(fs().Lock());
                fs().Partition(kSampLib).banks[0].files.at(0).name = now;
            }
            fs().NotifyFile(kSampLib, 0, 0);
            break;
        case EChange::kDeleted: ASSERT_TRUE(fs().PanelDeleteFile(kSampLib, 0, 0)); break;
        }
        ASSERT_TRUE(RunUntil([&] {
            wxString name;
            const bool found = feature->GetName(at, &name);
            return manager->IsIdle() && (now.empty() ? !found : found && name == now);
        }));
    }

    // The instrument's own hand puts a file at the place, and the connection has read it.
    void PanelSave(const SFileSpec& at, const std::string& name, uint8_t fill)
    {
        {
            std::lock_guard<std::mutex> lock(fs().Lock());
            auto& files = fs().Partition(at.partition).banks[at.bank].files;
            SimInstrument::SSimFile file = files.count(at.location) ? files.at(at.location) : SimInstrument::SSimFile();
            file.name = name;
            file.data = SimInstrument::FtBytes(file.data.size() + 17, fill);
            file.size = uint32_t(file.data.size());
            file.crc ^= 0x5A5A;
            file.date += 7;
            files[at.location] = file;
        }
        fs().NotifyFile(at.partition, at.bank, at.location);
        ASSERT_TRUE(RunUntil([&] {
            wxString now;
            return manager->IsIdle() && feature->GetName(at, &now) && now == name;
        }));
    }

    // A delete of program 2 that the instrument refuses, whose clean-up waits
    // on a held partition query until fs().ReleaseHeld().
    void HoldACleanUp()
    {
        fs().AddFault(SimFT::eReqFileDelete, SimInstrument::SFaultRule{});
        fs().AddFault(SimFT::eQryPartState, {SimInstrument::EFault::eHeld, SimFT::eSuccess});
        ASSERT_EQ(manager->DeleteAsync({SFileSpec(kProgram, 0, 2)}), 0u);
        ASSERT_TRUE(RunUntil([&] { return fs().HeldCnt() > 0; }));
        ASSERT_TRUE(manager->GetFileManager()->Queue_IsErrorCleanup());
    }
    // The status of an operation left undone because the file chosen for it
    // has left its place.
    static std::string NotCarriedOut(const std::string& op, const std::string& name)
    {
        return op + " not carried out: \"" + name + "\" is no longer at the place chosen on the instrument.";
    }

    CReplace* feature = nullptr;

    SReplacement choice;
    int depIndex = 0;
    int dialogAnswer = wxID_OK;
    std::function<void()> onDialog;
    std::vector<int> answers;
    std::vector<std::string> questions, dialogs;
};

TEST_F(ReplaceEndToEnd, SubstituteByAFileDeletesDownloadsIntoThePlaceAndRelinksEveryUser)
{
    ConnectKaldo();
    EXPECT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 0), Local("Fresh 2.0", 200)), 0);
    ASSERT_TRUE(Done("Substitute completed successfully.")) << ::testing::PrintToString(window.statuses);

    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(Count(SimFT::eReqFileDelete), 1u);
    EXPECT_EQ(Count(SimFT::eReqFileCreate), 1u);
    EXPECT_EQ(Count(SimFT::eReqFileSetDependency), 3u) << "one update per user, the one by address too";
    const SimInstrument::SSimFile* placed = fs().FindFile(kSampLib, 0, 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->name, "Fresh 2.0");
    for (unsigned program : {0u, 1u})
    {
        EXPECT_EQ(Name(Deps(program)[0]), "Fresh 2.0") << program;
        EXPECT_EQ(Deps(program)[0].partition, kSampLib) << program;
    }
    EXPECT_EQ(Deps(2)[0].refKind, SimFT::SDepSpec::eRefByAddress) << "sent unchanged";
    EXPECT_EQ(Deps(2)[0].location, 0u);
    EXPECT_EQ(window.focus, (std::vector<SFileSpec>{SFileSpec(kSampLib, 0, 0)}));
}

// A sound whose details the instrument refused, read again and refused
// again, shows no name: the programs that link to it by its name cannot be
// found. Substituted, it would be deleted and only the link by place moved to
// the new sound, leaving the links by name pointing at nothing, and the
// Substitute said to be completed. It is refused with the reason in a box, and
// nothing changes on the instrument.
TEST_F(ReplaceEndToEnd, ASoundWhoseDetailsWereRefusedIsNotSubstituted)
{
    // One sample only, so that it is the only file whose details are refused.
    ConnectKaldo(false, [](SimInstrument::CSimFileTransfer& sim) {
        auto& files = sim.Partition(kSampLib).banks[0].files;
        files.erase(1);
        files.erase(2);
    });
    ASSERT_TRUE(RunUntil([&] { return manager->IsIdle(); }));
    SimInstrument::SFaultRule unread;
    unread.times = 2;  // the listing, and the one reading again that the engine asks for
    fs().AddFault(SimFT::eQryFileInfo, unread);
    ASSERT_EQ(manager->GetPartitionStateAndFileListAsync(kSampLib), 0);
    ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }));
    wxString shown;
    ASSERT_TRUE(feature->GetName(SFileSpec(kSampLib, 0, 0), &shown));
    ASSERT_EQ(shown, "(Unknown name)");
    fs().ClearLog();
    feature->Replace(SFileSpec(kSampLib, 0, 0), Local("Fresh 2.0", 200));
    ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && feature->GetState() == 0; }));
    EXPECT_FALSE(window.HasStatus("Substitute completed successfully.")) << ::testing::PrintToString(window.statuses);
    EXPECT_EQ(window.Count("dialog Substitute Failed"), 1) << ::testing::PrintToString(window.log);
    EXPECT_TRUE(std::any_of(window.errors.begin(), window.errors.end(), [](const std::string& e) {
        return e.find("did not give the details of the file at 1:1 of the Samp Lib partition") != std::string::npos;
    })) << ::testing::PrintToString(window.errors);
    EXPECT_EQ(Count(SimFT::eReqFileDelete), 0u);
    EXPECT_EQ(Count(SimFT::eReqFileCreate), 0u);
    EXPECT_EQ(Count(SimFT::eReqFileSetDependency), 0u);
    for (unsigned program : {0u, 1u})
        EXPECT_EQ(Name(Deps(program)[0]), kSample0) << program;
    const SimInstrument::SSimFile* kept = fs().FindFile(kSampLib, 0, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->name, kSample0);
}

// A same-named copy on the instrument: older or newer asks whether to replace
// it, the same content only offers a relink to it.
TEST_F(ReplaceEndToEnd, CopyOnTheInstrumentIsAskedAbout)
{
    const wxDateTime older(1, wxDateTime::Jan, 2010), newer(1, wxDateTime::Jan, 2030);
    struct
    {
        const char* name;
        bool byDate;
        wxDateTime modified;
        int answer;
        const char* asked;  // a part of the question
        size_t deletes, creates, relinks;
        std::string relinkedTo;
    } const cases[] = {
        {"older, Yes: the copy and the old sound go, the file comes", true, older, wxID_YES, "is older than", 2, 1, 3,
         "Sample 00001 1.1"},
        {"newer, No: relinked to the copy", true, newer, wxID_NO, "is newer than", 0, 0, 3, "Sample 00001 1.1"},
        {"newer, Cancel: nothing", true, newer, wxID_CANCEL, "is newer than", 0, 0, 0, kSample0},
        {"same content, Yes: only relinked", false, newer, wxID_YES, "will not be downloaded. It is currently used by 0 programs", 0, 0, 3,
         "Sample 00001 1.1"},
        {"same content, No: nothing", false, newer, wxID_NO, "nothing will be deleted", 0, 0, 0, kSample0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        questions.clear();
        answers = {c.answer};
        ConnectKaldo(c.byDate, [](SimInstrument::CSimFileTransfer& sim) {
            std::lock_guard<std::mutex> lock(sim.Lock());
            sim.Partition(kSampLib).banks[0].files[1].date = uint32_t(wxDateTime(1, wxDateTime::Jan, 2020).GetTicks());
        });
        CLocalFilePtr file = Local("Sample 00001 1.1", 200);
        ASSERT_TRUE(wxFileName(file->GetFullPath()).SetTimes(&c.modified, &c.modified, nullptr));
        const int started = feature->Replace(SFileSpec(kSampLib, 0, 0), file);
        if (c.relinks)
            ASSERT_TRUE(Done("Substitute completed successfully.")) << ::testing::PrintToString(window.statuses);
        else
            EXPECT_EQ(started, 1);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find(c.asked), std::string::npos) << questions[0];
        EXPECT_EQ(questions[0].find("sample \"Sample 00001 1.1\""), questions[0].find("sample")) << questions[0];
        EXPECT_EQ(Count(SimFT::eReqFileDelete), c.deletes);
        EXPECT_EQ(Count(SimFT::eReqFileCreate), c.creates);
        EXPECT_EQ(Count(SimFT::eReqFileSetDependency), c.relinks);
        EXPECT_EQ(Name(Deps(0)[0]), c.relinkedTo);
        EXPECT_EQ(feature->GetState(), 0);
    }
}

TEST_F(ReplaceEndToEnd, SubstituteByTheOldSoundItselfDeletesItOnce)
{
    answers = {wxID_YES};
    ConnectKaldo(true);
    EXPECT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 0), Local(kSample0, 200)), 0);
    ASSERT_TRUE(Done("Substitute completed successfully."));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(Count(SimFT::eReqFileDelete), 1u);
    EXPECT_EQ(Count(SimFT::eReqFileCreate), 1u);
}

TEST_F(ReplaceEndToEnd, FileOfAnotherBankIsPlacedByTheFileManagerInDedicatedBanks)
{
    // Program 2 holds the replaced sound by its place.
    ConnectKaldo(false, [](SimInstrument::CSimFileTransfer& sim) {
        sim.AddBank(kSampLib, "Sample 2", 1000);
        std::lock_guard<std::mutex> lock(sim.Lock());
        sim.Partition(kProgram).banks[0].files[2].deps = {SimInstrument::DepByAddress(kSampLib, 0, 1)};
    });
    manager->Hack_SetDedicatedBanks(kSampLib, true);
    EXPECT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 1), Local("Elsewhere 1.0", 200, 1)), 0);
    ASSERT_TRUE(Done("Substitute completed successfully.")) << ::testing::PrintToString(window.statuses);
    ASSERT_EQ(window.focus.size(), 1u);
    EXPECT_EQ(window.focus[0].bank, 1u) << "the bank its header names";
    EXPECT_EQ(fs().FindFile(kSampLib, 0, 1), nullptr);
    EXPECT_EQ(Deps(2)[0].refKind, SimFT::SDepSpec::eRefByAddress);
    EXPECT_EQ(Deps(2)[0].bank, window.focus[0].bank) << "the link by place follows the new sound";
    EXPECT_EQ(Deps(2)[0].location, window.focus[0].location);
}

// A piano and a sample share one name; program 0 uses both by name, program 1
// both by place with that name stored. Only the links to the replaced sound
// change, and a link by place follows the new sound to its place.
TEST_F(ReplaceEndToEnd, OnlyTheLinksToTheReplacedSoundChange)
{
    const std::string kGrand2 = "Grand 00002 1.2", kSample2 = "Sample 00002 1.2";
    struct
    {
        const char* name;
        bool relink;
        SFileSpec old;
        SFileSpec chosen;         // relink: the instrument sound chosen
        const char* file;         // substitute: the local file
        std::vector<std::string> program0, program1;
    } const cases[] = {
        {"relink of the piano", true, SFileSpec(kPiano, 0, 0), SFileSpec(kPiano, 0, 2), "",
         {"1:" + kGrand2, "2:" + kGrand0}, {"1@0:2", "2@0:0"}},
        {"relink of the sample", true, SFileSpec(kSampLib, 0, 0), SFileSpec(kSampLib, 0, 2), "",
         {"1:" + kGrand0, "2:" + kSample2}, {"1@0:0", "2@0:2"}},
        {"substitute of the sample by a copy already on the instrument", false, SFileSpec(kSampLib, 0, 0), {},
         "Sample 00001 1.1", {"1:" + kGrand0, "2:" + kSample1}, {"1@0:0", "2@0:1"}},
    };
    const auto describe = [](const std::vector<SimFT::SDepSpec>& deps) {
        std::vector<std::string> out;
        for (const SimFT::SDepSpec& dep : deps)
            out.push_back(dep.refKind == SimFT::SDepSpec::eRefByAddress
                              ? std::to_string(dep.partition) + "@" + std::to_string(dep.bank) + ":" +
                                    std::to_string(dep.location)
                              : std::to_string(dep.partition) + ":" + dep.name);
        return out;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        answers = {wxID_YES};
        SimFT::SDepSpec piano = SimInstrument::DepByAddress(kPiano, 0, 0), sample = SimInstrument::DepByAddress(kSampLib, 0, 0);
        std::snprintf(piano.name, sizeof piano.name, "%s", kGrand0.c_str());
        std::snprintf(sample.name, sizeof sample.name, "%s", kGrand0.c_str());
        Connect(SimInstrument::MakeVorta4Persona(3),
                {{SimInstrument::DepByName(kPiano, kGrand0), SimInstrument::DepByName(kSampLib, kGrand0)},
                 {piano, sample},
                 {SimInstrument::DepByName(kSampLib, kSample1)}},
                [&](SimInstrument::CSimFileTransfer& sim) {
                    std::lock_guard<std::mutex> lock(sim.Lock());
                    sim.Partition(kSampLib).banks[0].files[0].name = kGrand0;
                });
        choice.isInstrumentFile = true;
        choice.spec = c.chosen;
        const int started = c.relink ? feature->Relink(c.old) : feature->Replace(c.old, Local(c.file, 200));
        EXPECT_EQ(started, 0);
        const std::string done = std::string(c.relink ? "Relink" : "Substitute") + " completed successfully.";
        ASSERT_TRUE(Done(done)) << ::testing::PrintToString(window.statuses);
        EXPECT_EQ(describe(Deps(0)), c.program0);
        EXPECT_EQ(describe(Deps(1)), c.program1);
        EXPECT_EQ(describe(Deps(2)), (std::vector<std::string>{"2:" + kSample1}));
    }
}

// A link held by place that is relinked, as a sound's user or as the chosen
// dependency, gets the new sound's place and its name together.
TEST_F(ReplaceEndToEnd, RelinkedLinkByPlaceNamesTheNewSound)
{
    for (const bool dependency : {false, true})
    {
        SCOPED_TRACE(dependency ? "relink of the dependency" : "relink of the sound");
        Restart();
        SimFT::SDepSpec byPlace = SimInstrument::DepByAddress(kSampLib, 0, 0);
        std::snprintf(byPlace.name, sizeof byPlace.name, "%s", kSample0.c_str());
        Connect(SimInstrument::MakeKaldo4Persona(3),
                {{SimInstrument::DepByName(kSampLib, kSample0)}, {SimInstrument::DepByName(kSampLib, kSample0)}, {byPlace}});
        choice.isInstrumentFile = true;
        choice.spec = SFileSpec(kSampLib, 0, 1);
        const int started = dependency ? feature->RelinkDep({SFileSpec(kProgram, 0, 2)}, 0)
                                       : feature->Relink(SFileSpec(kSampLib, 0, 0));
        EXPECT_EQ(started, 0);
        ASSERT_TRUE(Done("Relink completed successfully.")) << ::testing::PrintToString(window.statuses);
        const SimFT::SDepSpec link = Deps(2)[0];
        EXPECT_EQ(link.refKind, SimFT::SDepSpec::eRefByAddress);
        EXPECT_EQ(std::tie(link.partition, link.bank, link.location), std::make_tuple(kSampLib, 0u, 1u));
        EXPECT_EQ(Name(link), kSample1);
    }
}

TEST_F(ReplaceEndToEnd, RelinkOfAnUnusedSoundSendsNothing)
{
    ConnectVorta();
    choice.isInstrumentFile = true;
    choice.spec = SFileSpec(kPiano, 0, 2);
    EXPECT_EQ(feature->Relink(SFileSpec(kPiano, 0, 1)), 1);
    EXPECT_TRUE(window.HasStatus("Relink: Nothing to be done."));
    EXPECT_EQ(dialogs, (std::vector<std::string>{"sound 1 1 Grand 00001 1.1|", "Substitute or Relink"}));
    EXPECT_TRUE(fs().GetLogIds().empty());
    EXPECT_EQ(feature->GetState(), 0);
}

TEST_F(ReplaceEndToEnd, RelinkPointsEveryUserAtTheChosenSound)
{
    ConnectVorta();
    choice.isInstrumentFile = true;
    choice.spec = SFileSpec(kPiano, 0, 2);
    EXPECT_EQ(feature->Relink(SFileSpec(kPiano, 0, 0)), 0);
    ASSERT_TRUE(Done("Relink completed successfully."));
    EXPECT_EQ(Count(SimFT::eReqFileSetDependency), 3u);
    EXPECT_EQ(Count(SimFT::eReqFileDelete) + Count(SimFT::eReqFileCreate), 0u);
    for (unsigned program : {0u, 1u, 2u})
        EXPECT_EQ(Name(Deps(program)[0]), "Grand 00002 1.2") << program;
    EXPECT_TRUE(window.focus.empty());
}

TEST_F(ReplaceEndToEnd, DependencyRelinkMarksAbsentSoundsAndKeepsAddresses)
{
    ConnectVorta();
    choice.isInstrumentFile = true;
    choice.spec = SFileSpec(kSampLib, 0, 2);
    EXPECT_EQ(feature->RelinkDep({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, 1), 0);
    ASSERT_TRUE(Done("Relink completed successfully.")) << ::testing::PrintToString(window.statuses);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0], "sound 2 2 " + kSample0 + "|program");
    EXPECT_EQ(Count(SimFT::eReqFileSetDependency), 2u);

    const std::vector<SimFT::SDepSpec> first = Deps(0), second = Deps(1);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(Name(first[1]), "Sample 00002 1.2");
    EXPECT_EQ(first[1].status, 0u);
    EXPECT_EQ(first[0].status, 0u) << "present";
    EXPECT_EQ(first[2].status, 3u) << "an unused slot stays unused";
    EXPECT_EQ(first[3].status, 1u);
    EXPECT_EQ(first[4].status, 1u) << "absent, so sent as missing";
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].refKind, SimFT::SDepSpec::eRefByAddress);
    EXPECT_EQ(second[1].bank, 0u);
    EXPECT_EQ(second[1].location, 2u);
}

TEST_F(ReplaceEndToEnd, DependencyRelinkWithAShortListSendsNothing)
{
    ConnectVorta();
    choice.isInstrumentFile = true;
    choice.spec = SFileSpec(kSampLib, 0, 2);
    EXPECT_EQ(feature->RelinkDep({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 2)}, 1), 1);
    EXPECT_TRUE(window.HasStatus("Unable to relink: Incorrect dep index."));
    EXPECT_TRUE(fs().GetLogIds().empty());
    EXPECT_EQ(feature->GetState(), 0);

    // A local file cannot be a dependency's new sound.
    choice.isInstrumentFile = false;
    EXPECT_EQ(feature->RelinkDep({SFileSpec(kProgram, 0, 0)}, 1), 1);
    EXPECT_TRUE(window.HasStatus("Unable to relink: Not supported."));
    EXPECT_TRUE(fs().GetLogIds().empty());
}

// A Substitute that ends after its old sound was deleted and before the new
// one is written names the deleted sound, whether cancelled or refused.
TEST_F(ReplaceEndToEnd, AnEndBetweenTheDeleteAndTheDownloadNamesTheDeletedSound)
{
    for (const bool cancel : {true, false})
    {
        SCOPED_TRACE(cancel ? "cancelled during the download" : "download refused");
        Restart();
        ConnectKaldo();
        window.cancelPressed = cancel;
        if (!cancel)
            fs().AddFault(SimFT::eReqFileCreate, {SimInstrument::EFault::eRefuse, SimFT::eInternalError, 0, 0, 0, 1});
        EXPECT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 0), Local("Big 1.0", 200)), 0);
        const std::string caption = cancel ? "dialog Substitute Not Completed" : "dialog Substitute Failed";
        ASSERT_TRUE(RunUntil([&] { return window.Count(caption) == 1; })) << ::testing::PrintToString(window.statuses);
        ASSERT_TRUE(RunUntil([&] { return manager->GetState() == CManager::eState_Idle; }));
        const std::string told = "\"" + kSample0 + "\" was deleted, but \"Big 1.0\", which was to replace it, was not "
                                 "written: the programs that use \"" + kSample0 + "\" still name it.";
        const auto names = [&](const std::string& e) {
            return e.rfind(cancel ? "Substitute not completed: " : "Substitute failed: ", 0) == 0 &&
                   e.find(told) != std::string::npos;
        };
        EXPECT_TRUE(std::any_of(window.errors.begin(), window.errors.end(), names))
            << ::testing::PrintToString(window.errors);
        EXPECT_EQ(fs().FindFile(kSampLib, 0, 0), nullptr);
        EXPECT_EQ(Count(SimFT::eReqFileSetDependency), 0u);
        EXPECT_EQ(feature->GetState(), 0);
    }
}

// Every sound a Substitute deleted whose replacement was then not written is
// named when the operation ends: the old sound, the same-named copy the user
// agreed to replace, or both, also one whose delete the instrument carried out
// without answering; one whose delete was refused is never named.
TEST_F(ReplaceEndToEnd, EverySoundDeletedWithoutItsReplacementIsNamed)
{
    const std::string copy = kSample1;
    const auto told = [](const std::string& gone, const std::string& with) {
        return "\"" + gone + "\" was deleted, but \"" + with + "\", which was to replace it, was not written";
    };
    struct
    {
        const char* name;
        bool withCopy;       // the file has a same-named, older copy on the instrument that the user replaces
        SimFT::EMsgID at;    // the request that fails
        SimInstrument::EFault fault;
        unsigned skip;
        bool unplug;         // the instrument is unplugged while the failing request waits
        bool oldGone, copyGone;
    } const cases[] = {
        {"unplugged while the download waits", false, SimFT::eReqFileCreate, SimInstrument::EFault::eSilent, 0, true,
         true, false},
        {"the copy deleted, the old sound's delete refused", true, SimFT::eReqFileDelete,
         SimInstrument::EFault::eRefuse, 1, false, false, true},
        {"the copy and the old sound deleted, the download refused", true, SimFT::eReqFileCreate,
         SimInstrument::EFault::eRefuse, 0, false, true, true},
        {"the old sound's delete refused", false, SimFT::eReqFileDelete, SimInstrument::EFault::eRefuse, 0, false,
         false, false},
        {"the old sound's delete unanswered", false, SimFT::eReqFileDelete, SimInstrument::EFault::eSilent, 0, false,
         true, false},
    };
    const wxDateTime older(1, wxDateTime::Jan, 2010);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        answers = {wxID_YES};
        ConnectKaldo(c.withCopy, [](SimInstrument::CSimFileTransfer& sim) {
            std::lock_guard<std::mutex> lock(sim.Lock());
            sim.Partition(kSampLib).banks[0].files[1].date = uint32_t(wxDateTime(1, wxDateTime::Jan, 2020).GetTicks());
        });
        const std::string with = c.withCopy ? copy : "Big 1.0";
        CLocalFilePtr file = Local(with, 200);
        if (c.withCopy)
            ASSERT_TRUE(wxFileName(file->GetFullPath()).SetTimes(&older, &older, nullptr));
        fs().AddFault(c.at, {c.fault, SimFT::eInternalError, 0, 0, c.skip, 1});
        ASSERT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 0), file), 0);
        if (c.unplug)
        {
            ASSERT_TRUE(RunUntil([&] { return Count(c.at) >= 1; }));
            instrument->Unplug();
            ASSERT_TRUE(RunUntil([&] { return window.Count("closed") == 1; }));
        }
        else
            ASSERT_TRUE(RunUntil([&] { return window.Count("dialog Substitute Failed") >= 1 &&
                                              manager->GetState() == CManager::eState_Idle; }))
                << ::testing::PrintToString(window.log);
        if (!c.unplug)
        {
            EXPECT_EQ(fs().FindFile(kSampLib, 0, 0) == nullptr, c.oldGone);
            EXPECT_EQ(fs().FindFile(kSampLib, 0, 1) == nullptr, c.copyGone);
        }
        const auto any = [&](const std::string& part) {
            return std::any_of(window.errors.begin(), window.errors.end(),
                               [&](const std::string& e) { return e.find(part) != std::string::npos; });
        };
        EXPECT_EQ(any(told(kSample0, with)), c.oldGone) << ::testing::PrintToString(window.errors);
        EXPECT_EQ(any(told(copy, with)), c.copyGone) << ::testing::PrintToString(window.errors);
        EXPECT_FALSE(window.HasStatus("Substitute completed successfully."));
    }
}

TEST_F(ReplaceEndToEnd, RefusedDependencyUpdateFailsTheSubstitute)
{
    ConnectKaldo();
    SimInstrument::SFaultRule refuse;
    fs().AddFault(SimFT::eReqFileSetDependency, refuse);
    EXPECT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 0), Local("Fresh 2.0", 200)), 0);
    ASSERT_TRUE(RunUntil([&] { return window.Count("dialog Substitute Failed") >= 1; }))
        << ::testing::PrintToString(window.statuses);
    // The connection reports its refused step as well; the two reports may come in either order.
    EXPECT_TRUE(std::any_of(window.errors.begin(), window.errors.end(),
                            [](const std::string& e) { return e.rfind("Substitute failed: ", 0) == 0; }))
        << ::testing::PrintToString(window.errors);
    ASSERT_TRUE(RunUntil([&] { return manager->GetState() == CManager::eState_Idle; }));
    EXPECT_EQ(feature->GetState(), 0);
}

// A Substitute and a Relink whose last request is refused (the end of the
// frame after the last dependency update), or whose instrument is unplugged
// in the middle, end with their own failure and never with success.
TEST_F(ReplaceEndToEnd, AFailureAfterTheLastStepOrAnUnplugIsTheOperationsFailure)
{
    struct
    {
        const char* name;
        bool relink;
        bool unplug;  // else the last end of a frame is refused
    } const cases[] = {
        {"substitute, refused end", false, false},
        {"relink, refused end", true, false},
        {"substitute, unplugged", false, true},
        {"relink, unplugged", true, true},
    };
    const auto start = [&](bool relink) {
        choice.isInstrumentFile = true;
        choice.spec = SFileSpec(kSampLib, 0, 2);
        return relink ? feature->Relink(SFileSpec(kSampLib, 0, 0))
                      : feature->Replace(SFileSpec(kSampLib, 0, 0), Local("Fresh 2.0", 200));
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string op = c.relink ? "Relink" : "Substitute";
        // A clean run counts the ends of frames the operation sends.
        Restart();
        ConnectKaldo();
        ASSERT_EQ(start(c.relink), 0);
        ASSERT_TRUE(Done(op + " completed successfully.")) << ::testing::PrintToString(window.statuses);
        const size_t ends = Count(SimFT::eReqEnd);
        ASSERT_GE(ends, 1u);

        Restart();
        ConnectKaldo();
        // Unplugged while the second dependency update waits for its answer.
        if (c.unplug)
            fs().AddFault(SimFT::eReqFileSetDependency, {SimInstrument::EFault::eSilent, SimFT::eSuccess, 0, 0, 1, 1});
        else
            fs().AddFault(SimFT::eReqEnd, {SimInstrument::EFault::eRefuse, SimFT::eInternalError, 0, 0,
                                           unsigned(ends - 1), 1});
        ASSERT_EQ(start(c.relink), 0);
        if (c.unplug)
        {
            ASSERT_TRUE(RunUntil([&] { return Count(SimFT::eReqFileSetDependency) >= 2; }));
            instrument->Unplug();
            ASSERT_TRUE(RunUntil([&] { return window.Count("closed") == 1; }));
        }
        else
            ASSERT_TRUE(RunUntil([&] { return manager->GetState() == CManager::eState_Idle &&
                                              window.Count("dialog " + op + " Failed") >= 1; }))
                << ::testing::PrintToString(window.statuses);
        EXPECT_EQ(window.Count("dialog " + op + " Failed"), 1) << ::testing::PrintToString(window.log);
        EXPECT_TRUE(std::any_of(window.statuses.begin(), window.statuses.end(),
                                [&](const std::string& s) { return s.rfind(op + " failed: ", 0) == 0; }))
            << ::testing::PrintToString(window.statuses);
        EXPECT_FALSE(window.HasStatus(op + " completed successfully."));
    }
}

TEST_F(ReplaceEndToEnd, RequestWhileBusyLeavesTheRunningOperation)
{
    ConnectKaldo();
    EXPECT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 0), Local("Fresh 2.0", 200)), 0);
    EXPECT_EQ(feature->Relink(SFileSpec(kSampLib, 0, 1)), 1);
    EXPECT_TRUE(window.HasStatus("Unable to Substitute: Instrument seems busy."));
    EXPECT_EQ(feature->RelinkDep({SFileSpec(kProgram, 0, 0)}, 0), 1);
    EXPECT_TRUE(window.HasStatus("Unable to relink: Instrument seems busy."));
    EXPECT_EQ(feature->GetOpName(), "Substitute");
    ASSERT_TRUE(Done("Substitute completed successfully."));
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(ReplaceEndToEnd, OnlySoundsAreSubstitutedAndKaldoSlotsOfferBothPartitions)
{
    ConnectKaldo();
    EXPECT_EQ(feature->Replace(SFileSpec(kProgram, 0, 0)), 1);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(window.statuses.empty());

    // One slot on this model: no dependency dialog, and the sound dialog
    // offers pianos and samples; so does the relink of a sound.
    dialogAnswer = wxID_CANCEL;
    EXPECT_EQ(feature->Relink(SFileSpec(kProgram, 0, 0)), 1);
    EXPECT_EQ(feature->Relink(SFileSpec(kSampLib, 0, 0)), 1);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"sound 2 2 " + kSample0 + "|program", "multi 1 2",
                                                  "Substitute or Relink", "sound 2 1 " + kSample0 + "|",
                                                  "multi 1 2", "Substitute or Relink"}));
    EXPECT_TRUE(fs().GetLogIds().empty());
}

TEST_F(ReplaceEndToEnd, UnplugWhileTheSoundDialogIsOpenQueuesNothing)
{
    ConnectKaldo();
    // The close reaches the connection while the dialog is shown; the feature is only
    // marked closing then, and goes once the dialog's loop has returned.
    onDialog = [&] {
        instrument->Unplug();
        EXPECT_TRUE(RunUntil([&] { return feature->IsClosing(); }));
        EXPECT_EQ(window.Count("closed"), 0);
    };
    EXPECT_EQ(feature->Replace(SFileSpec(kSampLib, 0, 0)), 1);
    EXPECT_TRUE(RunUntil([&] { return window.Count("closed") == 1; }));
    EXPECT_TRUE(RunUntil([&] { return manager->GetFeatureHandler().Get(eFeature_Replace) == nullptr; }));
    EXPECT_TRUE(window.errors.empty()) << ::testing::PrintToString(window.errors);
}

// The sound chosen for a Substitute or Relink changes on the instrument while
// the user is still asked about it (the sound dialog; the drop's offer, which
// hands over what it asked about). The chosen sound is known by its content: a
// renamed one is still acted on, another sound in its place or an empty place
// is left alone, and the status says what changed.
TEST_F(ReplaceEndToEnd, ActsOnlyOnTheSoundTheUserConfirmed)
{
    enum class ERoad
    {
        kSubstitute,
        kRelink,
        kDroppedFile,
    };
    const struct
    {
        const char* name;
        ERoad road;
        EChange change;
    } cases[] = {
        {"Substitute, another sound saved on the panel", ERoad::kSubstitute, EChange::kPanelSave},
        {"Substitute, renamed", ERoad::kSubstitute, EChange::kRenamed},
        {"Substitute, deleted", ERoad::kSubstitute, EChange::kDeleted},
        {"Relink, another sound saved on the panel", ERoad::kRelink, EChange::kPanelSave},
        {"Relink, renamed", ERoad::kRelink, EChange::kRenamed},
        {"Relink, deleted", ERoad::kRelink, EChange::kDeleted},
        {"dropped file, another sound saved on the panel", ERoad::kDroppedFile, EChange::kPanelSave},
        {"dropped file, renamed", ERoad::kDroppedFile, EChange::kRenamed},
        {"dropped file, deleted", ERoad::kDroppedFile, EChange::kDeleted},
    };
    const SFileSpec chosenPlace(kSampLib, 0, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        dialogs.clear();
        ConnectKaldo();
        onDialog = [&] { ChangeOnInstrument(c.change); };
        int started = -1;
        switch (c.road)
        {
        case ERoad::kSubstitute:
            choice.isInstrumentFile = false;
            choice.spec = SFileSpec(kSampLib, SimFT::kNone, SimFT::kNone);
            choice.file = Local("Fresh 2.0", 200);
            started = feature->Replace(chosenPlace);
            break;
        case ERoad::kRelink:
            choice.isInstrumentFile = true;
            choice.spec = SFileSpec(kSampLib, 0, 1);
            started = feature->Relink(chosenPlace);
            break;
        case ERoad::kDroppedFile:
        {
            // Taken when the offer was made; the change comes while it is open.
            const Brusk::FileManager::Util::SChosenSound asked =
                Brusk::FileManager::Util::ChooseSound(*manager, chosenPlace);
            ChangeOnInstrument(c.change);
            started = feature->Replace(chosenPlace, Local("Fresh 2.0", 200), asked);
            break;
        }
        }
        if (HasFatalFailure())
            return;
        const std::string op = c.road == ERoad::kRelink ? "Relink" : "Substitute";
        if (c.change == EChange::kRenamed)
        {
            EXPECT_EQ(started, 0);
            ASSERT_TRUE(Done(op + " completed successfully.")) << ::testing::PrintToString(window.statuses);
            const std::string now = c.road == ERoad::kRelink ? kSample1 : "Fresh 2.0";
            if (c.road != ERoad::kRelink)
                EXPECT_EQ(fs().FindFile(kSampLib, 0, 0)->name, now) << "in the renamed sound's place";
            EXPECT_EQ(Name(Deps(2)[0]), now) << "the link by place follows";
            continue;
        }
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(window.HasStatus(NotCarriedOut(op, kSample0)))
            << ::testing::PrintToString(window.statuses);
        EXPECT_EQ(Count(SimFT::eReqFileDelete) + Count(SimFT::eReqFileCreate) + Count(SimFT::eReqFileSetDependency),
                  0u);
        const SimInstrument::SSimFile* there = fs().FindFile(kSampLib, 0, 0);
        if (c.change == EChange::kPanelSave)
        {
            ASSERT_NE(there, nullptr);
            EXPECT_EQ(there->name, "Panel Saved") << "the sound saved on the panel stays";
        }
        else
            EXPECT_EQ(there, nullptr);
        for (unsigned program : {0u, 1u})
            EXPECT_EQ(Name(Deps(program)[0]), kSample0) << program;
        for (const std::string& status : window.statuses)
            EXPECT_EQ(status.find("completed successfully"), std::string::npos) << status;
        EXPECT_TRUE(window.errors.empty()) << ::testing::PrintToString(window.errors);
    }
}

TEST_F(ReplaceEndToEnd, ProgramWithSeveralSlotsAsksWhichToRelink)
{
    ConnectVorta();
    depIndex = 1;
    choice.isInstrumentFile = true;
    choice.spec = SFileSpec(kSampLib, 0, 2);
    EXPECT_EQ(feature->Relink(SFileSpec(kProgram, 0, 1)), 0);
    ASSERT_TRUE(Done("Relink completed successfully."));
    EXPECT_EQ(dialogs[0], "deps 1");
    EXPECT_EQ(Deps(1)[1].location, 2u);
    EXPECT_EQ(Name(Deps(1)[0]), kGrand0);
}

// A sound of the same content as the chosen one, under another name, is put in
// the chosen sound's place while the user is asked (the two swapped on the
// panel): the chosen sound is still on the instrument, elsewhere, so the file
// in its place is not the one chosen, and nothing is replaced.
TEST_F(ReplaceEndToEnd, ATwinSwappedIntoTheChosenPlaceIsNotTheChosenSound)
{
    ConnectKaldo();
    const SFileSpec chosenPlace(kSampLib, 0, 0);
    const SFileSpec twinPlace(kSampLib, 0, 5);
    {
        std::lock_guard<std::mutex> lock(fs().Lock());
        auto& files = fs().Partition(kSampLib).banks[0].files;
        SimInstrument::SSimFile twin = files.at(0);
        twin.name = "Twin 1.0";
        files[twinPlace.location] = twin;
    }
    fs().NotifyFile(kSampLib, 0, twinPlace.location);
    ASSERT_TRUE(RunUntil([&] {
        wxString name;
        return manager->IsIdle() && feature->GetName(twinPlace, &name) && name == "Twin 1.0";
    }));
    const Brusk::FileManager::Util::SChosenSound asked = Brusk::FileManager::Util::ChooseSound(*manager, chosenPlace);
    {
        std::lock_guard<std::mutex> lock(fs().Lock());
        auto& files = fs().Partition(kSampLib).banks[0].files;
        std::swap(files.at(0), files.at(twinPlace.location));
    }
    fs().NotifyFile(kSampLib, 0, 0);
    fs().NotifyFile(kSampLib, 0, twinPlace.location);
    ASSERT_TRUE(RunUntil([&] {
        wxString name;
        return manager->IsIdle() && feature->GetName(chosenPlace, &name) && name == "Twin 1.0" &&
               feature->GetName(twinPlace, &name) && name == kSample0;
    }));
    EXPECT_EQ(feature->Replace(chosenPlace, Local("Fresh 2.0", 200), asked), 1);
    EXPECT_TRUE(window.HasStatus(NotCarriedOut("Substitute", kSample0)))
        << ::testing::PrintToString(window.statuses);
    EXPECT_EQ(Count(SimFT::eReqFileDelete) + Count(SimFT::eReqFileCreate) + Count(SimFT::eReqFileSetDependency), 0u);
    EXPECT_EQ(fs().FindFile(kSampLib, 0, 0)->name, "Twin 1.0");
    EXPECT_EQ(fs().FindFile(kSampLib, 0, twinPlace.location)->name, kSample0);
}

// Relink takes the programs and the new sound from its dialogs, which let the
// instrument change under them: a panel save that takes the place of the
// sound chosen in the dialog, or of the program being relinked, leaves every
// program as it was, and the status says what changed. The dialog is the real
// one, its row chosen as the user does.
TEST_F(ReplaceEndToEnd, RelinkActsOnlyOnWhatItsDialogsShowed)
{
    enum class ERoad
    {
        kRelink,     // the sound dialog of a relink of sample 0
        kRelinkDep,  // the sound dialog of a relink of program 0's sample slot
    };
    const struct
    {
        const char* name;
        ERoad road;
        bool takeSound;    // a panel save takes the chosen sound's place
        bool takeProgram;  // a panel save takes program 0's place
    } cases[] = {
        {"relink, nothing changes", ERoad::kRelink, false, false},
        {"relink, the chosen sound's place is taken", ERoad::kRelink, true, false},
        {"dependency, nothing changes", ERoad::kRelinkDep, false, false},
        {"dependency, the chosen sound's place is taken", ERoad::kRelinkDep, true, false},
        {"dependency, the program's place is taken", ERoad::kRelinkDep, false, true},
    };
    const SFileSpec newSound(kSampLib, 0, 2), program(kProgram, 0, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        ConnectVorta();
        InstallReplaceDialogs();
        const std::string soundName = fs().FindFile(kSampLib, 0, 2)->name;
        const std::string programName = fs().FindFile(kProgram, 0, 0)->name;
        const std::vector<SimFT::SDepSpec> before = Deps(0);
        bool chose = false;
        CFeatureBase::S_SetModalHookForTests([&](CFeatureBase&, wxDialog& dialog) {
            auto* sounds = dynamic_cast<CDlgReplace*>(&dialog);
            if (!sounds)
                return int(wxID_CANCEL);
            Brusk::FileManager::View::CFileListSimple* list = sounds->GetList();
            for (long row = 0; row < list->GetItemCount(); ++row)
            {
                const auto* spec = reinterpret_cast<const SFileSpec*>(list->GetItemData(row));
                if (spec && *spec == newSound)
                {
                    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                    wxYield();
                    sounds->UpdateUI();
                    chose = true;
                }
            }
            if (c.takeSound)
                PanelSave(newSound, "Panel Saved", 3);
            if (c.takeProgram)
                PanelSave(program, "Panel Program", 4);
            return int(wxID_OK);
        });
        const int started = c.road == ERoad::kRelink ? manager->Relink(SFileSpec(kSampLib, 0, 0))
                                                     : manager->RelinkDep({program}, 1);
        CFeatureBase::S_SetModalHookForTests({});
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(chose);
        if (!c.takeSound && !c.takeProgram)
        {
            EXPECT_EQ(started, 0);
            ASSERT_TRUE(Done("Relink completed successfully.")) << ::testing::PrintToString(window.statuses);
            EXPECT_EQ(Name(Deps(0)[1]), soundName);
            continue;
        }
        EXPECT_EQ(started, 1);
        const std::string gone = c.takeSound ? soundName : programName;
        EXPECT_TRUE(window.HasStatus(NotCarriedOut("Relink", gone)))
            << ::testing::PrintToString(window.statuses);
        EXPECT_EQ(Count(SimFT::eReqFileSetDependency), 0u);
        for (const std::string& status : window.statuses)
            EXPECT_EQ(status.find("completed successfully"), std::string::npos) << status;
        if (!c.takeProgram)
            EXPECT_EQ(Name(Deps(0)[1]), Name(before[1]));
        EXPECT_EQ(fs().FindFile(kProgram, 0, 1)->deps[1].location, 1u) << "program 1 still links to sample 1";
    }
}

// A Substitute asked for while the connection runs other work does not fail
// on the busy file manager: it waits, with the sound the user chose, and runs
// once that work has ended, also where that work failed at one of its
// requests (the delete itself, or the instrument refusing to open or close the
// partition's frame); then nothing is left in hand that would refuse a close.
// When the chosen sound has gone meanwhile, it is not carried out and the
// status says why, as when it is asked for directly.
TEST_F(ReplaceEndToEnd, SubstituteAskedWhileOtherWorkRunsWaitsForIt)
{
    enum class EOther
    {
        kCleanUp,                  // a failed delete's clean-up, held until released
        kCleanUpAndSoundDeleted,   // the same, and the chosen sound is deleted on the panel meanwhile
        kSubstitute,               // another Substitute
        kFailingDelete,            // a delete of which the instrument refuses one request
    };
    const struct
    {
        const char* name;
        EOther other;
        SimFT::EMsgID refused;  // by the failing delete
        bool programGone;       // the delete of program 2 went through before the refusal
    } cases[] = {
        {"during a clean-up", EOther::kCleanUp, {}, false},
        {"during a clean-up, the sound deleted meanwhile", EOther::kCleanUpAndSoundDeleted, {}, false},
        {"while another Substitute runs", EOther::kSubstitute, {}, false},
        {"behind a delete, the delete refused", EOther::kFailingDelete, SimFT::eReqFileDelete, false},
        {"behind a delete, the frame's begin refused", EOther::kFailingDelete, SimFT::eReqBegin, false},
        {"behind a delete, the frame's end refused", EOther::kFailingDelete, SimFT::eReqEnd, true},
    };
    const SFileSpec chosenPlace(kSampLib, 0, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        ConnectKaldo();
        const bool heldCleanUp = c.other == EOther::kCleanUp || c.other == EOther::kCleanUpAndSoundDeleted;
        if (heldCleanUp)
            ASSERT_NO_FATAL_FAILURE(HoldACleanUp());
        else if (c.other == EOther::kSubstitute)
        {
            ASSERT_EQ(manager->Replace(SFileSpec(kSampLib, 0, 1), Local("Other 2.1", 210, 0, 9),
                                       Brusk::FileManager::Util::ChooseSound(*manager, SFileSpec(kSampLib, 0, 1))),
                      0)
                << ::testing::PrintToString(window.statuses) << ::testing::PrintToString(questions);
        }
        else
        {
            fs().AddFault(c.refused, SimInstrument::SFaultRule{});
            ASSERT_EQ(manager->DeleteAsync({SFileSpec(kProgram, 0, 2)}), 0u);
        }
        const size_t errorsBefore = window.errors.size();
        EXPECT_EQ(manager->Replace(chosenPlace, Local("Fresh 2.0", 200),
                                   Brusk::FileManager::Util::ChooseSound(*manager, chosenPlace)),
                  0);
        EXPECT_TRUE(manager->HasHeldWork());
        if (c.other == EOther::kCleanUpAndSoundDeleted)
            ASSERT_TRUE(fs().PanelDeleteFile(kSampLib, 0, 0));
        if (heldCleanUp)
            fs().ReleaseHeld();
        ASSERT_TRUE(RunUntil([&] { return !manager->HasHeldWork() && manager->IsIdle() && feature->GetState() == 0; }))
            << ::testing::PrintToString(window.statuses) << ::testing::PrintToString(window.errors);
        ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && feature->GetState() == 0; }));
        UsbTestSupport::RunFor(200);
        EXPECT_FALSE(manager->GetWorkInProgress().Any());
        for (const std::string& status : window.statuses)
            EXPECT_EQ(status.find("Unable to Substitute"), std::string::npos) << status;
        EXPECT_EQ(window.Count("dialog Substitute Failed"), 0) << ::testing::PrintToString(window.errors);
        if (c.other == EOther::kCleanUpAndSoundDeleted)
        {
            EXPECT_EQ(fs().FindFile(kSampLib, 0, 0), nullptr);
            EXPECT_EQ(Count(SimFT::eReqFileCreate), 0u);
            EXPECT_TRUE(window.HasStatus(NotCarriedOut("Substitute", kSample0)))
                << ::testing::PrintToString(window.statuses);
            for (size_t i = errorsBefore; i < window.errors.size(); ++i)
                EXPECT_EQ(window.errors[i].find("Substitute"), std::string::npos) << window.errors[i];
            continue;
        }
        for (size_t i = errorsBefore; i < window.errors.size(); ++i)
            EXPECT_EQ(window.errors[i].find("not done"), std::string::npos) << window.errors[i];
        ASSERT_NE(fs().FindFile(kSampLib, 0, 0), nullptr);
        EXPECT_EQ(fs().FindFile(kSampLib, 0, 0)->name, "Fresh 2.0") << ::testing::PrintToString(window.statuses);
        EXPECT_EQ(Name(Deps(0)[0]), "Fresh 2.0");
        if (!c.programGone)
            EXPECT_EQ(Name(Deps(2)[0]), "Fresh 2.0");
        if (c.other == EOther::kSubstitute)
            EXPECT_EQ(fs().FindFile(kSampLib, 0, 1)->name, "Other 2.1");
    }
}

// A Relink asked for while a failed command's clean-up runs is held; the instrument is unplugged before the
// clean-up ends. The held Relink is work in hand (a close is refused while it waits), the user is told that it
// was not done, no dialog of it shows, and nothing of it reaches the instrument once it is plugged in again.
TEST_F(ReplaceEndToEnd, AHeldRelinkWhoseInstrumentGoesIsToldAndNeverRuns)
{
    ConnectKaldo();
    ASSERT_NO_FATAL_FAILURE(HoldACleanUp());
    const size_t errorsBefore = window.errors.size();
    EXPECT_EQ(manager->Relink(SFileSpec(kSampLib, 0, 0)), 0);
    ASSERT_TRUE(manager->HasHeldWork());
    EXPECT_TRUE(manager->GetWorkInProgress().held);

    instrument->Unplug();
    ASSERT_TRUE(RunUntil([&] { return window.Count("closed") == 1; }));
    UsbTestSupport::RunFor(200);
    EXPECT_FALSE(manager->HasHeldWork());
    EXPECT_FALSE(manager->GetWorkInProgress().Any()) << "nothing is left to refuse a close with";
    ASSERT_GT(window.errors.size(), errorsBefore);
    EXPECT_EQ(window.errors.back(),
              "The work asked for was not done: the instrument it was asked for was disconnected while it waited.")
        << ::testing::PrintToString(window.errors);
    EXPECT_TRUE(dialogs.empty()) << ::testing::PrintToString(dialogs);
}
}  // namespace FeatureEndToEndTests
