// Features driven through the real connection and feature handler against a
// simulated instrument: what a feature hears while idle and while working,
// its progress, and an unplug while it shows a modal box.
#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/Feature/Util.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Brusk::ProtocolManager;
using namespace Brusk::FileManager::Feature;
using UsbTestSupport::RunUntil;

namespace FeatureEndToEndTests
{

bool Has(const Log& log, const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }

// The log without the file manager's reports, which a working feature hears
// also while the port closes.
Log Plain(Log log)
{
    std::erase(log, "export report");
    return log;
}

// A feature of two stages that logs what it hears, prefixed with its name.
class CProbe : public CFeatureBase
{
public:
    CProbe(Brusk::FileManager::ICommandEx& command, IFeature& owner, std::string name, Log& log)
        : CFeatureBase(command, owner), m_name(std::move(name)), m_log(log)
    {
    }
    ~CProbe() override { Note("deleted"); }

    void Start()
    {
        m_progCalc->Reset();
        m_progCalc->AddStage(CProgCalc::kWeightMedium);
        m_progCalc->AddStage(CProgCalc::kWeightLarge);
        m_owner.Feature_OnStarted(this);
    }
    void Finish() { m_owner.Feature_OnCompleted(this); }
    // A request of its own.
    void Sync() { m_command.GetPartitionStatesAndFileListsAsync(); }
    // A request that joins a queue already running, as a feature's step does while another feature's queue runs.
    void ReadDependencies() { m_command.GetDependencyAsync({Pellix::Protocol::FileTransfer::SFileSpec(1, 0, 0)}); }
    void NextStage() { m_progCalc->IncStage(); }
    int Progress(double stagePercent)
    {
        SInfo info;
        info.percent = m_progCalc->GetTotalProgress(stagePercent);
        return m_owner.Feature_SetProgress(this, info);
    }
    // Asks before it deletes the first program.
    void AskThenDelete()
    {
        wxMessageDialog box(nullptr, "Delete the first program?", "Delete", wxYES_NO);
        const int answer = ShowModal(box);
        if (IsClosing())
        {
            Note("stopped");
            return;
        }
        if (answer == wxID_YES && m_command.GetPartitionConst(0))
        {
            Note("deleting");
            m_command.DeleteAsync({Pellix::Protocol::FileTransfer::SFileSpec(0, 0, 0)});
        }
    }

    void OnReady() override { Note("ready"); }
    void OnBusy() override { Note("busy"); }
    void OnClose() override { Note("close"); }
    void OnError(const wxString& text) override { Note("error " + text.ToStdString()); }
    void OnState(unsigned, EState, const wxString&) override { Note("report"); }
    void OnCommandStarted(unsigned, ECommand, const wxString&) override { Note("report"); }
    bool OnCommandProgress(unsigned, ECommand, const SInfo&) override { return false; }
    void OnCommandCompleted(const SCmdInfo&) override { Note("report"); }
    void OnPartitionState(unsigned, EResult, const Brusk::Protocol::FileTransfer::CPartInfo&,
                          const Brusk::Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
        Note("report");
    }
    void OnFileState(unsigned, const Brusk::Protocol::FileTransfer::CFile&) override { Note("report"); }

private:
    void Note(const std::string& what) { m_log.push_back(m_name + " " + what); }

    std::string m_name;
    Log& m_log;
};

class FeatureEndToEnd : public CConnectedTest
{
protected:
    void SetUp() override
    {
        CConnectedTest::SetUp();
        CFeatureHandler::S_SetFactoryForTests([this](EFeatureSpec feature, Brusk::FileManager::ICommandEx& manager,
                                                     IFeature& owner) -> CFeatureBase* {
            return new CProbe(manager, owner, feature == eFeature_Export ? "export" : "bank", features);
        });
    }
    void TearDown() override
    {
        CConnectedTest::TearDown();
        CFeatureHandler::S_SetFactoryForTests({});
    }

    // Connected and ready, with a probe in the export and the bank slot.
    CProbe& Connect()
    {
        Plug(SimInstrument::MakeVorta4Persona(3), eFeature_Export | eFeature_Bank);
        return Probe(eFeature_Export);
    }
    CProbe& Probe(EFeatureSpec feature)
    {
        auto* probe = dynamic_cast<CProbe*>(manager->GetFeatureHandler().Get(feature));
        EXPECT_NE(probe, nullptr);
        return *probe;
    }
    // The instrument reports a change of a partition, which the connection re-reads.
    bool Changed(const std::function<bool()>& until)
    {
        manager->OnInvalidate(1u);
        return RunUntil(until);
    }

    Log features;
};
}  // namespace FeatureEndToEndTests

using namespace FeatureEndToEndTests;

TEST_F(FeatureEndToEnd, FeatureHearsTheConnectionOnlyWhileWorking)
{
    CProbe& probe = Connect();
    ASSERT_TRUE(Changed([&] { return window.Count("ready 0") == 2; }));
    EXPECT_TRUE(features.empty()) << "an idle feature hears nothing: " << ::testing::PrintToString(features);

    probe.Start();
    EXPECT_EQ(window.log.back(), "busy");
    EXPECT_TRUE(features.empty()) << "the start is announced to the views";
    probe.Sync();
    ASSERT_TRUE(RunUntil([&] { return Has(features, "export ready"); }));
    EXPECT_TRUE(Has(features, "export report"));
    EXPECT_EQ(window.Count("ready 0"), 2) << "the working feature hears the end of its own queue instead of the window";

    // A change reported while the feature works is read once it has ended: that queue is not the feature's.
    features.clear();
    manager->OnInvalidate(1u);
    EXPECT_FALSE(manager->GetInvalidate().Send()) << "a re-read runs over a working feature";
    probe.Finish();
    EXPECT_EQ(window.Count("ready 0"), 3);
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 4; })) << "the re-read runs after the feature";
    EXPECT_TRUE(features.empty()) << "the feature hears nothing of the re-read: " << ::testing::PrintToString(features);
    ASSERT_TRUE(Changed([&] { return window.Count("ready 0") == 5; }));
    EXPECT_TRUE(features.empty()) << "a finished feature hears nothing";
    probe.Start();

    // Progress through the feature's stages of weights 10 and 100.
    EXPECT_EQ(probe.Progress(50), 0);
    EXPECT_NEAR(window.percent, 100.0 * 5 / 110, 1e-9);
    probe.NextStage();
    window.cancelPressed = true;
    EXPECT_EQ(probe.Progress(50), 1);
    EXPECT_NEAR(window.percent, 100.0 * 60 / 110, 1e-9);

    // A failed entry of the connection's request queue, as its processor reports it.
    features.clear();
    SQueueError failure;
    failure.message = "Unable to start processing.";
    manager->OnQueueEntryFailed(IQueueProcessor::eFailed, failure);
    EXPECT_EQ(features, Log{"export error Unable to start processing."});

    // A close while it works is refused, as an operation is in progress.
    int refused = -1;
    wxTEST_DIALOG(refused = manager->Shutdown(),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("Operation In Progress"));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(window.Count("shutdown"), 0);

    // A request queue started while it works, then the port closes.
    features.clear();
    ASSERT_EQ(manager->GetPartitionStatesAndFileListsAsync(), 0);
    ASSERT_FALSE(features.empty());
    EXPECT_EQ(features.front(), "export busy");
    instrument->Unplug();
    ASSERT_TRUE(RunUntil([&] { return window.Count("closed") == 1; }));
    const Log closing(std::find(features.begin(), features.end(), "export close"), features.end());
    EXPECT_EQ(closing, (Log{"export close", "export deleted", "bank deleted"})) << ::testing::PrintToString(features);
}

TEST_F(FeatureEndToEnd, UnplugDuringAModalBoxStopsTheFeatureAndDeletesItAfterwards)
{
    CProbe& probe = Connect();
    probe.Start();
    features.clear();
    CFeatureBase::S_SetModalHookForTests([&](CFeatureBase& feature, wxDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Delete");
        EXPECT_TRUE(feature.IsInModal());
        // The close is handled once the box's loop has returned: nothing on
        // the call stack below the box is deleted under it.
        instrument->Unplug();
        return int(wxID_YES);
    });
    probe.AskThenDelete();
    ASSERT_TRUE(RunUntil([&] { return window.Count("closed") == 1; }));
    ASSERT_TRUE(RunUntil([&] { return Has(features, "export deleted"); }));
    EXPECT_EQ(manager->GetFeatureHandler().Get(eFeature_Export), nullptr);
    EXPECT_TRUE(Has(features, "export close")) << ::testing::PrintToString(features);
    EXPECT_TRUE(Has(features, "bank deleted")) << ::testing::PrintToString(features);
    EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
}

// Two features work at once: each hears the end of every queue that carries a request of its own, and only of
// those, whichever of them has the lower bit and whichever started the queue.
struct STwoFeatures
{
    const char* name;
    // reading(): returns once the instrument reads the partitions for the queue that runs.
    std::function<void(CProbe& exporter, CProbe& bank, const std::function<void()>& reading)> run;
    Log heard;  // the features' ready reports once the connection is idle, in the order of their bits
};
void PrintTo(const STwoFeatures& row, std::ostream* out) { *out << row.name; }

class TwoFeaturesAtOnce : public FeatureEndToEnd, public testing::WithParamInterface<STwoFeatures>
{
};

TEST_P(TwoFeaturesAtOnce, EachHearsTheEndOfItsOwnQueuesOnly)
{
    CProbe& exporter = Connect();
    CProbe& bank = Probe(eFeature_Bank);
    ASSERT_TRUE(RunUntil([&] { return manager->IsIdle(); }));
    features.clear();
    GetParam().run(exporter, bank, [&] {
        ASSERT_TRUE(RunUntil([&] { return !manager->GetFileManager()->IsReady(); }));
    });
    ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }));
    // Whatever would come late has come.
    UsbTestSupport::RunFor(200);
    Log heard;
    std::copy_if(features.begin(), features.end(), std::back_inserter(heard),
                 [](const std::string& entry) { return entry.ends_with(" ready"); });
    EXPECT_EQ(heard, GetParam().heard) << ::testing::PrintToString(features);
    exporter.Finish();
    bank.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TwoFeaturesAtOnce,
    testing::Values(STwoFeatures{"HigherFeaturesQueueWhileTheLowerWorks",
                                 [](CProbe& exporter, CProbe& bank, const std::function<void()>&) {
                                     exporter.Start();
                                     bank.Start();
                                     bank.Sync();
                                 },
                                 {"bank ready"}},
                    STwoFeatures{"LowerFeaturesQueueWhileTheHigherWorks",
                                 [](CProbe& exporter, CProbe& bank, const std::function<void()>&) {
                                     bank.Start();
                                     exporter.Start();
                                     exporter.Sync();
                                 },
                                 {"export ready"}},
                    STwoFeatures{"HigherJoinsTheLowersRunningQueue",
                                 [](CProbe& exporter, CProbe& bank, const std::function<void()>& reading) {
                                     exporter.Start();
                                     exporter.Sync();
                                     reading();
                                     bank.Start();
                                     bank.ReadDependencies();
                                 },
                                 {"export ready", "bank ready"}},
                    STwoFeatures{"LowerJoinsTheHighersRunningQueue",
                                 [](CProbe& exporter, CProbe& bank, const std::function<void()>& reading) {
                                     bank.Start();
                                     bank.Sync();
                                     reading();
                                     exporter.Start();
                                     exporter.ReadDependencies();
                                 },
                                 {"export ready", "bank ready"}}),
    [](const testing::TestParamInfo<STwoFeatures>& info) { return std::string(info.param.name); });
