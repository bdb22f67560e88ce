/*
 * Drives the program conversion with a fake file manager and a fake owner, and checks requests,
 * status texts and end states. Convert asks for synchronisation; the OnReady after it locks the
 * queue, sends one request per partition that has old programs, and then releases or aborts the
 * queue. Tests that go further report finished programs through Complete, and another OnReady
 * closes the run. The fixture sets a version limit of 300 for Samp Lib and Program, so version 299
 * is converted and 300 is not.
 */
#include "External/Brusk/FileManager/Feature/ProgramConvert.h"

#include "External/Brusk/FileManager/Feature/tests/KaldoImages.h"
#include "External/Brusk/Product/Partition.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <gtest/gtest.h>

namespace FeatureTests::ProgramConvert
{
using namespace RulesTests;
using Brusk::FileManager::Feature::CFeatureBase;
using Brusk::FileManager::Feature::CProgramConvert;

constexpr unsigned kPiano = 0, kSampLib = 1, kProgram = 2;

// Records what the feature asks of the file manager as lines of a log.
class CCommand : public CFakeCommand
{
public:
    std::vector<std::string> log;
    // The answers to synchronisation, lock and convert requests. A test changes them before it
    // calls Convert, to force a refusal at one step.
    EResult sync = kResult_Success;
    bool lock = true;
    EResult convert = kResult_Success;

    EResult GetPartitionStatesAndFileListsAsync() override { return sync; }
    // Writes one line per request with each file as partition:location, so programs 0 and 1 of
    // partition 2 give "convert 2:0 2:1". The bank is left out, since Add puts its programs in
    // bank 0. A refused request is logged too.
    EResult ConvertAsync(SFileSpecList const& files) override
    {
        std::string line = "convert";
        for (const SFileSpec& f : files)
            line += " " + std::to_string(f.partition) + ":" + std::to_string(f.location);
        log.push_back(line);
        return convert;
    }
    bool Queue_Lock() override { return Step("lock", lock); }
    bool Queue_UnLock() override { return Step("unlock", true); }
    bool Queue_Abort() override { return Step("abort", true); }
    wxString GetDetailedErrorString() const override { return wxS("The instrument said no."); }

private:
    bool Step(const char* what, bool answer)
    {
        log.push_back(what);
        return answer;
    }
};

// Keeps what the feature tells its owner, for comparison after each step. Assigning a fresh
// COwner() clears the record in place, so the object that was handed to a feature stays the same
// one.
class COwner : public Brusk::FileManager::Feature::IFeature
{
public:
    std::vector<wxString> status;
    std::vector<std::pair<wxString, wxString>> errors;  // text, title
    std::vector<SFileSpec> focus;
    int started = 0, completed = 0, cancel = 0;
    // Stays at -1 until a progress report arrives, so a run that reports nothing cannot pass for
    // one at 0 percent.
    double lastPercent = -1;

    void Feature_OnStarted(CFeatureBase*) override { ++started; }
    void Feature_OnCompleted(CFeatureBase*) override { ++completed; }
    void Feature_SetStatusLabel(CFeatureBase*, const wxString& text) override { status.push_back(text); }
    void Feature_ShowErrorDialog(CFeatureBase*, const wxString& text, const wxString& title) override
    {
        errors.emplace_back(text, title);
    }
    int Feature_SetProgress(CFeatureBase*, const ICallback::SInfo& info) override
    {
        lastPercent = info.percent;
        return cancel;
    }
    void Feature_CancelEnable(CFeatureBase*, bool) override {}
    void Feature_SetFocus(CFeatureBase*, const std::vector<SFileSpec>& files) override { focus = files; }
};

struct SProgram
{
    unsigned version;
    bool missingSound;  // refers by location to an empty piano location
    PFT::EFileStatus status;
};

class ProgramConvertTest : public ::testing::Test
{
protected:
    // Connecting comes first, because it selects the product whose partition descriptions are
    // changed here. The old limits are saved in the order Samp Lib, Program, and TearDown relies
    // on that order.
    void SetUp() override
    {
        ConnectKaldo5(m_command);
        for (unsigned p : {kSampLib, kProgram})
            m_saved.push_back(Described(p).m_convertBelowVersion);
        Described(kSampLib).m_convertBelowVersion = 300;
        Described(kProgram).m_convertBelowVersion = 300;
        // Records the text of a dialog and answers it with m_answer, so no test waits for a user.
        // The cast holds only as long as the feature opens message dialogs and no other kind.
        CFeatureBase::S_SetModalHookForTests([this](CFeatureBase&, wxDialog& dialog) {
            m_questions.push_back(static_cast<wxMessageDialog&>(dialog).GetMessage());
            return m_answer;
        });
    }
    // The hook captures this fixture, and the product descriptions outlive it, so both must be put
    // back before the next test.
    void TearDown() override
    {
        CFeatureBase::S_SetModalHookForTests({});
        Described(kSampLib).m_convertBelowVersion = m_saved[0];
        Described(kProgram).m_convertBelowVersion = m_saved[1];
    }

    // The product hands out its descriptions as const. The tests write to them all the same, to
    // work with limits of their own; such a change lasts until it is undone.
    static Brusk::Product::SPartition& Described(unsigned partition)
    {
        return const_cast<Brusk::Product::SPartition&>(*Brusk::Product::Get()->GetPartition(partition));
    }

    // The file count serves as the next location, so programs sit at 0, 1, 2 of bank 0 in list
    // order, and a second call for the same partition goes on behind them.
    void Add(unsigned partition, const std::vector<SProgram>& programs)
    {
        CPartition& image = *m_command.GetPartition(partition);
        for (const SProgram& p : programs)
        {
            const unsigned location = image.GetFileCnt();
            CInstrFile file(SFileSpec(partition, 0, location), wxString::Format(wxS("P%u"), location), 0xFFFFFFFF,
                            100, Brusk::FileSystem::CFileType::s_kTSMP, wxDateTime(1, wxDateTime::Jan, 2020),
                            p.version, 0, 0, p.status);
            if (p.missingSound)
            {
                SDepSpec dep;
                dep.refKind = 1;
                dep.status = 0;
                dep.partition = kPiano;
                dep.bank = 0;
                dep.location = 5;
                file.SetDeps({dep});
            }
            file.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
            image.AddFile(file);
        }
    }

    // Both phases up to the queue being released.
    void Start(const std::vector<uint32_t>& partitions)
    {
        ASSERT_EQ(m_feature.Convert(partitions), 0);
        // Synchronisation counts as finished with this call, which starts the second phase: lock,
        // requests, a warning if needed, release.
        m_feature.OnReady();
    }

    // Plays the file manager's report that one convert command has ended. The feature is a
    // parameter because some tests create their own instead of using m_feature.
    static void Complete(CProgramConvert& feature, unsigned partition, unsigned location,
                         ICallback::EResult result = ICallback::kResult_Success)
    {
        ICallback::SCmdInfo info;
        info.command = ICallback::kCommand_Convert;
        info.result = result;
        info.spec = SFileSpec(partition, 0, location);
        feature.OnCommandCompleted(info);
    }

    CCommand m_command;
    COwner m_owner;
    CProgramConvert m_feature{m_command, m_owner};
    std::vector<wxString> m_questions;
    int m_answer = wxID_YES;
    std::vector<unsigned> m_saved;
};

constexpr PFT::EFileStatus kOK = PFT::eFileStatusOK;

TEST_F(ProgramConvertTest, ConvertsOldProgramsOfTwoPartitions)
{
    // Only the first program qualifies here: 300 is not below the limit, and the one with 299 has
    // a status other than OK. In Program both qualify, version 0 included.
    Add(kSampLib, {{100, false, kOK}, {300, false, kOK}, {299, false, PFT::EFileStatus(1)}});
    Add(kProgram, {{0, false, kOK}, {299, false, kOK}});
    ASSERT_EQ(m_feature.Convert({kSampLib, kProgram}), 0);
    EXPECT_EQ(m_owner.started, 1);
    EXPECT_EQ(m_owner.status.back(), wxS("Synchronizing..."));
    m_feature.OnReady();
    EXPECT_EQ(m_command.log, (std::vector<std::string>{"lock", "convert 1:0", "convert 2:0 2:1", "unlock"}));
    EXPECT_TRUE(m_questions.empty());
    EXPECT_EQ(m_feature.GetState(), CProgramConvert::kPhase_Converting);

    m_feature.OnCommandStarted(kSampLib, ICallback::kCommand_Convert, wxString());
    EXPECT_EQ(m_owner.status.back(), wxS("Converting..."));
    m_owner.cancel = 1;
    // The owner's wish to cancel goes back to the caller as true. It does not end the run by
    // itself, as the completions below still count.
    EXPECT_TRUE(m_feature.OnCommandProgress(kSampLib, ICallback::kCommand_Convert, ICallback::SInfo{}));
    Complete(m_feature, kSampLib, 0);
    Complete(m_feature, kProgram, 0);
    EXPECT_EQ(m_feature.GetState(), CProgramConvert::kPhase_Converting);
    // Three files were requested, so the run is over with the third report and not before. It
    // takes one more OnReady to get from Completed to Idle.
    Complete(m_feature, kProgram, 1);
    EXPECT_EQ(m_feature.GetState(), CProgramConvert::kPhase_Completed);
    m_feature.OnReady();
    EXPECT_EQ(m_owner.status.back(), wxS("Conversion completed sucessfully."));
    EXPECT_EQ(m_owner.focus, (std::vector<SFileSpec>{{kSampLib, 0, 0}, {kProgram, 0, 0}, {kProgram, 0, 1}}));
    EXPECT_EQ(m_owner.lastPercent, 100.0);
    EXPECT_EQ(m_owner.completed, 1);
    EXPECT_EQ(m_feature.GetState(), CProgramConvert::kPhase_Idle);
    EXPECT_TRUE(m_owner.errors.empty());
}

TEST_F(ProgramConvertTest, OnlyAFewConvertedProgramsAreFocused)
{
    // Completions change nothing in the image, so both passes find the same 20 programs. Nineteen
    // converted ones get the focus even though that run ends as cancelled; with twenty the focus
    // stays empty.
    Add(kProgram, std::vector<SProgram>(20, SProgram{1, false, kOK}));
    for (const unsigned count : {19u, 20u})
    {
        SCOPED_TRACE(count);
        COwner owner;
        CProgramConvert feature(m_command, owner);
        ASSERT_EQ(feature.Convert({kProgram}), 0);
        feature.OnReady();
        for (unsigned i = 0; i < count; ++i)
            Complete(feature, kProgram, i);
        // The twentieth file needs a report as well, or the run would stay in its converting
        // phase.
        if (count < 20)  // the last one cancelled
            Complete(feature, kProgram, count, ICallback::kResult_Cancelled);
        feature.OnReady();
        EXPECT_EQ(owner.status.back(), count == 20 ? wxS("Conversion completed sucessfully.") : wxS("Conversion cancelled."));
        EXPECT_EQ(owner.focus.size(), count == 19 ? 19u : 0u);
    }
}

TEST_F(ProgramConvertTest, WhatQualifies)
{
    // No version is below a limit of 0, so nothing in Samp Lib qualifies. In Program one file has
    // a status other than OK and the other two are at or above 300.
    Described(kSampLib).m_convertBelowVersion = 0;
    Add(kSampLib, {{1, false, kOK}});
    Add(kProgram, {{1, false, PFT::EFileStatus(2)}, {300, false, kOK}, {301, false, kOK}});
    Start({kSampLib, kProgram});
    // Nothing to convert: the queue is released and the feature ends at once.
    EXPECT_EQ(m_command.log, (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_EQ(m_owner.status.back(), wxS("Conversion completed sucessfully."));
    EXPECT_EQ(m_owner.completed, 1);
    EXPECT_EQ(m_feature.GetState(), CProgramConvert::kPhase_Idle);
}

TEST_F(ProgramConvertTest, OneWarningForProgramsThatMissTheirSounds)
{
    // Two programs miss a sound, one in each partition, and the third misses none. The text must
    // therefore say 2, and one question must cover both partitions.
    Add(kSampLib, {{1, true, kOK}});
    Add(kProgram, {{1, true, kOK}, {1, false, kOK}});
    struct SCase
    {
        const char* name;
        int answer;
        std::vector<std::string> log;
        wxString status;
        int completed;
    };
    // The requests are in the log for either answer, so "no" has to abort what already waits
    // behind the lock. After "yes" the last status is still the synchronising one, because the
    // converting text comes with OnCommandStarted.
    const std::vector<SCase> cases = {
        {"no leaves nothing queued", wxID_NO, {"lock", "convert 1:0", "convert 2:0 2:1", "abort"},
         wxS("Conversion cancelled."), 1},
        {"yes releases the queue", wxID_YES, {"lock", "convert 1:0", "convert 2:0 2:1", "unlock"},
         wxS("Synchronizing..."), 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_command.log.clear();
        m_questions.clear();
        m_owner = COwner();
        m_answer = c.answer;
        CProgramConvert feature(m_command, m_owner);
        ASSERT_EQ(feature.Convert({kSampLib, kProgram}), 0);
        feature.OnReady();
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_TRUE(m_questions[0].StartsWith(wxS("2 of the programs to be converted cannot find their used pianos / "
                                                  "samples.")))
            << m_questions[0];
        EXPECT_TRUE(m_questions[0].Contains(wxS("\"Relink\" command")));
        EXPECT_EQ(m_command.log, c.log);
        EXPECT_EQ(m_owner.status.back(), c.status);
        EXPECT_EQ(m_owner.completed, c.completed);
    }
}

TEST_F(ProgramConvertTest, Refusals)
{
    Add(kProgram, {{1, false, kOK}});
    struct SCase
    {
        const char* name;
        ICommand::EResult sync;
        bool lock;
        ICommand::EResult convert;
        int result;
        std::vector<std::string> log;
        wxString status;
        std::vector<std::pair<wxString, wxString>> errors;
    };
    const wxString title = wxS("Conversion Failed");
    // A refused synchronisation shows in the return value 4 and the status text, without a dialog
    // or a completion. The other two failures come after Convert has returned 0, so a dialog and a
    // completion report them. Without the lock there is nothing to unlock or abort; after a
    // refused request the queue is aborted and not released.
    const std::vector<SCase> cases = {
        {"synchronisation refused", ICommand::kResult_NotReady, true, ICommand::kResult_Success, 4, {},
         wxS("Unable to synchronize: ") + ICommand::S_GetCommandErrorString(ICommand::kResult_NotReady), {}},
        {"the lock is someone else's", ICommand::kResult_Success, false, ICommand::kResult_Success, 0, {"lock"},
         wxS("Unable to lock queue."), {{wxS("Unable to lock queue."), title}}},
        {"a convert request refused", ICommand::kResult_Success, true, ICommand::kResult_GenericError, 0,
         {"lock", "convert 2:0", "abort"}, wxS("Unable to convert file."), {{wxS("The instrument said no."), title}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_command.log.clear();
        m_command.sync = c.sync;
        m_command.lock = c.lock;
        m_command.convert = c.convert;
        m_owner = COwner();
        CProgramConvert feature(m_command, m_owner);
        EXPECT_EQ(feature.Convert({kProgram}), c.result);
        // Runs after a refused Convert too, where it must not start the second phase: the log
        // stays empty and the state Idle.
        feature.OnReady();
        EXPECT_EQ(m_command.log, c.log);
        EXPECT_EQ(m_owner.status.back(), c.status);
        EXPECT_EQ(m_owner.errors, c.errors);
        EXPECT_EQ(feature.GetState(), CProgramConvert::kPhase_Idle);
        EXPECT_EQ(m_owner.completed, c.result == 0 ? 1 : 0);
    }
}

TEST_F(ProgramConvertTest, BusyEmptyAndLostInstrument)
{
    Add(kProgram, {{1, false, kOK}});
    // The return value tells the refusals apart: 3 for an empty partition list, 2 while a run is
    // under way, which then goes on undisturbed.
    EXPECT_EQ(m_feature.Convert({}), 3);
    Start({kProgram});
    EXPECT_EQ(m_feature.Convert({kProgram}), 2);
    EXPECT_EQ(m_feature.GetState(), CProgramConvert::kPhase_Converting);
    // Losing the instrument ends the run at once, with a completion still outstanding. The OnReady
    // that follows must not report the end a second time.
    m_feature.OnState(kProgram, ICallback::kState_Disconnected, wxS("Instrument disconnected."));
    EXPECT_EQ(m_feature.GetState(), CProgramConvert::kPhase_Idle);
    EXPECT_EQ(m_owner.errors,
              (std::vector<std::pair<wxString, wxString>>{{wxS("Instrument disconnected."), wxS("Conversion Failed")}}));
    EXPECT_EQ(m_owner.completed, 1);
    m_feature.OnReady();
    EXPECT_EQ(m_owner.completed, 1);
}
}  // namespace FeatureTests::ProgramConvert
