// Program bundles: the description's refusals and layout, and uploads and
// downloads through the real connection against simulated instruments, with
// the feature's questions and its wizard answered by the test.
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/Feature/Bundle.h"
#include "External/Brusk/FileManager/Feature/BundleDialog.h"
#include "External/Brusk/FileManager/Feature/BundleFileList.h"
#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileManager/View/RepairSteps.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Platform/tests/RecordingDesktop.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FaultTable.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "External/Brusk/ProtocolManager/Feature/tests/ReplaceDialogs.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "program-converter/frontend/ConversionDialog.h"
#include "tests/SimInstrument/Plug/BundlePersona.h"
#include "tests/support/NamesFile.h"

#include <optional>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/testing.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Brusk::FileManager::Feature;
using namespace Brusk::ProtocolManager;
using Brusk::FileManager::CLocalFile;
using Brusk::FileManager::CLocalFileCollection;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
namespace SimFT = Pellix::Protocol::FileTransfer;
using UsbTestSupport::RunUntil;

namespace BundleTests
{
// The value for "not given": no bank, no location, no source bank, no content version. It has the
// same bits as -1, so a source written as "-1" in a description reads back equal to it.
constexpr unsigned kNone = 0xFFFFFFFF;
// Partition numbers as the simulated Vorta 4 counts them. Expectations written as text depend on
// them too: "0/0/0" from Reads is a program and "2/0/0" a sample.
constexpr unsigned kProgram = SimInstrument::kBundleProgram,
                   kSampLib = SimInstrument::kBundleSampLib;
// The four characters of the kinds the Vorta 4 takes, with versions it accepts.
constexpr uint32_t kProgramType = 0x74763470, kSampleType = 0x74736D70;

// Matches on part of an entry, so a caller can look for a sentence inside a longer status line or
// error box. An entry that merely contains the searched words counts as a hit, so pass enough text
// to tell two endings apart.
bool Contains(const std::vector<std::string>& list, const std::string& part)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

// The feature's owner as a recorder, for the description tests that need no connection.
class COwner : public IFeature
{
public:
    // The callbacks without a body are ones the description tests do not look at. They exist
    // because the interface asks for them.
    void Feature_OnStarted(CFeatureBase*) override {}
    void Feature_OnCompleted(CFeatureBase*) override {}
    void Feature_SetStatusLabel(CFeatureBase*, const wxString& text) override { status = text.utf8_string(); }
    void Feature_ShowErrorDialog(CFeatureBase*, const wxString& text, const wxString& caption) override
    {
        // Keeps the last box, not a list. The loop over the refused descriptions therefore starts
        // each case with a fresh owner, or a message of the case before could satisfy the check.
        message = text.utf8_string();
        title = caption.utf8_string();
    }
    int Feature_SetProgress(CFeatureBase*, const Brusk::FileManager::ICallback::SInfo&) override { return 0; }
    void Feature_CancelEnable(CFeatureBase*, bool) override {}
    void Feature_SetFocus(CFeatureBase*, const std::vector<SFileSpec>&) override {}

    std::string status, message, title;
};

// Reads and writes descriptions with a fake command, so no instrument and no event loop are
// needed. The bundle asks the process-wide product which model it works for, which is why that
// product is set before a test and disposed after it.
class BundleFormat : public ::testing::Test
{
protected:
    // Model 46 is the one the accepted descriptions carry in their product attribute. With another
    // number here those cases would be refused as made for a different model.
    void SetUp() override { ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{46, 301, 12, 10, 1}), 0); }
    void TearDown() override { Brusk::Product::g_product.Dispose(); }
    // Puts the text at the path where the bundle looks for its own description, byte for byte. The
    // file closes when the function returns, so the reader that follows sees the complete
    // document.
    void WriteMeta(const std::string& text)
    {
        wxFFile file(bundle.MetaData_GetName(), "wb");
        file.Write(text.data(), text.size());
    }

    // The order of these three matters: the bundle is built from the command and the owner, so
    // both must exist before it and outlive it. Members are destroyed in reverse, which takes the
    // bundle down first.
    RulesTests::CFakeCommand command;
    COwner owner;
    CBundle bundle{command, owner, kSampleSupport_Yes};
};

// Runs one description after another through MetaData_Read and checks what comes back: the result,
// the status line, the error box and the tree. A refusal must leave the tree pointer null, and an
// accepted description must hand over a tree that the caller owns.
TEST_F(BundleFormat, DescriptionIsRefusedOrAcceptedAsItsRootAndFilesSay)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string one = "<file name=\"Program/Program 1/P.tv4p\" depCnt=\"0\"/>";
    struct SCase
    {
        const char* name;
        std::string document;
        const char* status;  // empty: accepted
        const char* message;
    };
    const char* readError = "An error occured loading program bundle meta data from";
    // Most refusals change one thing in an otherwise good document, so a failure points at one
    // rule. Versions 0 and 1 are accepted and 2 is refused with its number in the message. For
    // another product the message depends on whether the model is known: 39 leads to one text,
    // 7777 to the one about an unknown instrument.
    const SCase cases[] = {
        {"another root", head + "<Bundle version=\"1\" product=\"46\" source=\"0\">" + one + "</Bundle>",
         "Bunde Read Error", readError},
        {"no version", head + "<bundle product=\"46\" source=\"0\">" + one + "</bundle>", "Bunde Read Error", readError},
        {"no product", head + "<bundle version=\"1\" source=\"0\">" + one + "</bundle>", "Bunde Read Error", readError},
        {"no source", head + "<bundle version=\"1\" product=\"46\">" + one + "</bundle>", "Bunde Read Error", readError},
        {"no file", head + "<bundle version=\"1\" product=\"46\" source=\"0\"/>", "Bunde Read Error", readError},
        {"another element", head + "<bundle version=\"1\" product=\"46\" source=\"0\">" + one + "<dir/></bundle>",
         "Bunde Read Error", readError},
        {"depCnt 2 with dep0 only",
         head + "<bundle version=\"1\" product=\"46\" source=\"0\"><file name=\"Program/P.tv4p\" depCnt=\"2\" "
                "dep0=\"Piano/G.tpno\"/></bundle>",
         "Bunde Read Error", readError},
        {"climbing path",
         head + "<bundle version=\"1\" product=\"46\" source=\"0\"><file name=\"../x\" depCnt=\"0\"/></bundle>",
         "Bunde Read Error", readError},
        {"absolute path",
         head + "<bundle version=\"1\" product=\"46\" source=\"0\"><file name=\"/x\" depCnt=\"0\"/></bundle>",
         "Bunde Read Error", readError},
        {"empty path", head + "<bundle version=\"1\" product=\"46\" source=\"0\"><file name=\"\" depCnt=\"0\"/></bundle>",
         "Bunde Read Error", readError},
        {"version 0", head + "<bundle version=\"0\" product=\"46\" source=\"0\">" + one + "</bundle>", "", ""},
        {"version 1", head + "<bundle version=\"1\" product=\"46\" source=\"-1\">" + one + "</bundle>", "", ""},
        {"version 2", head + "<bundle version=\"2\" product=\"46\" source=\"0\">" + one + "</bundle>",
         "Bunde Not Supported", "The bundle version (v2) is not supported."},
        {"a known other model", head + "<bundle version=\"1\" product=\"39\" source=\"0\">" + one + "</bundle>",
         "Bundle Not Supported", ", downloading it into a Tavlo Vorta 4 is not supported."},
        {"an unknown model", head + "<bundle version=\"1\" product=\"7777\" source=\"0\">" + one + "</bundle>",
         "Bundle Not Supported",
         "The bundle was uploaded from a unknown Tavlo instrument, downloading it into a Tavlo Vorta 4 is not "
         "supported."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Assigns into the existing object instead of making another one, because the bundle was
        // constructed with this very owner and goes on reporting to it.
        owner = COwner();
        WriteMeta(c.document);
        CFileTree* tree = nullptr;
        // Starting at 5, a value the checks below do not expect, shows that the read itself set
        // the outputs. Had they started at kNone, a reader that left them untouched would pass.
        unsigned source = 5, version = 5;
        const bool read = bundle.MetaData_Read(bundle.MetaData_GetName(), &tree, &source, &version);
        // MetaData_Read returns a raw pointer whose ownership passes to the caller. Wrapping it at
        // once frees it even when a check in this round fails.
        std::unique_ptr<CFileTree> owned(tree);
        EXPECT_EQ(read, !*c.status);
        EXPECT_EQ(owner.status, c.status);
        EXPECT_NE(owner.message.find(c.message), std::string::npos) << owner.message;
        EXPECT_EQ(owned != nullptr, read) << "a refused description leaves no tree";
        if (read)
        {
            EXPECT_EQ(version, kNone) << "no content version reads as none";
            EXPECT_FALSE(bundle.IsConverted());
        }
        // The case is picked by its name, since it is the one accepted description whose source is
        // -1. Renaming it in the table would silently drop this check.
        if (std::string(c.name) == "version 1")
        {
            EXPECT_EQ(source, kNone) << "source -1 reads back as every bit set";
        }
    }
}

// Builds a tree in memory, writes its description and reads it back with CMetaIn. The rule it
// holds: a file gets an entry of its own when it was selected or has dependencies itself, while a
// file without dependencies appears just as a name under the files that use it.
TEST_F(BundleFormat, WrittenDescriptionListsBaseFilesAndNestedDependenciesOnly)
{
    // Two programs sharing a sample; a set list whose programs use samples.
    const SFileSpec p1(kProgram, 0, 0), p2(kProgram, 0, 1), sample(kSampLib, 0, 0), list(3, 0, 0), p3(kProgram, 1, 0),
        sample2(kSampLib, 0, 1);
    // The three selected files are the base of the tree. p3 and both samples come in later as
    // dependencies, which makes p3 the interesting one: not selected, yet in need of an entry
    // because it uses sample2.
    CFileTree tree(std::vector<SFileSpec>{p1, p2, list}, Brusk::FileSystem::CFolder(bundle.GetTempDir()));
    tree.SetDeps(p1, {sample}, CFileTree::kSetDepsUnique);
    tree.SetDeps(p2, {sample}, CFileTree::kSetDepsUnique);
    tree.SetDeps(list, {p3}, CFileTree::kSetDepsUnique);
    tree.SetDeps(p3, {sample2}, CFileTree::kSetDepsUnique);
    // The description names files by their path inside the bundle, not by bank and location, so
    // the nodes of the tree need a relative path before it is written.
    const std::pair<SFileSpec, const char*> paths[] = {
        {p1, "Program/A/P1.tv4p"}, {p2, "Program/A/P2.tv4p"},     {sample, "Samp Lib/S/S1.tsmp4"},
        {list, "List/A/L.tv4l"},   {p3, "Program/B/P3.tv4p"}, {sample2, "Samp Lib/S/S2.tsmp4"}};
    for (const auto& [spec, path] : paths)
        tree.SetPath_Rel(spec, path);
    // No source bank is passed, which is written as -1 and checked twice below: as the value read
    // back and as the raw text.
    ASSERT_TRUE(bundle.MetaData_Write(bundle.MetaData_GetName(), tree, kNone));

    Brusk::FileManager::Feature::CMetaIn in(bundle.MetaData_GetName());
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(in.GetSrc(), kNone);
    EXPECT_EQ(in.GetProductId(), 46u);
    std::vector<std::string> names;
    // Turns an entry into one line, as "file <dependency,dependency>", so that a single comparison
    // covers the entries, their order and their links.
    for (const SDep& dep : in.GetDeps())
        names.push_back(dep.m_file.utf8_string() + " <" + wxJoin(dep.m_deps, ',').utf8_string() + ">");
    // Four entries for six files. Base files come first in their given order, then the nested
    // program. The shared sample is named under both programs that use it, and neither sample has
    // a line of its own.
    EXPECT_EQ(names, (std::vector<std::string>{"Program/A/P1.tv4p <Samp Lib/S/S1.tsmp4>",
                                               "Program/A/P2.tv4p <Samp Lib/S/S1.tsmp4>", "List/A/L.tv4l <Program/B/P3.tv4p>",
                                               "Program/B/P3.tv4p <Samp Lib/S/S2.tsmp4>"}));
    // Looks at the text itself, because reading back would give the same number if the source had
    // been written as 4294967295.
    wxFFile file(bundle.MetaData_GetName(), "rb");
    wxString text;
    file.ReadAll(&text);
    EXPECT_NE(text.Find("source=\"-1\""), wxNOT_FOUND);
}

// The connection end to end.

class CWindow : public Brusk::ProtocolManager::ICallback, public IProgress
{
public:
    // Registers one do-nothing listener for the partitions of the manager. The pointer is null
    // until Connect has set it, so a call that arrives while the manager is still being
    // constructed does nothing.
    void OnPartitionRegistration() override
    {
        for (unsigned i = 0; manager && i < manager->GetPartitionCnt(); ++i)
            manager->RegisterCallback(i, &views);
    }
    void OnUSBOpened(EResult) override {}
    void OnUSBClosed() override {}
    void OnProtocolNotSupported(const wxString&) override {}
    // Connect waits for the line "ready 0" in this log, so both the wording and the numeric result
    // are relied on.
    void OnReady(EResult result) override { log.push_back("ready " + std::to_string(result)); }
    void OnBusy() override {}
    void OnShutdown() override {}
    // Status text reaches the window through this callback and through OnStatusLabel. Both append
    // to the same list, so it holds the lines in the order they came, and back() is what the user
    // would see now.
    void SetStatusLabel(const wxString& text, int) override { status.push_back(text.utf8_string()); }
    void OnProtocolEvent(wxEvent&) override {}
    void OnErrorDialog(const wxString& message, const wxString& title) override
    {
        // The caption comes first, then a colon and the message. Tests match the start of such an
        // entry, for example "Bundle Upload Failed: ", to tell which operation gave up and why.
        errors.push_back(title.utf8_string() + ": " + message.utf8_string());
    }
    void OnPartitionCheck(unsigned, ECheckResult, const wxString&) override {}
    void OnStatusLabel(const wxString& text) override { status.push_back(text.utf8_string()); }
    void OnCancelEnable(bool) override {}
    void OnSetFocus(const std::vector<SFileSpec>&) override {}
    void OnSetView(unsigned, unsigned) override {}
    // The cancel button is pressed once the status shows cancelAt.
    int OnProgress(const SProgress&) override
    {
        // Runs the hook before deciding on the cancel, so a hook that changes the status is taken
        // into account. The comparison is with the whole latest status line, and an empty cancelAt
        // never cancels.
        if (inProgress)
            inProgress();
        return !cancelAt.empty() && !status.empty() && status.back() == cancelAt ? 1 : 0;
    }

    // Not owned. Connect sets it after the manager is constructed, and destroys the manager before
    // replacing the window that the manager reports to.
    CManager* manager = nullptr;
    CManager::CDummyNotifyer views;
    std::vector<std::string> log, status, errors;
    std::string cancelAt;
    // Runs at each report of progress, inside the step that reports it.
    std::function<void()> inProgress;
};

// Connects the real manager to an instrument simulated on a fake USB bus. Connect sets up one
// instrument, the test starts an upload or download, and Ends turns the event loop until the
// feature reports. Dialogs are not shown: a hook passes them to Answer, which records them and
// replies from what the test prepared.
class Bundles : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { Brusk::CAppExit::S_OnAppExit(); }
    void SetUp() override
    {
        // The backend, the delays and the modal hook are process-wide, and two of them capture
        // this object. TearDown has to put them back, or the next test would call into a destroyed
        // fixture.
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return bus; });
        // The shortened delays keep a connection from costing real waiting time. They need to be
        // set before Connect, which builds the manager and starts the scan for instruments.
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(1000, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(20);
        CInvalidate::S_SetIntervalsForTests(20, 20);
        names.emplace();
        CFeatureBase::S_SetModalHookForTests([this](CFeatureBase&, wxDialog& dialog) { return Answer(dialog); });
    }
    void TearDown() override
    {
        // The manager goes first, while the instrument, the bus and the hooks it was working with
        // still exist. The hooks are cleared afterwards.
        manager.reset();
        instrument.reset();
        CFeatureBase::S_SetModalHookForTests({});
        // A test may have installed a factory that refers to its local variables. It is cleared
        // here because it would otherwise stay registered for the tests that follow.
        IBundleRestore::S_SetFactory({});
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(Brusk::USB::CUSBMan::s_kScanDelayMs);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(0);
        CInvalidate::S_SetIntervalsForTests(0, 0);
    }

    // The questions the feature asks, answered in order; a wizard is handed to onWizard.
    int Answer(wxDialog& dialog)
    {
        // The wizard is recognised before the general case, because it would otherwise be recorded
        // as a question under its title. Its status text is stored as it opens, before onWizard
        // can change a choice.
        if (auto* wizard = dynamic_cast<BundleDialog::CDlgBundleDownload*>(&dialog))
        {
            wizards.push_back(wizard->GetBankPage()->GetStatusText().utf8_string());
            return onWizard ? onWizard(*wizard) : int(wxID_OK);
        }
        auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
        // Recorded before onQuestion runs and before an answer is taken, so the question counts
        // even if the hook turns the event loop for a while.
        questions.push_back(box ? box->GetMessage().utf8_string() : dialog.GetTitle().utf8_string());
        if (onQuestion)
            onQuestion();
        // With no answer prepared the reply is OK, not Yes. An unexpected question therefore does
        // not stop the test here; it shows up in the list of questions, which the tests compare.
        if (answers.empty())
            return int(wxID_OK);
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Plugs in the instrument (a fresh connection each time) and waits until it is ready.
    void Connect(const SimInstrument::SInstrumentPersona& persona,
                 const std::function<void(SimInstrument::CSimFileTransfer&)>& fill)
    {
        // The old manager goes before the old instrument, and both before the window, since the
        // manager holds references to the window. The files in dir stay, so a bundle made on one
        // instrument can be downloaded into the next.
        manager.reset();
        instrument.reset();
        window = std::make_unique<CWindow>();
        // Limits the manager to the product being simulated, with any interface type.
        const Brusk::USB::CDeviceSpec filter(
            std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(persona.identity.productId)},
            Pellix::USB::eInterfaceType_Any);
        manager = std::make_unique<CManager>(filter, CProtocolSpec(), CFeatureSpec(eFeature_Bundle), *window, *window,
                                             Brusk::FileManager::SConfig(), ePortMode_Single);
        // The manager receives the window in its constructor, so the way back can be filled in no
        // earlier than here.
        window->manager = manager.get();
        instrument = std::make_unique<SimInstrument::CPluggedInstrument>(*bus, persona.identity, persona.sides);
        // The persona's files and the test's own content are put in place before RunUntil turns
        // the event loop, so the first listing the manager reads already contains them.
        SimInstrument::ApplyPersona(*Fs(), persona.files);
        fill(*Fs());
        ASSERT_TRUE(RunUntil([&] { return Contains(window->log, "ready 0"); }));
    }
    // Belongs to the instrument that is plugged in now. The pointer ends with the next Connect, so
    // tests ask again instead of keeping it.
    SimInstrument::CSimFileTransfer* Fs() { return instrument->FileSystem(); }
    // The feature belongs to the current manager, so the reference must not be kept across a
    // Connect either.
    CBundle& Feature() { return *dynamic_cast<CBundle*>(manager->GetFeatureHandler().Get(eFeature_Bundle)); }
    // Waits for one of the feature's endings.
    bool Ends(const std::string& text)
    {
        // Stops early at an error box, so a failed operation does not have to wait for the
        // timeout; the result then still depends on the status text. Lines are not removed here: a
        // second operation on the same connection must clear the status first, or the ending of
        // the first one satisfies the wait at once.
        return RunUntil([&] {
                   return (Contains(window->status, text) && manager->IsIdle()) || !window->errors.empty();
               }) &&
               Contains(window->status, text);
    }
    wxString BundlePath(const wxString& name, const wxString& ext = wxS("tv4pbundle")) const
    {
        // The extension tells the kind of bundle. The default is the program bundle of the Vorta
        // 4, and the Vorta 3 tests pass their own.
        return dir.GetDir() + "/" + name + "." + ext;
    }
    // The instrument files opened for reading, as "partition/bank/location", in order.
    std::vector<std::string> Reads()
    {
        // A file-open request in the log carries bank and location but not the partition, which
        // was given by the begin request before it. The loop remembers the latest begin: a begin
        // for partition 2 followed by an open of bank 0, location 0 gives "2/0/0". Clear the log
        // after connecting to see one operation alone.
        std::vector<std::string> reads;
        uint32_t partition = kNone;
        for (const auto& entry : Fs()->GetLog())
            if (entry.id == SimFT::eReqBegin)
                partition = entry.partition;
            else if (entry.id == SimFT::eReqFileOpen)
                reads.push_back(std::to_string(partition) + "/" + std::to_string(entry.bank) + "/" +
                                std::to_string(entry.location));
        return reads;
    }
    int Count(SimFT::EMsgID id)
    {
        // Counts requests since the log was last cleared, or since the instrument was plugged in,
        // whichever is later.
        const auto ids = Fs()->GetLogIds();
        return int(std::count(ids.begin(), ids.end(), id));
    }

    // The bus is shared with the backend factory and outlasts the instruments plugged into it.
    // Being declared first, it is also the last of these members to be destroyed.
    std::shared_ptr<SimInstrument::CSimBackend> bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> instrument;
    std::unique_ptr<CWindow> window;
    std::unique_ptr<CManager> manager;
    std::optional<KorvaloTest::SNamesFile> names;
    Brusk::FileSystem::CTempFolder dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    // Consumed from the front, one per question. Wizards do not take from it; they are answered by
    // onWizard, or with OK where none is set.
    std::deque<int> answers;
    std::vector<std::string> questions, wizards;
    std::function<void()> onQuestion;
    std::function<int(BundleDialog::CDlgBundleDownload&)> onWizard;
};

// The instrument keeps a file's payload; an upload puts the container around it.
SimInstrument::SSimFile& Put(SimInstrument::CSimFileTransfer& fs, unsigned p, unsigned b, unsigned l,
                             const std::string& name, uint32_t type, uint8_t seed = 1)
{
    // The seed decides both length and content: seed 4 gives 204 bytes of value 4. Two files with
    // different seeds therefore differ, and a test can state the expected bytes of a file from its
    // seed alone.
    SimInstrument::SSimFile& file = fs.PutFile(p, b, l, name, std::vector<uint8_t>(200 + seed, seed), type);
    // Samples get version 400 and other files 100. A test for a model with other versions
    // overwrites the field through the returned reference.
    file.version = type == kSampleType ? 400 : 100;
    return file;
}

// Two programs that share a sample; the first also plays a second one. (A
// piano's payload would have to be a sound pack, so the tests use samples.)
void TwoProgramsSharingASample(SimInstrument::CSimFileTransfer& fs)
{
    // The samples go to locations in the reverse order of their mention by Pad. Strings, the
    // shared one, is at location 0 and is used by both programs; Bells is used by Pad alone.
    Put(fs, kSampLib, 0, 1, "Bells 1.0", kSampleType, 2);
    Put(fs, kSampLib, 0, 0, "Strings 1.0", kSampleType, 3);
    Put(fs, kProgram, 0, 0, "Pad", kProgramType, 4).deps = {SimInstrument::DepByName(kSampLib, "Bells 1.0"),
                                                           SimInstrument::DepByName(kSampLib, "Strings 1.0")};
    Put(fs, kProgram, 0, 1, "Lead", kProgramType, 5).deps = {SimInstrument::DepByName(kSampLib, "Strings 1.0")};
}

// The plain round trip. The bundle is uploaded from a filled instrument, checked as an archive,
// and downloaded into an empty one, where both programs and both samples must arrive although only
// the programs were selected.
TEST_F(Bundles, UploadedBundleDownloadsIntoAnEmptyInstrumentWithItsSounds)
{
    Connect(SimInstrument::MakeBundlePersona(), TwoProgramsSharingASample);
    const wxString path = BundlePath("Pair");
    // Connecting has already opened files or listed partitions in the log, so it is cleared to
    // leave the requests of the upload alone.
    Fs()->ClearLog();
    ASSERT_EQ(Feature().Upload({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, CLocalFile::S_GetPtr(path),
                               kNone),
              CBundle::kResult_Success);
    ASSERT_TRUE(Ends("Bundle uploaded successfully."))
        << ::testing::PrintToString(window->errors) << ::testing::PrintToString(window->status);
    EXPECT_TRUE(questions.empty()) << ::testing::PrintToString(questions);
    const std::vector<std::string> reads = Reads();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "2/0/0"), 1) << "the shared sample goes once " << ::testing::PrintToString(reads) << ::testing::PrintToString(window->errors);
    // Lets the unzip tool test the archive, which shows that the bundle is readable outside this
    // program. The tool has to be installed where the tests run.
    EXPECT_EQ(std::system(("unzip -tq '" + path.utf8_string() + "' >/dev/null").c_str()), 0);

    // Into an empty instrument: a selection opens in add mode on the first bank with room.
    Connect(SimInstrument::MakeBundlePersona(), [](SimInstrument::CSimFileTransfer&) {});
    CLocalFileCollection downloaded;
    ASSERT_EQ(Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
              CBundle::kResult_Success)
        << ::testing::PrintToString(questions) << ::testing::PrintToString(window->status);
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_EQ(wizards[0], "Add the bundled Programs to Bank A, keeping the existing Programs");
    // Two programs and the two samples they use. The shared sample is counted once.
    EXPECT_EQ(downloaded.GetCnt(), 4u);
    ASSERT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    // Which sample arrives at which of the two locations is left open, so the names are sorted
    // before they are compared. For the programs the places are fixed, as the check below states.
    std::vector<std::string> samples;
    for (unsigned l = 0; l < 2; ++l)
        if (const SimInstrument::SSimFile* file = Fs()->FindFile(kSampLib, 0, l))
            samples.push_back(file->name);
    std::sort(samples.begin(), samples.end());
    EXPECT_EQ(samples, (std::vector<std::string>{"Bells 1.0", "Strings 1.0"}));
    ASSERT_NE(Fs()->FindFile(kProgram, 0, 0), nullptr);
    ASSERT_NE(Fs()->FindFile(kProgram, 0, 1), nullptr);
    EXPECT_EQ(Fs()->FindFile(kProgram, 0, 0)->name + Fs()->FindFile(kProgram, 0, 1)->name, "PadLead")
        << "placed in the order of their banks and locations of origin";
}

// Work the bundle did not start comes in while it waits inside a step: a save
// on the instrument's panel while the upload packs the bundle (its progress
// turns the event loop), and a dropped sound while the download's wizard is
// open with the queue held for the download. The save is read and the drop
// written after the bundle, never taken into its held queue; the bundle packs
// once and downloads what the wizard chose.
TEST_F(Bundles, WorkOfOthersWhileTheBundleWaitsWaitsOrIsRefused)
{
    // Idle alone is not enough here: a reported change may still wait to be read. Once neither is
    // outstanding, the manager's picture of the instrument must match the simulated content
    // exactly.
    const auto settled = [&] {
        EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && !manager->GetInvalidate().IsPending(); }));
        EXPECT_EQ(FeatureEndToEndTests::ImageDifferences(*manager, *Fs()), std::vector<std::string>());
    };
    Connect(SimInstrument::MakeBundlePersona(), TwoProgramsSharingASample);
    const wxString path = BundlePath("Pair");
    bool saved = false;
    window->inProgress = [&] {
        // The upload reports progress many times, but the save must happen once, and while
        // packing. The flag is set before the event loop is turned, because progress reported from
        // inside that loop would come back into this function.
        if (saved || window->status.empty() || window->status.back() != "Creating program bundle...")
            return;
        saved = true;
        Fs()->PanelPutFile(kProgram, 0, 5, "Saved On Panel", std::vector<uint8_t>(64, 3));
        // Waits until the report from the instrument has been noticed, sends the pending refresh
        // without waiting for its interval, and then lets it finish. All of this happens inside
        // the upload's packing step, which is the overlap under test.
        EXPECT_TRUE(RunUntil([&] { return manager->GetInvalidate().IsPending(); }));
        manager->GetInvalidate().Send();
        EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }));
    };
    ASSERT_EQ(Feature().Upload({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, CLocalFile::S_GetPtr(path),
                               kNone),
              CBundle::kResult_Success);
    EXPECT_TRUE(Ends("Bundle uploaded successfully.")) << ::testing::PrintToString(window->status);
    // The hook refers to local variables and has done its work, so it is removed before the loop
    // is turned again.
    window->inProgress = nullptr;
    EXPECT_TRUE(saved);
    // A completion that comes in while packing could be mistaken for the last transfer and start
    // the packing again. One packing line and one ending show that it did not.
    EXPECT_EQ(std::count(window->status.begin(), window->status.end(), "Creating program bundle..."), 1);
    EXPECT_EQ(std::count(window->status.begin(), window->status.end(), "Bundle uploaded successfully."), 1);
    settled();

    Connect(SimInstrument::MakeBundlePersona(), [](SimInstrument::CSimFileTransfer&) {});
    const wxString dropped = FeatureEndToEndTests::WriteSample(dir.GetDir(), "Dropped", 400)->GetFullPath();
    Brusk::FileManager::ICommand::EResult dropResult = Brusk::FileManager::ICommand::kResult_Success;
    wxString dropDetail;
    // The sample is dropped from inside the open wizard. The call must be accepted at that moment,
    // and its result and error text are kept for checks made after the download.
    onWizard = [&](BundleDialog::CDlgBundleDownload&) {
        CLocalFileCollection files;
        files.Add(dropped);
        dropResult = manager->DownloadAsyncEx({kSampLib, kNone, kNone, 0}, files,
                                              Brusk::FileManager::ICommand::kReplaceAlways);
        dropDetail = manager->GetDetailedErrorString();
        return int(wxID_OK);
    };
    CLocalFileCollection downloaded;
    ASSERT_EQ(Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
              CBundle::kResult_Success);
    EXPECT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    EXPECT_EQ(dropResult, Brusk::FileManager::ICommand::kResult_Success) << dropDetail;
    // Two programs and two samples. A fifth entry would mean the dropped file was taken into the
    // bundle's own queue.
    EXPECT_EQ(downloaded.GetCnt(), 4u) << "the bundle's files, and no other";
    // The drop is written once the bundle has ended.
    EXPECT_TRUE(RunUntil([&] {
        // Waiting for idle is not sufficient, since the drop may still be held at that moment. The
        // file on the instrument is the proof that it was carried out.
        return manager->IsIdle() && !manager->HasHeldWork() && FeatureEndToEndTests::HoldsFile(*Fs(), kSampLib, "Dropped");
    }));
    EXPECT_TRUE(window->errors.empty()) << ::testing::PrintToString(window->errors);
    settled();
}

// The end of the last frame refused, after the last file of an upload or a
// download: the bundle fails with its own report and never reports success.
TEST_F(Bundles, ARefusedEndAfterTheLastFileFailsTheBundle)
{
    const auto upload = [&](const wxString& name) {
        return Feature().Upload({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)},
                                CLocalFile::S_GetPtr(BundlePath(name)), kNone);
    };
    CLocalFileCollection downloaded;
    // Ignores the given name and takes the bundle "Pair" that the clean upload run has written.
    // The upload case must therefore stay first in the table.
    const auto download = [&](const wxString&) {
        return Feature().Download(CLocalFile::S_GetPtr(BundlePath("Pair")), SFileSpec(kProgram, kNone, kNone),
                                  downloaded);
    };
    const auto empty = [](SimInstrument::CSimFileTransfer&) {};
    struct
    {
        const char* name;
        std::function<CBundle::EResult(const wxString&)> start;
        std::function<void(SimInstrument::CSimFileTransfer&)> fill;
        std::string success, failure;
    } const cases[] = {
        {"upload", upload, TwoProgramsSharingASample, "Bundle uploaded successfully.", "Bundle Upload Failed: "},
        {"download", download, empty, "Bundle downloaded successfully.", "Bundle Download Failed: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A clean run (the upload's bundle is the download's) counts the ends of frames.
        Connect(SimInstrument::MakeBundlePersona(), c.fill);
        // Counting starts right after connecting. The fault in the second run is added at the same
        // point, so both count the same requests.
        Fs()->ClearLog();
        ASSERT_EQ(c.start("Pair"), CBundle::kResult_Success);
        ASSERT_TRUE(Ends(c.success)) << ::testing::PrintToString(window->errors);
        const int ends = Count(SimFT::eReqEnd);
        ASSERT_GE(ends, 1);

        Connect(SimInstrument::MakeBundlePersona(), c.fill);
        // Lets the first ends - 1 requests pass and refuses one. If the clean run had 5 ends, 4
        // succeed and the fifth is refused.
        Fs()->AddFault(SimFT::eReqEnd,
                       {SimInstrument::EFault::eRefuse, SimFT::eInternalError, 0, 0, unsigned(ends - 1), 1});
        ASSERT_EQ(c.start("Again"), CBundle::kResult_Success);
        // Waits for an error box that begins with the feature's own caption. Another box may come
        // from the connection itself and must not be taken for the bundle's report.
        ASSERT_TRUE(RunUntil([&] {
            return manager->IsIdle() && std::any_of(window->errors.begin(), window->errors.end(), [&](const std::string& e) {
                       return e.rfind(c.failure, 0) == 0;
                   });
        })) << ::testing::PrintToString(window->errors)
            << ::testing::PrintToString(window->status);
        EXPECT_FALSE(Contains(window->status, c.success)) << ::testing::PrintToString(window->status);
    }
}

// Goes through the questions an upload may ask, on one connection. A sample missing by name can be
// left out after a question. A sample missing by location makes its program unusable for the
// bundle: a lone program fails at once, while with others in the selection the user is asked
// first.
TEST_F(Bundles, UploadQuestionsAndRefusals)
{
    struct SCase
    {
        const char* name;
        std::vector<SFileSpec> files;
        std::vector<int> answers;
        const char* question;  // the first question's start, empty: none
        const char* ending;    // status text, or the start of the error box
    };
    // The last row has no files of its own; the loop below fills in nine programs. One of them is
    // ByName, whose sample is missing, yet no question is expected: the size of the selection is
    // refused before dependencies are asked about.
    const SCase cases[] = {
        {"a sample missing by name", {SFileSpec(kProgram, 1, 0)}, {wxID_YES},
         "1 program cannot find its used pianos/samples.", "Bundle uploaded successfully."},
        {"declining the missing sample", {SFileSpec(kProgram, 1, 0)}, {wxID_NO}, "1 program cannot", "Bundle upload cancelled."},
        {"the only program missing by location", {SFileSpec(kProgram, 1, 1)}, {}, "",
         "Bundle Upload Failed: The program \"ByPlace\" cannot find 1 of its"},
        {"one of two missing by location", {SFileSpec(kProgram, 1, 1), SFileSpec(kProgram, 0, 0)}, {wxID_NO},
         "The program \"ByPlace\" cannot find 1", "Bundle Upload Failed: Bundle upload cancelled due to missing dependencies."},
        {"more than bank 0 holds", {}, {}, "", "Bundle Upload Failed: The Program Bundle cannot contain all the selected sounds"},
    };
    // Banks of 8 locations, so that a selection of 9 is one too many. ByName and ByPlace refer to
    // samples that are not on the instrument, one by name and one by location 0/9.
    Connect(SimInstrument::MakeBundlePersona(4, 8), [](SimInstrument::CSimFileTransfer& fs) {
        TwoProgramsSharingASample(fs);
        Put(fs, kProgram, 1, 0, "ByName", kProgramType, 6).deps = {SimInstrument::DepByName(kSampLib, "Gone 1.0", false)};
        Put(fs, kProgram, 1, 1, "ByPlace", kProgramType, 7).deps = {
            SimInstrument::DepByLocation(kSampLib, 0, 9, false)};
        for (unsigned l = 2; l < 8; ++l)
            Put(fs, kProgram, 2, l, "Many " + std::to_string(l), kProgramType, uint8_t(10 + l));
    });
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The connection is shared by the cases, so what the last one left behind is cleared by
        // hand. A stale status line would end the wait below at once.
        window->status.clear();
        window->errors.clear();
        questions.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        std::vector<SFileSpec> files = c.files;
        // Nine existing programs from three banks: locations 0 and 1 of bank 0, locations 2 to 7
        // of bank 2 and location 0 of bank 1, which makes 2 + 6 + 1.
        if (files.empty())
            for (unsigned l = 0; l < 9; ++l)
                files.push_back(l < 2 ? SFileSpec(kProgram, 0, l) : l == 8 ? SFileSpec(kProgram, 1, 0) : SFileSpec(kProgram, 2, l));
        ASSERT_EQ(Feature().Upload(files, CLocalFile::S_GetPtr(BundlePath(c.name)), kNone), CBundle::kResult_Success);
        // Also asks for the feature's state to be back at 0, since the next case starts an upload
        // on the same feature and would find it busy.
        ASSERT_TRUE(RunUntil([&] {
            return manager->IsIdle() && Feature().GetState() == 0 &&
                   (Contains(window->status, c.ending) || !window->errors.empty());
        }));
        // A colon in the expected ending marks an error box, because the recorder joins caption
        // and message with one. Endings without a colon are looked for in the status lines.
        if (std::string(c.ending).find(':') != std::string::npos)
        {
            ASSERT_EQ(window->errors.size(), 1u);
            EXPECT_EQ(window->errors[0].rfind(c.ending, 0), 0u) << window->errors[0];
        }
        else
            EXPECT_TRUE(Contains(window->status, c.ending)) << ::testing::PrintToString(window->status);
        if (*c.question)
        {
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].rfind(c.question, 0), 0u) << questions[0];
        }
        else
            EXPECT_TRUE(questions.empty()) << ::testing::PrintToString(questions);
    }
    // The selection's text, in full.
    window->errors.clear();
    std::vector<SFileSpec> nine;
    for (unsigned l = 0; l < 9; ++l)
        nine.push_back(l < 2 ? SFileSpec(kProgram, 0, l) : l == 8 ? SFileSpec(kProgram, 1, 0) : SFileSpec(kProgram, 2, l));
    answers = {wxID_YES};
    ASSERT_EQ(Feature().Upload(nine, CLocalFile::S_GetPtr(BundlePath("nine")), kNone), CBundle::kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return !window->errors.empty() && manager->IsIdle(); }));
    // The box is checked again for its numbers: 9 selected against the 8 locations of a bank.
    EXPECT_NE(window->errors[0].find("You have made a selection of 9 programs.\nA Program Bundle can contain up to 8 "
                                     "programs.\n\nPlease make a smaller selection, and try again."),
              std::string::npos)
        << window->errors[0];
    // The refusal comes before anything is written, so no bundle file may be left at the chosen
    // path.
    EXPECT_FALSE(wxFileName::FileExists(BundlePath("nine")));
}

// Uploads the same selection twice to the same path. The first run keeps a question open while
// transfers finish, the second updates the existing bundle. In the update the programs are read
// again, but the samples that did not change are taken from the old bundle.
TEST_F(Bundles, UpdatingReusesUnchangedSoundsAndCompletionsDuringAQuestionAreCounted)
{
    Connect(SimInstrument::MakeBundlePersona(), [](SimInstrument::CSimFileTransfer& fs) {
        TwoProgramsSharingASample(fs);
        Put(fs, kProgram, 0, 2, "Odd", kProgramType, 6).deps = {SimInstrument::DepByName(kSampLib, "Gone 1.0", false)};
    });
    const wxString path = BundlePath("Update");
    const std::vector<SFileSpec> selection{SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 2)};
    // The question about the missing sample is open while the uploads complete.
    answers = {wxID_YES};
    // Turns the event loop for 1500 ms while the question is on screen. Transfers already started
    // end during that time, and the upload must count them, or it would wait afterwards for
    // completions that have already come.
    onQuestion = [&] { UsbTestSupport::RunFor(1500); };
    ASSERT_EQ(Feature().Upload(selection, CLocalFile::S_GetPtr(path), kNone), CBundle::kResult_Success);
    ASSERT_TRUE(Ends("Bundle uploaded successfully."))
        << ::testing::PrintToString(window->errors) << ::testing::PrintToString(window->status);

    onQuestion = nullptr;
    // The log, status and questions of the first run are dropped so that the checks below see the
    // update alone. Two answers are prepared: the first for the question about updating, the
    // second for the missing sample.
    Fs()->ClearLog();
    window->status.clear();
    questions.clear();
    answers = {wxID_YES, wxID_YES};
    ASSERT_EQ(Feature().Upload(selection, CLocalFile::S_GetPtr(path), kNone), CBundle::kResult_Success);
    ASSERT_TRUE(Ends("Bundle uploaded successfully."))
        << ::testing::PrintToString(window->errors) << ::testing::PrintToString(window->status);
    ASSERT_GE(questions.size(), 1u);
    EXPECT_EQ(questions[0], "A Program Bundle with this file name already exists.\n\nDo you wish to update this Program "
                            "Bundle?");
    const std::vector<std::string> reads = Reads();
    // The bundle also holds the samples of "Pad". They would show here as "2/..." if they had been
    // read again.
    EXPECT_EQ(reads, (std::vector<std::string>{"0/0/0", "0/0/2"})) << "only the programs are uploaded again";

    // Declining the update leaves the bundle as it was.
    answers = {wxID_NO};
    // Declining ends the call itself with a cancel result, so there is no later ending to wait
    // for.
    EXPECT_EQ(Feature().Upload(selection, CLocalFile::S_GetPtr(path), kNone), CBundle::kResult_Cancel);
    // Busy and empty.
    EXPECT_EQ(Feature().Upload({}, CLocalFile::S_GetPtr(path), kNone), CBundle::kResult_Argument);
    CLocalFileCollection none;
    EXPECT_EQ(Feature().Download(CLocalFile::S_GetPtr(""), SFileSpec(kProgram), none), CBundle::kResult_Argument);
}

// Selects the sample itself. In the second run it is unchanged and is taken from the old bundle,
// so no transfer runs and no completion arrives that could trigger the packing. The upload must
// reach its ending all the same.
TEST_F(Bundles, AnUpdateWithNothingChangedStillPacks)
{
    Connect(SimInstrument::MakeBundlePersona(), TwoProgramsSharingASample);
    const wxString path = BundlePath("Piano");
    ASSERT_EQ(Feature().Upload({SFileSpec(kSampLib, 0, 0)}, CLocalFile::S_GetPtr(path), kNone), CBundle::kResult_Success);
    ASSERT_TRUE(Ends("Bundle uploaded successfully."));
    window->status.clear();
    Fs()->ClearLog();
    answers = {wxID_YES};
    ASSERT_EQ(Feature().Upload({SFileSpec(kSampLib, 0, 0)}, CLocalFile::S_GetPtr(path), kNone), CBundle::kResult_Success);
    ASSERT_TRUE(Ends("Bundle uploaded successfully."))
        << ::testing::PrintToString(window->errors) << ::testing::PrintToString(window->status);
    // Proves that the second run really had nothing to transfer; otherwise the test would pass
    // without covering its case.
    EXPECT_TRUE(Reads().empty());
}

// The cancel button is pressed at two moments. During the transfers the upload ends with a status
// line alone; while packing it also shows an error box. In both cases no file may remain at the
// bundle's path.
TEST_F(Bundles, CancelDuringTransfersOrPacking)
{
    struct SCase
    {
        const char* name;
        const char* cancelAt;
        const char* status;
        const char* error;
    };
    // The status text at which the cancel is pressed selects the phase. If the wording of that
    // line changed, the cancel would not happen and the expected ending would be missing.
    const SCase cases[] = {
        {"during the transfers", "Uploading Pad...", "Bundle upload cancelled.", ""},
        {"while packing", "Creating program bundle...", "Unable to create program bundle",
         "Bundle Upload Failed: Unable to create program bundle"},
    };
    Connect(SimInstrument::MakeBundlePersona(), TwoProgramsSharingASample);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        window->status.clear();
        window->errors.clear();
        window->cancelAt = c.cancelAt;
        const wxString path = BundlePath(c.name);
        ASSERT_EQ(Feature().Upload({SFileSpec(kProgram, 0, 0)}, CLocalFile::S_GetPtr(path), kNone),
                  CBundle::kResult_Success);
        // Waits for the feature to come to rest instead of for a success text, since neither case
        // ends well.
        ASSERT_TRUE(RunUntil([&] { return Feature().GetState() == 0 && manager->IsIdle(); }));
        EXPECT_TRUE(Contains(window->status, c.status)) << ::testing::PrintToString(window->status);
        EXPECT_EQ(window->errors, *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        EXPECT_FALSE(wxFileName::FileExists(path)) << "a cancelled pack leaves no bundle";
    }
}

// Makes a bundle of the given programs on a first instrument, then connects the second.
class Downloads : public Bundles
{
protected:
    // Uploads the files and returns the path of the bundle. The source is stored in the bundle and
    // may later lead the wizard to a bank. The first instrument stays connected until the test
    // calls Connect for the second one.
    wxString MakeBundle(const std::vector<SFileSpec>& files, unsigned source,
                        const std::function<void(SimInstrument::CSimFileTransfer&)>& fill)
    {
        Connect(SimInstrument::MakeBundlePersona(4, 16), fill);
        // A new number for each bundle keeps the path free. An existing file would bring up the
        // question about updating it.
        const wxString path = BundlePath(wxString::Format("made%zu", made++));
        // A function that returns a value cannot use the ASSERT macros, so a failure is recorded
        // here and the test goes on.
        EXPECT_EQ(Feature().Upload(files, CLocalFile::S_GetPtr(path), source), CBundle::kResult_Success);
        EXPECT_TRUE(Ends("Bundle uploaded successfully.")) << ::testing::PrintToString(window->errors);
        questions.clear();
        return path;
    }
    size_t made = 0;
};

// Three programs in bank 3 of the first instrument.
void BankThree(SimInstrument::CSimFileTransfer& fs)
{
    // One sample shared by three programs at locations 0 to 2. The programs get the seeds 20, 21
    // and 22, so their contents differ from each other.
    Put(fs, kSampLib, 0, 0, "Strings 1.0", kSampleType, 3);
    for (unsigned l = 0; l < 3; ++l)
        Put(fs, kProgram, 3, l, "Three " + std::to_string(l), kProgramType, uint8_t(20 + l)).deps = {
            SimInstrument::DepByName(kSampLib, "Strings 1.0")};
}

// The bundle was uploaded with bank 3 as its source, and the wizard then offers to replace that
// bank without the test choosing it. The deletions must be complete before the first file is
// created, as the log of requests shows.
TEST_F(Downloads, ReplacingABankDeletesItsProgramsBeforeAnyDownload)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0), SFileSpec(kProgram, 3, 1), SFileSpec(kProgram, 3, 2)},
                                     3, BankThree);
    // Twelve old programs against three new ones. Nine places stay empty afterwards, so the
    // deletion has to cover the bank and not just the places that are written again.
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer& fs) {
        for (unsigned l = 0; l < 12; ++l)
            Put(fs, kProgram, 3, l, "Old " + std::to_string(l), kProgramType, uint8_t(40 + l));
    });
    Fs()->ClearLog();
    unsigned bank = 0;
    bool replace = false;
    onWizard = [&](BundleDialog::CDlgBundleDownload& wizard) {
        bank = wizard.GetDestinationBank();
        replace = wizard.IsReplaceBank();
        return int(wxID_OK);
    };
    answers = {wxID_YES};
    CLocalFileCollection downloaded;
    ASSERT_EQ(Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
              CBundle::kResult_Success);
    EXPECT_EQ(bank, 3u);
    EXPECT_TRUE(replace);
    ASSERT_EQ(questions.size(), 1u);
    // The text counts banks from one, so index 3 is shown as Program 4.
    EXPECT_EQ(questions[0], "The entire contents of Program 4 will be replaced.\n\nDo you wish to continue?");
    ASSERT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    // Counts the delete requests that lie before the first create. All 12 must be there; a later
    // deletion could hit a program that has just been downloaded.
    const auto ids = Fs()->GetLogIds();
    const auto firstCreate = std::find(ids.begin(), ids.end(), SimFT::eReqFileCreate);
    EXPECT_EQ(std::count(ids.begin(), firstCreate, SimFT::eReqFileDelete), 12);
    for (unsigned l = 0; l < 3; ++l)
    {
        ASSERT_NE(Fs()->FindFile(kProgram, 3, l), nullptr);
        EXPECT_EQ(Fs()->FindFile(kProgram, 3, l)->name, "Three " + std::to_string(l));
    }
}

// The change arrives at the worst moment, between the planning of the download and its start. The
// download must go through as planned, and the manager reads the deletion afterwards.
TEST_F(Downloads, AChangeAtThePanelWhileTheWizardIsOpenIsReadAfterTheDownload)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0)}, kNone, BankThree);
    Connect(SimInstrument::MakeBundlePersona(4, 16),
            [](SimInstrument::CSimFileTransfer& fs) { Put(fs, kProgram, 1, 0, "Other", kProgramType, 9); });
    // Asks the manager's own picture, not the simulated instrument. The difference between the two
    // is the subject here: the program is gone from the instrument while the manager may still
    // list it.
    const auto listed = [&] {
        Brusk::FileManager::CPartition::CFile* file = nullptr;
        return manager->GetPartitionConst(kProgram)->GetFile(SFileSpec(kProgram, 1, 0), &file) == 0 && file;
    };
    // Makes sure the program is known at the start, or the final check for its absence would prove
    // nothing.
    ASSERT_TRUE(listed());
    // While the wizard is open a program is deleted at the instrument's panel; the user confirms
    // as the report of it comes in.
    onWizard = [&](BundleDialog::CDlgBundleDownload&) {
        Fs()->PanelDeleteFile(kProgram, 1, 0);
        RunUntil([&] { return !manager->IsIdle() || !listed(); });
        return int(wxID_OK);
    };
    CLocalFileCollection downloaded;
    ASSERT_EQ(Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
              CBundle::kResult_Success)
        << ::testing::PrintToString(window->status) << ::testing::PrintToString(window->errors);
    ASSERT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    EXPECT_NE(Fs()->FindFile(kProgram, 0, 0), nullptr);
    EXPECT_TRUE(RunUntil([&] { return !listed() && manager->IsIdle(); })) << "the change is read after the download";
}

// One bundle and three endings: placed at the location it was dropped on, nothing to do because
// the instrument already has the files, and cancelled in the wizard.
TEST_F(Downloads, EndingsAndPlacement)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0), SFileSpec(kProgram, 3, 1)}, kNone, BankThree);
    struct SCase
    {
        const char* name;
        SFileSpec target;
        bool sameInstrument;
        int wizardAnswer;
        const char* status;
        unsigned bank, location;  // where the first program lands
    };
    // The dropped location is bank 1, location 5, and the first of the two programs must land
    // exactly there. The other rows leave bank and location at 0, since they write nothing and the
    // fields are not read.
    const SCase cases[] = {
        {"onto the dropped location", SFileSpec(kProgram, 1, 5), false, wxID_OK, "Bundle downloaded successfully.", 1, 5},
        {"up to date", SFileSpec(kProgram, kNone, kNone), true, wxID_OK, "Instrument is up to date.", 0, 0},
        {"wizard cancelled", SFileSpec(kProgram, 1, 5), false, wxID_CANCEL, "Bundle download cancelled.", 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The instrument that made the bundle has the same content, so connecting with the same
        // fill gives the up-to-date case. The others start empty.
        if (c.sameInstrument)
            Connect(SimInstrument::MakeBundlePersona(4, 16), BankThree);
        else
            Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer&) {});
        questions.clear();
        onWizard = [&](BundleDialog::CDlgBundleDownload&) { return c.wizardAnswer; };
        CLocalFileCollection downloaded;
        // The result is not checked, because it differs between the cases. The status line that
        // follows tells them apart.
        Feature().Download(CLocalFile::S_GetPtr(path), c.target, downloaded);
        ASSERT_TRUE(RunUntil([&] { return Contains(window->status, c.status) && manager->IsIdle(); }))
            << ::testing::PrintToString(window->status) << ::testing::PrintToString(window->errors);
        if (std::string(c.status) == "Bundle downloaded successfully.")
        {
            ASSERT_NE(Fs()->FindFile(kProgram, c.bank, c.location), nullptr);
            EXPECT_EQ(Fs()->FindFile(kProgram, c.bank, c.location)->name, "Three 0");
        }
        if (c.sameInstrument)
        {
            EXPECT_EQ(questions, std::vector<std::string>{"All files are already downloaded to instrument."});
        }
    }
}

// A suggested-deletions page that shows nothing.
struct CBlankPage : IBundleAutoDeletePage
{
    // The panel is a child of the given parent and is destroyed with it, as wxWidgets does for
    // child windows. The page keeps a plain pointer and must not delete it.
    explicit CBlankPage(wxWindow* parent) : window(new wxPanel(parent)) {}
    wxWindow* GetWindow() override { return window; }
    void Populate() override {}
    bool IsDownloadOnlyPrograms() const override { return false; }
    wxWindow* window;
};

// A repairer that knows every named sound and records the repairs asked for.
class CRecordingRestore : public IBundleRestore
{
public:
    // Writes into a list owned by the test, which therefore has to outlive the repairer.
    explicit CRecordingRestore(std::vector<std::string>& log) : m_log(log) {}
    // A fixed size for any name, which makes each sound look available and small. With a negative
    // size the wizard would treat the file as unreadable.
    int64_t GetRequiredSizeFromLocalFile(const wxString&) override { return 4096; }
    int64_t GetRequiredSizeFromLibrary(const wxString&) override { return 4096; }
    void ClearSuggestedDeleteList() override { m_list.Clear(); }
    void BuildSuggestedDeleteList(const Brusk::FileManager::CPartition&, std::set<wxString>) override {}
    bool PopulateSuggestedDeleteList(const Brusk::FileManager::CPartition&, std::set<const CInstrFile*>,
                                     int64_t) override
    {
        return false;
    }
    const Brusk::FileManager::Util::CSuggestedFileList& GetSuggestedDeleteList() const override { return m_list; }
    int RequestDelete() override { return 0; }
    int RequestRepair(const wxString& name, const wxString& partition) override
    {
        // One entry per request, as "partition:file name". The name includes its extension, as the
        // test's expectation shows.
        m_log.push_back(partition.utf8_string() + ":" + name.utf8_string());
        return 0;
    }
    // Sounds are assigned by extension alone: sample files to the sample partition, and -1 for a
    // name that belongs nowhere.
    int GetPartitionFromFileName(const wxString& name) override { return name.EndsWith(".tsmp4") ? int(kSampLib) : -1; }
    std::unique_ptr<IBundleAutoDeletePage> CreateAutoDeletePage(wxWindow* parent, IBundleAutoDelete&, int,
                                                                const wxSize&, const wxString&,
                                                                const wxString&) override
    {
        return std::make_unique<BundleTests::CBlankPage>(parent);
    }
    void GenerateAutoDeleteReport() override {}

private:
    std::vector<std::string>& m_log;
    Brusk::FileManager::Util::CSuggestedFileList m_list;
};

class CLibrary : public ISoundLibraryQuery
{
public:
    // Registers itself as the process-wide source of library answers for as long as it lives. Keep
    // it as a local of the test, so that leaving the test takes the registration back.
    CLibrary() { SetSoundLibraryQuery(this); }
    ~CLibrary() { SetSoundLibraryQuery(nullptr); }
    // Answers with an address for whatever name is asked, without checking that it exists. Nothing
    // is fetched from it in this test.
    wxString GetFileUrlFromName(wxString const& name) override { return "https://library/" + name; }
    wxString GetFileUrlFromNameLibrary(wxString const& name) override { return GetFileUrlFromName(name); }
    bool FileExistsOnKeyboard(wxString const&) override { return false; }
};

// The archive is repacked without the sample while its description still names it. The download
// must write the program, and then ask the repairer once for the missing sound.
TEST_F(Downloads, ASoundTheBundleOnlyNamesIsRepairedAfterTheDownload)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0)}, kNone, BankThree);
    // Take the sample out of the bundle, as a bundle that only names it.
    Brusk::FileSystem::CTempFolder unpacked(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const std::string folder = unpacked.GetDir().utf8_string();
    // The old bundle is deleted before zipping, because zip adds to an existing archive and the
    // sample would stay in it. The -0 option stores the files without compression.
    ASSERT_EQ(std::system(("cd '" + folder + "' && unzip -q '" + path.utf8_string() +
                           "' && rm -r 'Samp Lib' && rm '" + path.utf8_string() + "' && zip -q -0 -r '" +
                           path.utf8_string() + "' .")
                              .c_str()),
              0);
    std::vector<std::string> repairs;
    // Set before Connect, so that the factory is already in place when the new manager and its
    // feature are built.
    IBundleRestore::S_SetFactory([&](Brusk::FileManager::ICommandEx&, IBundleRestoreOwner&) {
        return std::make_unique<CRecordingRestore>(repairs);
    });
    CLibrary library;
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer&) {});
    CLocalFileCollection downloaded;
    ASSERT_EQ(Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
              CBundle::kResult_Success);
    ASSERT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    // One request, although the sample is named by the description and missing in the archive. The
    // count of downloaded files below stays at the program alone, since the sound did not come
    // from the bundle.
    EXPECT_EQ(repairs, std::vector<std::string>{"Samp Lib:Strings 1.0.tsmp4"});
    EXPECT_EQ(downloaded.GetCnt(), 1u);
}

// Unpacks a bundle into folder, runs the shell command there, and packs the folder as the bundle again.
void Rework(const wxString& bundle, const std::string& folder, const std::string& command)
{
    // The folder should be empty, as unzip would otherwise ask before overwriting. The steps are
    // joined with &&, so a failing command stops the chain before the old bundle is removed.
    const std::string path = bundle.utf8_string();
    ASSERT_EQ(std::system(("cd '" + folder + "' && unzip -q '" + path + "' && " + command + " && rm '" + path +
                           "' && zip -q -0 -r '" + path + "' .")
                              .c_str()),
              0);
}

// The repairer registered at start-up over the real Sound Library: a sound the
// bundle only names, found in the library's file cache, reaches the instrument
// after the programs.
TEST_F(Downloads, TheRegisteredRepairerSendsASoundTheBundleOnlyNames)
{
    using Brusk::SoundLibrary::CSoundLibrary;
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0)}, kNone, BankThree);
    Brusk::FileSystem::CTempFolder unpacked(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    Brusk::FileSystem::CTempFolder cache(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const std::string data = cache.GetDir().utf8_string() + "/Data";
    // Moves the sample files from the unpacked bundle to the Data folder of the cache and removes
    // what is left of their folder. The library can then find the sound locally, while the bundle
    // merely names it.
    Rework(path, unpacked.GetDir().utf8_string(),
           "mkdir -p '" + data + "' && find 'Samp Lib' -name '*.tsmp4' -exec mv {} '" + data + "' ';' && rm -r 'Samp Lib'");
    ASSERT_TRUE(wxFileName::FileExists(wxString::FromUTF8(data) + "/Strings 1.0.tsmp4"));

    // The library is set up without its worker and with a data folder of its own. The reporter
    // swallows messages, so a catalogue that cannot be reached does not open a box.
    CSoundLibrary::STestConfig config;
    config.dataFolder = dir.GetDir();
    config.worker = false;
    config.catalogUrl = wxS("https://127.0.0.1:9/catalogue.xml");  // nothing listens there
    CSoundLibrary::S_SetTestConfig(config);
    CSoundLibrary::S_SetMessageReporter([](const wxString&, const wxString&) {});
    // Installs the repair steps for the whole process. The end of the test removes them again,
    // since later tests expect none.
    Brusk::FileManager::View::RegisterRepairSteps();
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer&) {});
    CSoundLibrary& library = *CSoundLibrary::S_Get();
    // The library is told about the manager twice, through two overloads. The cast selects the
    // second one, which also takes a function returning the folder of the file cache.
    library.SetProtocolManager(manager.get());
    library.SetProtocolManager(static_cast<Brusk::FileManager::ICommandEx*>(manager.get()),
                               [&] { return cache.GetDir(); });

    CLocalFileCollection downloaded;
    const auto result = Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded);
    EXPECT_EQ(result, CBundle::kResult_Success)
        << ::testing::PrintToString(questions) << ::testing::PrintToString(window->status);
    EXPECT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    EXPECT_EQ(downloaded.GetCnt(), 1u) << "the bundle carried the program only";
    // Looks in the whole first bank, because the location is chosen by the download. The complete
    // flag matters: a file shows up under its name as soon as it is created, before its content
    // has arrived.
    const auto arrived = [&] {
        for (unsigned l = 0; l < 16; ++l)
            if (const SimInstrument::SSimFile* file = Fs()->FindFile(kSampLib, 0, l);
                file && file->name == "Strings 1.0" && file->complete)
                return true;
        return false;
    };
    // The bundle's success is reported before the sound is written, so its arrival needs a wait of
    // its own.
    EXPECT_TRUE(RunUntil(arrived)) << ::testing::PrintToString(window->errors);
    EXPECT_TRUE(RunUntil([&] { return manager->IsIdle(); }));

    // The manager goes first, then the library, and then the configuration and the registered
    // steps are reset. These are all process-wide and would otherwise affect the tests that run
    // afterwards.
    manager.reset();
    CSoundLibrary::S_DestroyForTests();
    CSoundLibrary::S_SetTestConfig({});
    CSoundLibrary::S_SetMessageReporter(nullptr);
    Brusk::FileManager::View::RegisterTranscodeStep(nullptr);
    Brusk::FileManager::View::RegisterRestoreStep(nullptr);
}

// The contents report against an instrument that holds some of the bundle's
// files: unchanged, changed, or not at all; the held ones are drawn grey.
TEST_F(Downloads, ContentsReportRemarksWhatTheInstrumentHolds)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0), SFileSpec(kProgram, 3, 1)}, kNone, BankThree);
    // The sample has the same seed as in the bundle but lies at location 4 instead of 0, and must
    // still be recognised. "Three 0" has the seed 99 instead of 20, so name and place agree while
    // the content does not. "Three 1" is absent.
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer& fs) {
        Put(fs, kSampLib, 0, 4, "Strings 1.0", kSampleType, 3);             // as in the bundle
        Put(fs, kProgram, 3, 0, "Three 0", kProgramType, 99);               // other content
    });
    Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    ASSERT_EQ(std::system(("cd '" + folder.GetDir().utf8_string() + "' && unzip -q '" + path.utf8_string() + "'").c_str()),
              0);
    // Reads the unpacked description directly, so the report can be made without starting a
    // download.
    CMetaIn meta(folder.GetDir() + "/" + kNameMetaFile);
    ASSERT_TRUE(meta.Load());
    const auto tree = std::make_unique<CFileTree>(meta.GetDeps(), Brusk::FileSystem::CFolder(folder.GetDir()));
    std::vector<std::string> rows;
    // Flattens the report's data to one line per file: partition, name with its remark, and
    // whether it is drawn grey. A file with differing content counts as downloaded too, so it is
    // grey with the longer remark.
    for (const auto& [key, list] : BundleDialog::GetFileInfo(&Feature().GetRepairer(), *tree, *manager))
        for (const BundleDialog::SInfo& row : list)
            rows.push_back(key.utf8_string() + "|" + row.name.utf8_string() + "|" + (row.downloaded ? "grey" : "-"));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"program|Three 0 (already downloaded, but content differs)|grey",
                                              "program|Three 1|-", "samp lib|Strings 1.0 (already downloaded)|grey"}));

    // Takes the place of the real desktop while the report is generated, so that no browser is
    // opened by the test.
    TestSupport::CRecordingDesktop desktop;
    const wxString report =
        BundleDialog::GenerateBundleContentsReport(&Feature().GetRepairer(), *tree, *manager, "program");
    wxString html;
    ASSERT_TRUE(wxFFile(report, "rb").ReadAll(&html, wxConvUTF8));
    for (const char* cell : {"<td class=\"downloaded\">Three 0 (already downloaded, but content differs)</td>",
                             "<td>Three 1</td>", "<td class=\"downloaded\">Strings 1.0 (already downloaded)</td>"})
        EXPECT_NE(html.Find(cell), wxNOT_FOUND) << cell << "\n" << html;
}

// A bundle of "Pad" whose "Bells 1.0" differs from the instrument's edited
// copy, the replace question answered Yes: the sample is replaced as a drop
// replaces it, beside the old copy where the partition has room for both,
// else after deleting it. A refused create keeps the old copy where it was
// not deleted and names it where it was; the first box says why.
TEST_F(Downloads, ADifferingSampleIsReplacedAsADropReplacesIt)
{
    // The bundle holds Pad with both of its samples, where Bells has the content of seed 2.
    const wxString path = MakeBundle({SFileSpec(kProgram, 0, 0)}, kNone, TwoProgramsSharingASample);
    // The contents follow from Put: seed 9 gives 209 bytes of value 9 for the edited copy, seed 2
    // gives 202 bytes of value 2 for the bundled one.
    const std::vector<uint8_t> edited(209, 9), bundled(202, 2);
    const char* named = "\"Bells 1.0\" was deleted, but the file that replaces it was not written";
    struct SCase
    {
        const char* name;
        bool roomForBoth;
        bool createRefused;
        const std::vector<uint8_t>* bells;  // on the instrument afterwards, null: none
        bool deletedFirst;
    };
    // With room for both copies the new one is written first, so a refused create leaves the
    // edited copy. Without room the old one must go first, and a refused create then leaves no
    // Bells at all, which is the case where the user must be told its name.
    const SCase cases[] = {
        {"room for both", true, false, &bundled, false},
        {"room for both, the create refused", true, true, &edited, false},
        {"no room for both", false, false, &bundled, true},
        {"no room for both, the create refused", false, true, nullptr, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connect(SimInstrument::MakeBundlePersona(4, 16), [&](SimInstrument::CSimFileTransfer& fs) {
            TwoProgramsSharingASample(fs);
            // Overwrites the Bells that the line above has put at location 1. The programs and
            // Strings stay equal to the bundle, so Bells is the single file that needs replacing.
            Put(fs, kSampLib, 0, 1, "Bells 1.0", kSampleType, 9);
            fs.Partition(kSampLib).info.usageUnknown = true;  // compared by checksum
            if (!c.roomForBoth)
            {
                // Shrinks the partition to two blocks while it already holds two samples, and
                // turns off erasing. A second copy of Bells then cannot be written beside the
                // first.
                fs.Partition(kSampLib).info.eraseSupported = false;
                fs.Partition(kSampLib).totalBlocks = 2;
            }
        });
        if (c.createRefused)
            Fs()->AddFault(SimFT::eReqFileCreate, {});
        Fs()->ClearLog();
        window->errors.clear();
        CLocalFileCollection downloaded;
        CBundle::EResult result = CBundle::kResult_Unknown;
        // The replace question does not pass through the feature's own modal hook, so the
        // wxWidgets testing hook answers it and fails the test if it does not appear. The wizard
        // still goes to Answer, which accepts it.
        wxTEST_DIALOG(
            result = Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
            wxExpectModal<wxMessageDialog>(wxID_YES));
        ASSERT_EQ(result, CBundle::kResult_Success) << ::testing::PrintToString(window->errors);
        ASSERT_TRUE(RunUntil([&] {
            return manager->IsIdle() && (Contains(window->status, "Bundle downloaded successfully.") ||
                                         !window->errors.empty());
        })) << ::testing::PrintToString(window->status);
        const auto ids = Fs()->GetLogIds();
        // std::find returns end() for a request that was not sent. A run without any deletion
        // therefore compares as not deleted first, and needs no special case.
        const auto firstDelete = std::find(ids.begin(), ids.end(), SimFT::eReqFileDelete);
        const auto firstCreate = std::find(ids.begin(), ids.end(), SimFT::eReqFileCreate);
        EXPECT_EQ(firstDelete < firstCreate, c.deletedFirst);
        const SimInstrument::SSimFile* bells = nullptr;
        // Searched by name, because the new copy may lie at another location than the old one.
        for (unsigned l = 0; l < 16 && !bells; ++l)
            if (const SimInstrument::SSimFile* file = Fs()->FindFile(kSampLib, 0, l); file && file->name == "Bells 1.0")
                bells = file;
        if (c.bells)
        {
            ASSERT_NE(bells, nullptr);
            EXPECT_EQ(bells->data, *c.bells);
        }
        else
            EXPECT_EQ(bells, nullptr);
        if (!c.createRefused)
            EXPECT_TRUE(window->errors.empty()) << ::testing::PrintToString(window->errors);
        else
        {
            ASSERT_FALSE(window->errors.empty());
            const std::string& first = window->errors.front();
            EXPECT_EQ(first.rfind("Bundle Download Failed: Download failed: ", 0), 0u) << first;
            // The sentence about the lost file may be in a later box than the first, so all of
            // them are searched. It must appear exactly when Bells is gone; where the old copy
            // survived it would be wrong.
            const bool told = std::any_of(window->errors.begin(), window->errors.end(),
                                          [&](const std::string& e) { return e.find(named) != std::string::npos; });
            EXPECT_EQ(told, c.bells == nullptr) << ::testing::PrintToString(window->errors);
            EXPECT_FALSE(Contains(window->status, "Bundle downloaded successfully."));
        }
        // Also after a failure the manager must show what the instrument really holds, including a
        // deletion whose replacement was refused.
        EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && !manager->GetInvalidate().IsPending(); }));
        EXPECT_EQ(FeatureEndToEndTests::ImageDifferences(*manager, *Fs()), std::vector<std::string>());
    }
}

// Answers a replace question, pulling the cable first at the question of the given turn.
class CUnplugAtQuestion : public wxExpectModalBase<wxMessageDialog, CUnplugAtQuestion>
{
public:
    CUnplugAtQuestion(int answer, std::function<void()> atShow) : m_answer(answer), m_atShow(std::move(atShow)) {}

protected:
    int OnInvoked(wxMessageDialog*) const override
    {
        // Runs the callback while the question counts as open, then gives the answer. The download
        // thus gets a normal reply from a dialog during which its connection has disappeared.
        m_atShow();
        return m_answer;
    }

private:
    int m_answer;
    std::function<void()> m_atShow;
};

// The cable pulled while the replace question of one of the bundle's files is
// shown: the download stops when the question returns, asks nothing more,
// writes and deletes nothing and reads no partition of the closed connection.
TEST_F(Downloads, ACablePulledAtAReplaceQuestionStopsTheDownload)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 0, 0)}, kNone, TwoProgramsSharingASample);
    struct SCase
    {
        const char* name;
        int unplugAt;  // the question the cable is pulled at: 0 the first, 1 the second
        int answer;    // the answer to that question
    };
    const SCase cases[] = {
        {"at the first question, answered Yes", 0, wxID_YES},
        {"at the first question, answered No", 0, wxID_NO},
        {"at the second question, answered Yes", 1, wxID_YES},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connect(SimInstrument::MakeBundlePersona(4, 16), [&](SimInstrument::CSimFileTransfer& fs) {
            TwoProgramsSharingASample(fs);
            // Both samples changed since they were bundled: each one's download asks.
            Put(fs, kSampLib, 0, 1, "Bells 1.0", kSampleType, 9);
            Put(fs, kSampLib, 0, 0, "Strings 1.0", kSampleType, 8);
            fs.Partition(kSampLib).info.usageUnknown = true;  // compared by checksum
        });
        Fs()->ClearLog();
        int shown = 0;
        const auto unplug = [&] {
            // Counts the questions shown so far and acts on the chosen one. For unplugAt 1 the
            // first call sees 0 and returns, the second sees 1 and pulls the cable.
            if (shown++ != c.unplugAt)
                return;
            instrument->Unplug();
            // Waits up to 3000 ms until the manager has noticed the loss, and then a little
            // longer, so that its cleaning up happens while the question is still open and not
            // after it.
            EXPECT_TRUE(RunUntil([&] { return !manager->IsPortConnected(); }, 3000));
            UsbTestSupport::RunFor(200);
        };
        // If the cable is to be pulled at the second question, the first has to be answered Yes to
        // get there. Otherwise the answer of the case applies at once.
        const int first = c.unplugAt == 0 ? c.answer : int(wxID_YES);
        CLocalFileCollection downloaded;
        CBundle::EResult result = CBundle::kResult_Unknown;
        // The second expectation is optional, because in two of the cases no second question may
        // come. Both use the same counter, so the check below tells how many were really shown.
        wxTEST_DIALOG(
            result = Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
            CUnplugAtQuestion(first, unplug), CUnplugAtQuestion(c.answer, unplug).Optional());
        EXPECT_EQ(shown, c.unplugAt + 1);
        EXPECT_EQ(result, CBundle::kResult_Cancel);
        EXPECT_EQ(downloaded.GetCnt(), 0u);
        // Gives work that should have been stopped a chance to show itself before the requests are
        // counted. The log can still be read, since the unplugged instrument object remains until
        // the next Connect.
        UsbTestSupport::RunFor(200);
        EXPECT_EQ(Count(SimFT::eReqFileCreate), 0);
        EXPECT_EQ(Count(SimFT::eReqFileDelete), 0);
        EXPECT_FALSE(Contains(window->status, "Bundle downloaded successfully."));
    }
}

// Answers the converter's summary with "Ok", keeping its text and how many
// files the instrument had been sent when it showed.
class CSummary : public wxExpectModalBase<wxMessageDialog, CSummary>
{
public:
    // The text pointer and whatever the callback refers to must outlive the dialog. Tests that
    // just want the text of a box pass an empty callback.
    CSummary(wxString* text, std::function<void()> atShow) : m_text(text), m_atShow(std::move(atShow)) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        // Called while the summary is still open, which lets a test record how far the
        // instrument's log had got at that moment.
        m_atShow();
        return wxID_NO;
    }

private:
    wxString* m_text;
    std::function<void()> m_atShow;
};

// A bundle dropped again while the feature's wizard is open is refused as
// busy, and the user is told so.
TEST_F(Downloads, ABundleDroppedWhileTheWizardIsOpenIsRefusedAsBusy)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0)}, kNone, BankThree);
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer&) {});
    wxString box;
    // Asks for the same bundle from inside its own wizard, through the manager as a drop would.
    // The outer wizard is cancelled afterwards, so that download ends without writing.
    onWizard = [&](BundleDialog::CDlgBundleDownload&) {
        CLocalFileCollection again;
        manager->Bundle_Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), again);
        return int(wxID_CANCEL);
    };
    CLocalFileCollection downloaded;
    // The box is expected as optional, so a missing one does not stop the run here; the empty text
    // then fails the check below with a clearer message.
    wxTEST_DIALOG(EXPECT_EQ(Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
                            CBundle::kResult_Cancel),
                  CSummary(&box, [] {}).Optional());
    EXPECT_TRUE(box.StartsWith("The Bundle cannot be downloaded right now.")) << box;
    // The refused request must not have opened a wizard of its own.
    EXPECT_EQ(wizards.size(), 1u);
}

// A bundle asked for while a request of the connection runs is held: it is
// written after that request has ended, with the feature's own result; the
// download log's question whether the bundle was written is answered by
// what it sent.
TEST_F(Downloads, ABundleAskedForWhileARequestRunsIsWrittenAfterIt)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0)}, kNone, BankThree);
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer&) {});
    Fs()->ClearLog();
    // Starts a listing of the partitions and leaves it unfinished, as the event loop is not
    // turned. The check that follows makes sure the bundle really meets a busy connection.
    ASSERT_EQ(manager->GetPartitionStatesAndFileListsAsync(), Brusk::FileManager::ICommand::kResult_Success);
    ASSERT_FALSE(manager->IsIdle());
    // Starts as true, so the later check for false also fails if the wizard is never shown.
    bool requestRanAtWizard = true;
    size_t loggedAtWizard = 0;
    onWizard = [&](BundleDialog::CDlgBundleDownload&) {
        requestRanAtWizard = !manager->IsIdle();
        // Remembers the length of the log when the wizard opens. It later divides the requests
        // into those before the bundle's turn and those made for it.
        loggedAtWizard = Fs()->GetLogIds().size();
        return int(wxID_OK);
    };
    const Brusk::FileManager::CLocalFilePtr bundle = CLocalFile::S_GetPtr(path);
    CLocalFileCollection files;
    wxString box;
    wxTEST_DIALOG(manager->Bundle_Download(bundle, SFileSpec(kProgram, kNone, kNone), files),
                  CSummary(&box, [] {}).Optional());
    EXPECT_TRUE(box.empty()) << box;
    // Right after the call nothing has been asked and nothing written: the bundle is held, no
    // wizard has been shown, and the question whether the download succeeded is answered with no.
    EXPECT_TRUE(manager->HasHeldWork());
    EXPECT_TRUE(manager->GetWorkInProgress().held);
    EXPECT_TRUE(wizards.empty());
    EXPECT_FALSE(manager->LatestDownloadSucceeded(bundle->GetFullName()));
    ASSERT_TRUE(Ends("Bundle downloaded successfully."))
        << ::testing::PrintToString(window->errors) << ::testing::PrintToString(window->status) << wizards.size();
    EXPECT_EQ(wizards.size(), 1u);
    EXPECT_FALSE(requestRanAtWizard);
    EXPECT_FALSE(manager->HasHeldWork());
    EXPECT_TRUE(window->errors.empty()) << ::testing::PrintToString(window->errors);
    // The request had read the partitions and ended when the bundle's wizard came; its writes came after.
    const auto ids = Fs()->GetLogIds();
    // Checked before the iterator arithmetic that follows, which would run past the end if the log
    // had been shortened in the meantime.
    ASSERT_LE(loggedAtWizard, ids.size());
    // Before the wizard the log holds the state queries of the listing and no created file; after
    // it come the creates of the bundle.
    EXPECT_GT(std::count(ids.begin(), ids.begin() + long(loggedAtWizard), SimFT::eQryPartState), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.begin() + long(loggedAtWizard), SimFT::eReqFileCreate), 0);
    EXPECT_GT(std::count(ids.begin() + long(loggedAtWizard), ids.end(), SimFT::eReqFileCreate), 0);
    bool found = false;
    for (unsigned b = 0; b < 16 && !found; ++b)
        for (unsigned l = 0; l < 16 && !found; ++l)
            if (const SimInstrument::SSimFile* file = Fs()->FindFile(kProgram, b, l))
                found = file->name == "Three 0";
    EXPECT_TRUE(found);
    EXPECT_TRUE(manager->LatestDownloadSucceeded(bundle->GetFullName()));
}

// A bundle held while a request runs never runs once the instrument it was
// asked for is unplugged: the user is told why in a box, and the next
// instrument is not written to.
TEST_F(Downloads, ABundleHeldWhenTheInstrumentIsUnpluggedIsToldAndNeverRuns)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0)}, kNone, BankThree);
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer&) {});
    // The unfinished listing makes the manager hold the bundle. Without it the download would
    // start at once and open its wizard.
    ASSERT_EQ(manager->GetPartitionStatesAndFileListsAsync(), Brusk::FileManager::ICommand::kResult_Success);
    CLocalFileCollection files;
    wxString box;
    wxTEST_DIALOG(manager->Bundle_Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), files),
                  CSummary(&box, [] {}).Optional());
    EXPECT_TRUE(box.empty()) << box;
    ASSERT_TRUE(manager->HasHeldWork());
    instrument->Unplug();
    // The loss is noticed through the event loop, not in the call that unplugs. The extra 200 ms
    // let the manager drop the held work and report it.
    ASSERT_TRUE(RunUntil([&] { return !manager->IsPortConnected(); }, 3000));
    UsbTestSupport::RunFor(200);
    EXPECT_FALSE(manager->HasHeldWork());
    // The report must give the reason and the name of the bundle, since the user asked for it some
    // time ago and has seen nothing of it so far.
    EXPECT_TRUE(Contains(window->errors, "disconnected while it waited")) << ::testing::PrintToString(window->errors);
    EXPECT_TRUE(Contains(window->errors, wxFileName(path).GetFullName().utf8_string()))
        << ::testing::PrintToString(window->errors);
    instrument->Plug();
    EXPECT_TRUE(RunUntil([&] { return Contains(window->log, "ready 0") && manager->IsIdle(); }));
    // Leaves time for a bundle that was wrongly kept to start on the new connection. The checks
    // below would pass too easily without it.
    UsbTestSupport::RunFor(300);
    EXPECT_TRUE(wizards.empty());
    EXPECT_EQ(Count(SimFT::eReqFileCreate), 0);
    EXPECT_FALSE(Contains(window->status, "Bundle downloaded successfully."));
}

// A converted bundle shows the converter's summary after its transfers were
// planned and before any of them starts.
TEST_F(Downloads, AConvertedBundleShowsTheSummaryBeforeItsTransfers)
{
    const wxString path = MakeBundle({SFileSpec(kProgram, 3, 0), SFileSpec(kProgram, 3, 1)}, kNone, BankThree);
    Brusk::FileSystem::CTempFolder unpacked(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    // Marks the bundle as converted by adding three attributes to the first element of its
    // description. The pattern needs a letter after the bracket, so the XML declaration is
    // skipped: "<bundle version=" becomes "<bundle isConverted="1" conversionCount="2"
    // issueCount="1" version=". A minimal report file is added as well.
    Rework(path, unpacked.GetDir().utf8_string(),
           "sed -i -E '0,/<([A-Za-z]+) /s//<\\1 isConverted=\"1\" conversionCount=\"2\" issueCount=\"1\" /' *.xml && "
           "echo '<html></html>' > '" + kReportFile.utf8_string() + "'");
    // Connects the feature to the converter's real dialog. The registration is process-wide, so it
    // is emptied again after the download.
    CBundle::S_SetConversionSummary(
        [](const wxString& noun, const wxString& report, unsigned long total, unsigned long issues) {
            return programConverter::CreatePostConvertDialog(noun, report, total, issues);
        });
    Connect(SimInstrument::MakeBundlePersona(4, 16), [](SimInstrument::CSimFileTransfer&) {});
    Fs()->ClearLog();
    wxString summary;
    // Starts at -1, which differs from "no files yet", so the later comparison with 0 also shows
    // that the summary appeared.
    int createdAtSummary = -1;
    CLocalFileCollection downloaded;
    CBundle::EResult result = CBundle::kResult_Unknown;
    wxTEST_DIALOG(result = Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded),
                  CSummary(&summary, [&] { createdAtSummary = Count(SimFT::eReqFileCreate); }));
    CBundle::S_SetConversionSummary({});
    EXPECT_EQ(result, CBundle::kResult_Success);
    EXPECT_TRUE(Feature().IsConverted());
    // The numbers follow from the attributes: 2 conversions with 1 issue make 1 program without
    // issues and 1 with minor ones.
    EXPECT_EQ(summary, "Done!\n\n1 program converted with no issues.\n1 program converted with minor issues.\n\nView log "
                       "for details");
    EXPECT_EQ(createdAtSummary, 0);
    ASSERT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    EXPECT_GT(Count(SimFT::eReqFileCreate), 0);
}

// A Vorta 3 set list of two programs, each playing one sample, with the
// programs in Program 1 at locations 0 and 1.
void SetListOfTwo(SimInstrument::CSimFileTransfer& fs)
{
    using namespace SimInstrument;
    constexpr uint32_t kV3ProgramType = 0x74763366, kV3SongType = 0x74763373;
    // Put would give the sample version 400, so it is overwritten here with the version this model
    // takes.
    Put(fs, kV3SampLib, 0, 0, "Strings 1.0", kSampleType, 3).version = 300;  // this model's sample version
    Put(fs, kV3Program, 0, 0, "Pad", kV3ProgramType, 4).deps = {DepByName(kV3SampLib, "Strings 1.0")};
    Put(fs, kV3Program, 0, 1, "Lead", kV3ProgramType, 5).deps = {DepByName(kV3SampLib, "Strings 1.0")};
    // The set list names its programs by place, 0/0 and 0/1, while the programs name their sample
    // by name. Such a link breaks as soon as a program lands elsewhere, which is what the
    // relinking test relies on.
    Put(fs, kV3Song, 0, 0, "Gig", kV3SongType, 6).deps = {DepByLocation(kV3Program, 0, 0),
                                                          DepByLocation(kV3Program, 0, 1)};
}

// Where the program of that name lies on the instrument, as "bank/location".
std::string Where(SimInstrument::CSimFileTransfer& fs, unsigned partition, const std::string& name)
{
    // Searches four banks of 16 locations in order and returns the first hit. A name that is not
    // found gives "nowhere", which a test can expect like a place.
    for (unsigned b = 0; b < 4; ++b)
        for (unsigned l = 0; l < 16; ++l)
            if (const SimInstrument::SSimFile* file = fs.FindFile(partition, b, l); file && file->name == name)
                return std::to_string(b) + "/" + std::to_string(l);
    return "nowhere";
}

// Below content version 4 a Vorta 3's set lists name their programs by
// location: after a download that places the programs elsewhere, the set list
// points at the places where they landed.
TEST_F(Bundles, SetListsAreRelinkedByLocationAfterADownload)
{
    using namespace SimInstrument;
    // The first argument of the persona is the content version, here 3 and so below 4; the others
    // are the number of banks and the locations in a bank.
    Connect(MakeVorta3Persona(3, 4, 16), SetListOfTwo);
    const wxString path = BundlePath("Gig", "tv3sbundle");
    ASSERT_EQ(Feature().Upload({SFileSpec(kV3Song, 0, 0)}, CLocalFile::S_GetPtr(path), kNone),
              CBundle::kResult_Success);
    ASSERT_TRUE(Ends("Bundle uploaded successfully."))
        << ::testing::PrintToString(window->errors) << ::testing::PrintToString(window->status);

    // The second instrument already holds other programs at the set list's locations.
    Connect(MakeVorta3Persona(3, 4, 16), [](CSimFileTransfer& fs) {
        // Occupies 0/0 to 0/2, so the bundle's two programs cannot return to 0/0 and 0/1. Links
        // that were not corrected would now point at "Other 0" and "Other 1".
        for (unsigned l = 0; l < 3; ++l)
            Put(fs, kV3Program, 0, l, "Other " + std::to_string(l), 0x74763366, uint8_t(30 + l));
    });
    Fs()->ClearLog();
    CLocalFileCollection downloaded;
    ASSERT_EQ(Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kV3Song, kNone, kNone), downloaded),
              CBundle::kResult_Success)
        << ::testing::PrintToString(questions) << ::testing::PrintToString(window->status);
    ASSERT_TRUE(Ends("Bundle downloaded successfully.")) << ::testing::PrintToString(window->errors);
    // One request for the one set list, carrying both of its links.
    EXPECT_EQ(Count(SimFT::eReqFileSetDependency), 1);
    const SimInstrument::SSimFile* song = Fs()->FindFile(kV3Song, 0, 0);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->name, "Gig");
    ASSERT_EQ(song->deps.size(), 2u);
    // Collects the links as places in the set list's order. Comparing them with the places where
    // Pad and Lead are found checks the target and the order together.
    std::vector<std::string> linked;
    for (const SimFT::SDepSpec& dep : song->deps)
    {
        EXPECT_EQ(dep.refKind, uint32_t(SimFT::SDepSpec::eRefByAddress));
        EXPECT_EQ(dep.partition, kV3Program);
        linked.push_back(std::to_string(dep.bank) + "/" + std::to_string(dep.location));
    }
    const std::vector<std::string> landed = {Where(*Fs(), kV3Program, "Pad"), Where(*Fs(), kV3Program, "Lead")};
    EXPECT_EQ(linked, landed) << "the set list follows its programs, in its own order";
    // Confirms that the programs really moved. Had they landed at their old places, the comparison
    // above would hold even without relinking.
    EXPECT_NE(landed[0], "0/0");
    EXPECT_EQ(Where(*Fs(), kV3Program, "Other 0"), "0/0") << "the programs already there stay";
}

// A Vorta 3 of content version 5 takes a bundle of content version 4 across
// banks: the wizard lets it past a full bank and the programs that do not fit
// go on into the next bank; a bundle of its own version keeps to one bank.
TEST_F(Bundles, AVorta3OfContentVersion5SpreadsABundleOfVersion4OverBanks)
{
    using namespace SimInstrument;
    struct SCase
    {
        const char* name;
        uint32_t bundleVersion;
        const char* text;
        bool next;
        std::vector<std::string> landed;  // where the three programs are afterwards
    };
    // Three programs meet a bank of four with two free places. The version 4 bundle fills 0/2 and
    // 0/3 and continues at 1/0. The version 5 bundle stays in one bank, where 3 - 2 = 1 place is
    // missing, so the wizard refuses and nothing is written.
    const SCase cases[] = {
        {"version 4 into 5", 4, "Add the bundled Programs to Bank A, keeping the existing Programs", true,
         {"0/2", "0/3", "1/0"}},
        {"version 5 into 5", 5, "Bank A requires 1 additional free Program location", false,
         {"nowhere", "nowhere", "nowhere"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connect(MakeVorta3Persona(c.bundleVersion, 4, 4), [](CSimFileTransfer& fs) {
            Put(fs, kV3SampLib, 0, 0, "Strings 1.0", kSampleType, 3).version = 300;
            for (unsigned l = 0; l < 3; ++l)
                Put(fs, kV3Program, 2, l, "Three " + std::to_string(l), 0x74763366, uint8_t(20 + l)).deps = {
                    DepByName(kV3SampLib, "Strings 1.0")};
        });
        const wxString path = BundlePath(wxString::Format("v%u", c.bundleVersion), "tv3fbundle");
        // Taken from bank 2, so that landing in banks 0 and 1 is the work of the download and not
        // a return to the original places.
        const std::vector<SFileSpec> three = {SFileSpec(kV3Program, 2, 0), SFileSpec(kV3Program, 2, 1),
                                              SFileSpec(kV3Program, 2, 2)};
        ASSERT_EQ(Feature().Upload(three, CLocalFile::S_GetPtr(path), kNone),
                  CBundle::kResult_Success);
        ASSERT_TRUE(Ends("Bundle uploaded successfully.")) << ::testing::PrintToString(window->errors);

        // Bank A of the second instrument has two of its four locations free.
        Connect(MakeVorta3Persona(5, 4, 4), [](CSimFileTransfer& fs) {
            for (unsigned l = 0; l < 2; ++l)
                Put(fs, kV3Program, 0, l, "Other " + std::to_string(l), 0x74763366, uint8_t(30 + l));
        });
        wizards.clear();
        bool next = false;
        onWizard = [&](BundleDialog::CDlgBundleDownload& wizard) {
            // The state of the Next button is the wizard's verdict. It is read while the wizard is
            // open, since the dialog does not exist afterwards.
            next = wizard.FindWindow(BundleDialog::CDlgBundleDownload::kIdNext)->IsEnabled();
            return int(next ? wxID_OK : wxID_CANCEL);  // a user can only cancel a wizard that refuses Next
        };
        CLocalFileCollection downloaded;
        Feature().Download(CLocalFile::S_GetPtr(path), SFileSpec(kV3Program, kNone, kNone), downloaded);
        ASSERT_TRUE(Ends(c.next ? "Bundle downloaded successfully." : "Bundle download cancelled."))
            << ::testing::PrintToString(window->errors) << ::testing::PrintToString(window->status);
        ASSERT_EQ(wizards.size(), 1u);
        EXPECT_EQ(wizards[0], c.text);
        EXPECT_EQ(next, c.next);
        std::vector<std::string> landed;
        for (const char* name : {"Three 0", "Three 1", "Three 2"})
            landed.push_back(Where(*Fs(), kV3Program, name));
        EXPECT_EQ(landed, c.landed);
        // The program already in bank A must neither be moved nor be overwritten by the ones added
        // after it.
        EXPECT_EQ(Where(*Fs(), kV3Program, "Other 1"), "0/1");
    }
}
}  // namespace BundleTests

// The download wizard, its fit and the contents report, over partition images
// of Program (counted in locations, 8 banks), Piano and Samp Lib (counted in
// 1024-byte blocks).
namespace BundleWizardTests
{
using namespace BundleTests;
using namespace BundleDialog;
using Brusk::FileManager::CPartition;

// Sizes by file name; the suggestions come from the real list.
class CSizedRestore : public IBundleRestore
{
public:
    // Sizes the wizard is told, by file name with extension. They are independent of the real
    // files on disk, which are one byte long, so a test can claim any size.
    std::map<wxString, int64_t> sizes;
    // Counts how often suggestions for deletion were asked for. A test resets it to see whether
    // the wizard went looking for space.
    int populated = 0;
    const Brusk::FileManager::ICommandEx* command = nullptr;

    // Reduces the path to its file name, so carried files and files known by name alone are found
    // in the same table.
    int64_t GetRequiredSizeFromLocalFile(const wxString& path) override { return Size(wxFileName(path).GetFullName()); }
    int64_t GetRequiredSizeFromLibrary(const wxString& name) override { return Size(name); }
    void ClearSuggestedDeleteList() override { m_list.Clear(); }
    void BuildSuggestedDeleteList(const CPartition& partition, std::set<wxString> keep) override
    {
        // Builds with the real list class, which needs the command. The fixture has to set that
        // pointer before a wizard is made.
        m_list.BuildDeletableFiles(command, partition, std::move(keep));
    }
    bool PopulateSuggestedDeleteList(const CPartition& partition, std::set<const CInstrFile*> replaced,
                                     int64_t needed) override
    {
        ++populated;
        return m_list.Populate(partition, std::move(replaced), needed);
    }
    const Brusk::FileManager::Util::CSuggestedFileList& GetSuggestedDeleteList() const override { return m_list; }
    int RequestDelete() override { return 0; }
    int RequestRepair(const wxString&, const wxString&) override { return 0; }
    int GetPartitionFromFileName(const wxString&) override { return -1; }
    std::unique_ptr<IBundleAutoDeletePage> CreateAutoDeletePage(wxWindow* parent, IBundleAutoDelete&, int,
                                                                const wxSize&, const wxString&,
                                                                const wxString&) override
    {
        return std::make_unique<BundleTests::CBlankPage>(parent);
    }
    void GenerateAutoDeleteReport() override {}

private:
    int64_t Size(const wxString& name) const
    {
        const auto it = sizes.find(name);
        // A name missing from the table gives -1, which stands for a file whose size cannot be
        // found out.
        return it == sizes.end() ? -1 : it->second;
    }
    Brusk::FileManager::Util::CSuggestedFileList m_list;
};

// Tests the wizard without an instrument. The fake command holds three partition images, MakeTree
// creates an unpacked bundle on disk, and Wizard opens the dialog over both. Boxes the wizard
// wants to show are collected in a list.
class BundleWizard : public ::testing::Test
{
protected:
    // These follow the order in which SetUp adds the images, and have to change with it.
    static constexpr unsigned kImgProgram = 0, kImgPiano = 1, kImgSampLib = 2;

    static void TearDownTestSuite() { Brusk::CAppExit::S_OnAppExit(); }

    void SetUp() override
    {
        for (const char* name : {"Program", "Piano", "Samp Lib"})
        {
            CPartition& image = command.AddImage(name);
            // 100 free and 100 used blocks of 1024 bytes give 102400 free bytes out of 204800, the
            // limits that the size cases are built around.
            image.GetProps().m_blockSize = 1024;
            image.GetState().m_freeBlocks = 100;
            image.GetState().m_usedBlocks = 100;
            for (unsigned b = 0; b < 8; ++b)
                image.GetProps().m_banks[b].SetEntryCnt(8);
        }
        // Leaves the program partition to be judged by free locations instead of bytes.
        command.GetPartition(kImgProgram)->GetProps().m_usageUnknown = true;
        restore.command = &command;
        names.emplace();
    }
    // A bundle of programs (each using the sample) unpacked into the folder; every file exists.
    void MakeTree(unsigned programs, const std::vector<wxString>& samples = {wxS("Samp Lib/S/Strings.tsmp4")})
    {
        // Each program depends on all the given samples. The tree refers to files by relative
        // path, and they are created first, because a file that is absent counts as only named.
        // Call this before Wizard, which uses the tree.
        std::vector<SDep> deps;
        wxArrayString sampleDeps;
        for (const wxString& sample : samples)
        {
            sampleDeps.Add(sample);
            Touch(sample);
        }
        for (unsigned i = 0; i < programs; ++i)
        {
            const wxString path = wxString::Format("Program/P/Prog %02u.tv4p", i);
            Touch(path);
            deps.emplace_back(path, sampleDeps);
        }
        tree = std::make_unique<CFileTree>(deps, Brusk::FileSystem::CFolder(root.GetDir()));
    }
    void Touch(const wxString& rel)
    {
        const wxString path = root.GetDir() + "/" + rel;
        // Creates missing parent folders on the way. The file itself holds a single byte, as its
        // claimed size comes from the restore object.
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFFile(path, "wb").Write("x", 1);
    }
    void FillBank(unsigned bank, unsigned files)
    {
        // Fills from location 0 upwards, so the free places are at the end of the bank.
        for (unsigned l = 0; l < files; ++l)
            command.GetPartition(kImgProgram)
                ->AddFile(RulesTests::CFakeCommand::File(kImgProgram, bank, l, wxString::Format("Old %u %u", bank, l)));
    }
    std::unique_ptr<CDlgBundleDownload> Wizard(EAction action = kActionAdd, unsigned bank = 0,
                                               unsigned contentVersion = kNone)
    {
        // No location is passed, so the wizard decides by bank. The last argument takes the place
        // of showing a message box: it keeps the text and answers OK.
        return std::make_unique<CDlgBundleDownload>(
            &restore, Brusk::FileSystem::CFile(root.GetDir() + "/My Bundle.tv4pbundle"), "program bundle", "program",
            "pianos/samples", *tree, contentVersion, command, SFileSpec(kImgProgram, bank, kNone), action,
            kSampleSupport_Yes, kDepModeFlat, [this](wxDialog& box) {
                boxes.push_back(dynamic_cast<wxMessageDialog&>(box).GetMessage().utf8_string());
                return int(wxID_OK);
            });
    }

    RulesTests::CFakeCommand command;
    CSizedRestore restore;
    std::optional<KorvaloTest::SNamesFile> names;
    Brusk::FileSystem::CTempFolder root{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    std::unique_ptr<CFileTree> tree;
    std::vector<std::string> boxes;
};

// Two separate judgements are checked. Fits says whether the download may go on, and fitsFreeSpace
// whether the samples fit without deleting anything. A need above the free space alone still fits,
// because files can be deleted; too few free locations in the bank do not.
TEST_F(BundleWizard, FitSentencesByBankModeAndSpace)
{
    struct SCase
    {
        const char* name;
        unsigned programs, filesInBank;
        EAction action;
        int64_t sampleBytes;  // need of the Samp Lib partition
        bool fits, fitsFreeSpace;
        const char* text;
    };
    const int64_t kFree = 100 * 1024, kTotal = 200 * 1024;
    // With 7 of 8 places taken, 2 programs lack 1 place and 3 lack 2. A need of exactly 102400
    // bytes fits the free space, one byte more does not. A need equal to the total of 204800 bytes
    // counts as too big, and both sizes are shown as 0.2 MB.
    const SCase cases[] = {
        {"fits", 2, 6, kActionAdd, 1024, true, true, "Add the bundled Programs to Bank A, keeping the existing Programs"},
        {"shortage of one", 2, 7, kActionAdd, 1024, false, true, "Bank A requires 1 additional free Program location"},
        {"shortage of two", 3, 7, kActionAdd, 1024, false, true, "Bank A requires 2 additional free Program locations"},
        {"replace beyond the bank", 10, 8, kActionReplace, 1024, false, true,
         "Program Bundle contains 10 Program, but Bank A can only contain 8"},
        {"replace within the bank", 8, 8, kActionReplace, 1024, true, true,
         "Replace all Programs in Bank A with the bundled Programs"},
        {"need equal to free space", 2, 0, kActionAdd, kFree, true, true,
         "Add the bundled Programs to Bank A, keeping the existing Programs"},
        {"need above free space", 2, 0, kActionAdd, kFree + 1, true, false,
         "Add the bundled Programs to Bank A, keeping the existing Programs"},
        {"need equal to total size", 2, 7, kActionAdd, kTotal, false, false,
         "Bank A requires 1 additional free Program location. The Bundle does not fit in this product: Samp Lib "
         "partition is not big enough. The Bundle contains 0.2 MB, but partition size is 0.2 MB"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The images are shared by the cases, so the programs of the last case are removed before
        // the bank is filled again.
        command.GetPartition(kImgProgram)->FreeFileList();
        FillBank(0, c.filesInBank);
        MakeTree(c.programs);
        restore.sizes = {{"Strings.tsmp4", c.sampleBytes}};
        restore.populated = 0;
        auto wizard = Wizard(c.action);
        const SFit fit = wizard->GetBankPage()->CalculateFit();
        EXPECT_EQ(fit.Fits(), c.fits);
        EXPECT_EQ(fit.fitsFreeSpace, c.fitsFreeSpace);
        EXPECT_EQ(fit.text, c.text);
        // The wizard evaluates the fit once when it is built, and the call above does so again.
        // One partition is short of bytes, which gives two requests in all.
        EXPECT_EQ(restore.populated, c.fitsFreeSpace ? 0 : 2) << "suggestions only where bytes are short, at each evaluation";
        EXPECT_EQ(wizard->FindWindow(CDlgBundleDownload::kIdNext)->IsEnabled(), c.fits);
    }
}

TEST_F(BundleWizard, MultiBankBundlesFitAcrossBanks)
{
    // The product and the two content versions decide the rule. With the instrument at 5, a bundle
    // of version 3 must fit into the chosen bank, while one of version 4 may go on into the next
    // banks.
    ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{38, 300, 1, 10, 1}), 0);
    Brusk::Product::Get()->ContentVersion_Set(5);
    FillBank(0, 8);
    MakeTree(3);
    restore.sizes = {{"Strings.tsmp4", 1024}};
    // Bank A is full, so all 3 programs lack a place when just one bank counts.
    EXPECT_EQ(Wizard(kActionAdd, 0, 3)->GetBankPage()->CalculateFit().text,
              "Bank A requires 3 additional free Program locations");
    const SFit fit = Wizard(kActionAdd, 0, 4)->GetBankPage()->CalculateFit();
    EXPECT_TRUE(fit.Fits());
    EXPECT_EQ(fit.text, "Add the bundled Programs to Bank A, keeping the existing Programs");
    Brusk::Product::g_product.Dispose();
}

TEST_F(BundleWizard, BankListAndSourceName)
{
    FillBank(0, 1);
    FillBank(2, 2);
    MakeTree(1);
    restore.sizes = {{"Strings.tsmp4", 1024}};
    // Bank 9 does not exist among the 8. The wizard falls back to the first bank with a free
    // location: bank 0 while it holds one program, and bank 1 once bank 0 is full.
    auto wizard = Wizard(kActionAdd, 9);
    wxChoice* banks = wizard->GetBankPage()->GetBankList();
    EXPECT_EQ(banks->GetString(0), "Bank A (1 program)");
    EXPECT_EQ(banks->GetString(1), "Bank B (0 programs)");
    EXPECT_EQ(banks->GetString(2), "Bank C (2 programs)");
    EXPECT_EQ(banks->GetSelection(), 0) << "a bank beyond the count selects the first with room";
    FillBank(0, 8);
    EXPECT_EQ(Wizard(kActionAdd, 9)->GetBankPage()->GetBankList()->GetSelection(), 1);

    // A long word is broken every 30 characters with a hyphen: 65 letters become 30, 30 and 5. The
    // second text has fewer than 30 characters and is not broken, but loses its backslash.
    const std::string word(65, 'w');
    EXPECT_EQ(WrapSourceName(wxString(word)), word.substr(0, 30) + "-\n" + word.substr(30, 30) + "-\n" + word.substr(60));
    EXPECT_EQ(WrapSourceName("Two\\ words and more"), "Two words and more");
}

// The number of pages depends on the space. With enough room the bank page is the last one and its
// button says "Download". With too little, a page with suggested deletions follows, the button
// says "Next" first, and the report button changes its meaning with the page.
TEST_F(BundleWizard, PagesAndButtons)
{
    MakeTree(2);
    // Room for everything: one page.
    restore.sizes = {{"Strings.tsmp4", 1024}};
    {
        auto wizard = Wizard();
        auto* next = dynamic_cast<wxButton*>(wizard->FindWindow(CDlgBundleDownload::kIdNext));
        EXPECT_FALSE(wizard->FindWindow(CDlgBundleDownload::kIdPrevious)->IsShown());
        EXPECT_EQ(next->GetLabel(), "Download");
        EXPECT_TRUE(next->IsEnabled());
        EXPECT_FALSE(wizard->GetBankPage()->IsPageCountShown());
        EXPECT_EQ(wizard->FindWindow(CDlgBundleDownload::kIdReport)->GetLabel(), "Show Bundle Contents...");
    }
    // The samples lack room: a second page with the suggested deletions.
    for (unsigned l = 0; l < 4; ++l)
        command.GetPartition(kImgSampLib)
            ->AddFile(RulesTests::CFakeCommand::File(kImgSampLib, 0, l, wxString::Format("Spare %u", l)));
    // Asks for 102450 bytes where 102400 are free, so the bundle is short by 50 bytes yet far
    // below the size of the partition.
    restore.sizes = {{"Strings.tsmp4", 100 * 1024 + 50}};
    auto wizard = Wizard();
    ASSERT_NE(restore.GetSuggestedDeleteList().size(), 0u);
    auto* next = dynamic_cast<wxButton*>(wizard->FindWindow(CDlgBundleDownload::kIdNext));
    wxWindow* previous = wizard->FindWindow(CDlgBundleDownload::kIdPrevious);
    EXPECT_TRUE(wizard->GetBankPage()->IsPageCountShown());
    EXPECT_EQ(next->GetLabel(), "Next");
    EXPECT_TRUE(previous->IsShown());
    EXPECT_FALSE(previous->IsEnabled());
    // Calls the button's handler directly, since the dialog is not shown modally here.
    wizard->OnNext();
    EXPECT_EQ(wizard->GetPage(), 1);
    EXPECT_EQ(next->GetLabel(), "Download");
    EXPECT_TRUE(previous->IsEnabled());
    EXPECT_FALSE(wizard->GetBankPage()->IsShown());
    EXPECT_EQ(wizard->FindWindow(CDlgBundleDownload::kIdReport)->GetLabel(), "Show Auto Delete List...");
    wizard->OnPrevious();
    EXPECT_EQ(wizard->GetPage(), 0);
    EXPECT_EQ(next->GetLabel(), "Next");
}

// The sample is named by the bundle, missing on disk, and without a known size. The wizard cannot
// work out the fit, so it gives up while it is being built.
TEST_F(BundleWizard, AnUnreadableBundleEndsAtOnceWithAbort)
{
    MakeTree(1, {wxS("Samp Lib/S/Missing.tsmp4")});
    wxRemoveFile(root.GetDir() + "/Samp Lib/S/Missing.tsmp4");
    restore.sizes.clear();
    auto wizard = Wizard();
    EXPECT_TRUE(wizard->IsAborted());
    // ShowModal must return by itself. If the dialog really opened, the test would hang, as nobody
    // is there to close it.
    EXPECT_EQ(wizard->ShowModal(), wxID_ABORT);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("An error occured while processing files inside the bundle:\n\n", 0), 0u) << boxes[0];
    EXPECT_EQ(wizard->GetBankPage()->GetStatusText(), "A file inside bundle could not be opened");
    EXPECT_FALSE(wizard->FindWindow(CDlgBundleDownload::kIdNext)->IsEnabled());
}

TEST_F(BundleWizard, ContentsReportRows)
{
    // A program, a carried sample, a sample only named but known by name, and one nobody knows.
    MakeTree(1, {wxS("Samp Lib/S/Strings.tsmp4"), wxS("Samp Lib/S/Named 1.0.tsmp4"), wxS("Samp Lib/S/Nobody.tsmp4")});
    // Removed after the tree was made from them, so the description still names the files.
    for (const char* gone : {"Named 1.0.tsmp4", "Nobody.tsmp4"})
        wxRemoveFile(root.GetDir() + "/Samp Lib/S/" + gone);
    // Teaches the process-wide instrument list this name as a sample. That is the difference
    // between the last two files: one is known by name, the other is listed as unknown.
    Brusk::CInstrumentList::S_Get().Sniff(Brusk::CInstrumentList::kMapSampLib, "Named 1.0");
    restore.sizes = {{"Strings.tsmp4", 2 * 1048576}, {"Named 1.0.tsmp4", 1048576}};
    const FileInfo info = GetFileInfo(&restore, *tree, command);
    std::vector<std::string> rows;
    for (const auto& [key, list] : info)
        for (const SInfo& row : list)
            rows.push_back(key.utf8_string() + "|" + row.name.utf8_string() + "|" + row.sizeText.utf8_string());
    // The carried sample shows 0.0 MB although the table claims 2 MB, so its size is taken from
    // the one-byte file. The named one shows the size from the table, and the unknown one shows
    // none. Programs have a blank there.
    EXPECT_EQ(rows, (std::vector<std::string>{"program|Prog 00| ", "samp lib|Strings|0.0 MB", "sample|Named 1.0|1.0 MB",
                                              "unknown|Nobody|Unknown"}));

    TestSupport::CRecordingDesktop desktop;
    const wxString path = GenerateBundleContentsReport(&restore, *tree, command, "program");
    // The report was opened once, with the same path that was returned.
    ASSERT_EQ(desktop.opened, std::vector<std::string>{path.utf8_string()});
    wxString html;
    wxFFile(path, "rb").ReadAll(&html, wxConvUTF8);
    EXPECT_NE(html.Find("<title>Bundle Content List</title>"), wxNOT_FOUND) << html;
    EXPECT_NE(html.Find(".downloaded { \n      color: #7b8b94;\n    }\n"), wxNOT_FOUND);
    // The sections must follow this order in the page, which is also the order of the keys in the
    // data.
    const int program = html.Find("<td>Program</td>"), sampLib = html.Find("<td>Samp lib</td>"),
              sample = html.Find("<td>Sample</td>"), unknown = html.Find("<td>Unknown</td>");
    EXPECT_TRUE(program != wxNOT_FOUND && program < sampLib && sampLib < sample && sample < unknown) << html;
    EXPECT_NE(GenerateBundleContentsReport(&restore, *tree, command, "program"), path) << "a new folder each time";
}
}  // namespace BundleWizardTests

// The fault table's rows for the bundle upload and download: two programs
// sharing a sample uploaded, and that bundle downloaded into an empty instrument.
namespace BundleTests
{
// Runs the shared fault table with the bundle feature. It supplies the steps of a row: preparing,
// starting, telling when the feature is at rest, and reading the result to compare.
class BundleFaultTable : public FaultTableTests::FaultTable
{
protected:
    CBundle* Feature()
    {
        // Gives null when there is no such feature, unlike the accessor of the other tests. The
        // idle check below accepts that as being at rest.
        return dynamic_cast<CBundle*>(manager->GetFeatureHandler().Get(eFeature_Bundle));
    }
    void Table(const char* name)
    {
        auto idle = [this] { return !Feature() || Feature()->GetState() == 0; };
        const auto connect = [this](const std::function<void(SimInstrument::CSimFileTransfer&)>& fill) {
            // Returns a step that the table can run again for a fresh connection. The fill is
            // copied into it, because the argument it was made from no longer exists when the step
            // is called.
            return [this, fill] { ASSERT_NO_FATAL_FAILURE(Plug(SimInstrument::MakeBundlePersona(), eFeature_Bundle, fill)); };
        };
        // Two files, because the upload row deletes and rewrites its own bundle. The one the
        // download reads must stay the same through all of its runs.
        const wxString bundle = folder + "/Pair.tv4pbundle", kept = folder + "/Kept.tv4pbundle";
        // The bundle the download takes, made by a clean upload.
        connect(TwoProgramsSharingASample)();
        // An ASSERT inside the connecting step leaves just that step. Without this check the code
        // below would use a manager that is not ready.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Feature()->Upload({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, CLocalFile::S_GetPtr(kept),
                                    kNone),
                  CBundle::kResult_Success);
        ASSERT_TRUE(RunUntil([&] { return idle() && manager->IsIdle() && window.Has("Bundle uploaded successfully."); }))
            << window.Tail();
        // Lives outside the start step, since the download keeps filling or using the list after
        // the step has returned.
        CLocalFileCollection downloaded;
        FaultTable::Table(
            {
                {"bundle upload",
                 [&] {
                     // An earlier run may have left its bundle. Removing it keeps the upload from
                     // asking whether to update it, which would change the course of the run.
                     if (wxFileExists(bundle))
                         wxRemoveFile(bundle);
                 },
                 [&] {
                     return Feature()->Upload({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)},
                                              CLocalFile::S_GetPtr(bundle), kNone) == CBundle::kResult_Success;
                 },
                 idle, "Bundle uploaded successfully.", [&] { return ArchiveContents(bundle); },
                 connect(TwoProgramsSharingASample)},
                {"bundle download", [] {},
                 [&] {
                     // Emptied at each start, so files of an earlier run are not counted with the
                     // new ones.
                     downloaded = CLocalFileCollection();
                     return Feature()->Download(CLocalFile::S_GetPtr(kept), SFileSpec(kProgram, kNone, kNone),
                                                downloaded) == CBundle::kResult_Success;
                 },
                 idle, "Bundle downloaded successfully.", [this] { return Links({kProgram}); },
                 connect([](SimInstrument::CSimFileTransfer&) {})},
            },
            name);
    }
};

// The name selects the row of the table and must match it letter for letter. Keeping the two rows
// in separate tests lets them run and fail on their own.
TEST_F(BundleFaultTable, Upload) { Table("bundle upload"); }
TEST_F(BundleFaultTable, Download) { Table("bundle download"); }
}  // namespace BundleTests
