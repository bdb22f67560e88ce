// The repair of missing sounds against the simulated instrument, a Sound
// Library stand-in for its questions and the real Sound Library, whose worker
// the test drives, for its downloads.

#include "External/Brusk/FileManager/Feature/BundleRestore.h"
#include "External/Brusk/FileManager/Repair/AutoDelete.h"
#include "External/Brusk/FileManager/Repair/Restore.h"
#include "External/Brusk/FileManager/Repair/tests/LibraryDouble.h"
#include "External/Brusk/FileManager/Repair/tests/RepairFixture.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileManager/View/RepairSteps.h"
#include "External/Brusk/Platform/tests/RecordingDesktop.h"
#include "External/Brusk/Widget/ModalDepth.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FaultTable.h"
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include <thread>

using Brusk::FileManager::Util::CAutoDeleteDialog;
using Brusk::FileManager::Util::CRestore;
using Brusk::FileManager::Util::IRestore;
using RepairTests::CAnswer;
using RepairTests::CLibraryDouble;
using SRepairFile = CRestore::SRepairFile;
using Brusk::SoundLibrary::CSoundLibrary;

namespace
{
constexpr unsigned kPiano = 1, kSamples = 2;
constexpr uint32_t kBlock = 4096;

// Piano and Samp Lib hold three files of two blocks each in ten blocks:
// four blocks are free in each.
SimInstrument::SInstrumentPersona SmallPersona()
{
    auto persona = SimInstrument::MakeVorta4Persona(3);
    for (unsigned p : {kPiano, kSamples})
    {
        persona.files.partitions[p].totalBlocks = 10;
        persona.files.partitions[p].fileSize = 2 * kBlock;
    }
    return persona;
}

// A sound the library knows; a cached one is also a file in the cache folder.
wxString AddSound(CLibraryDouble& library, const wxString& name, int64_t bytes, bool cached)
{
    const wxString url = "https://library.test/sounds/" + name;
    library.urls[name] = url;
    library.sizes[url] = bytes;
    if (cached)
    {
        library.Cache(url);
        wxFFile(library.cacheDir + name, "wb").Write(std::string(16, 'x'));
    }
    return url;
}

class Restore : public ManagerTests::Connection, public IRestore
{
protected:
    void SetUp() override
    {
        Connection::SetUp();
        library.cacheDir = m_cache.GetDir() + wxS("/Data/");
        ASSERT_TRUE(wxFileName::Mkdir(library.cacheDir));
        library.partitions = {{"tpno", int(kPiano)}, {"tsmp4", int(kSamples)}, {"tsmp3", int(kSamples)}};
    }
    void TearDown() override
    {
        restore.reset();
        CSoundLibrary::S_DestroyForTests();
        CSoundLibrary::S_SetTestConfig({});
        CSoundLibrary::S_SetMessageReporter(nullptr);
        Connection::TearDown();
    }

    void ConnectSmall()
    {
        ASSERT_TRUE(ConnectWith(SmallPersona()));
        restore = std::make_unique<CRestore>(this);
        restore->Hack_ConnectCommandEx(manager.get());
        ASSERT_EQ(restore->GetAvailableSize(kSamples), 4 * kBlock);
    }
    wxString Sound(const wxString& name, int64_t bytes, bool cached) { return AddSound(library, name, bytes, cached); }
    // The real library, sharing the stand-in's cache folder, with its worker
    // off and its start-up refresh taken away; the stand-in still answers
    // every other question.
    CSoundLibrary& Downloads()
    {
        CSoundLibrary::STestConfig config;
        config.dataFolder = m_data.GetDir();
        config.worker = false;
        config.catalogUrl = wxS("https://127.0.0.1:9/catalogue.xml");  // nothing listens there
        config.resolve = {"library.test:443:127.0.0.1"};
        config.connectTimeoutSeconds = 2;
        CSoundLibrary::S_SetTestConfig(config);
        CSoundLibrary::S_SetMessageReporter([](const wxString&, const wxString&) {});
        CSoundLibrary& real = *CSoundLibrary::S_Get();
        CSoundLibrary::SoundLibraryJob refresh;
        EXPECT_TRUE(real.DequeueJob(refresh));
        real.SetProtocolManager(static_cast<Brusk::FileManager::ICommandEx*>(nullptr), [this] { return m_cache.GetDir(); });
        Brusk::FileManager::Feature::SetSoundLibraryQuery(&library);
        return real;
    }
    std::vector<wxString> Transferred() const
    {
        std::vector<wxString> out;
        for (const auto& t : library.transfers)
            out.push_back(t.url);
        return out;
    }
    int Deletions()
    {
        const auto log = FtLog();
        return int(std::count(log.begin(), log.end(), Pellix::Protocol::FileTransfer::eReqFileDelete));
    }
    // A new connection for a row whose piano and sample both need more room than there is.
    void StartTooSmall()
    {
        // ConnectSmall starts the connection itself; a second one made first would take the
        // simulated bus's listener with it when it goes, and no unplug would be heard.
        manager.reset();
        instrument.reset();
        window = ManagerTests::CWindow();
        texts.clear();
        library.transfers.clear();
        ConnectSmall();
        Sound("Grand.tpno", 5 * kBlock, true);
        Sound("Pad.tsmp4", 8 * kBlock, true);
    }
    unsigned Run(const std::set<SRepairFile>& files)
    {
        return restore->RestoreFiles(files, {}, 0);
    }

    void Restore_OnText(const wxString& text) override { texts.push_back(text); }
    void Restore_OnProgress(unsigned) override {}

    struct SDone : Brusk::FileManager::Util::ITranscodeHelper
    {
        bool done = false;
        void TranscodeHelper_OnDone(EResult, const Brusk::FileManager::CLocalFileCollection&) override { done = true; }
        void TranscodeHelper_OnText(const wxString&) override {}
        void TranscodeHelper_OnProgress(unsigned) override {}
    } m_listener;
    Brusk::FileSystem::CTempFolder m_cache{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    Brusk::FileSystem::CTempFolder m_data{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    CLibraryDouble library;
    std::unique_ptr<CRestore> restore;
    std::vector<wxString> texts;
};

// Answers the deletion dialog with a code, without showing it.
using CDialogAnswer = wxExpectDismissableModal<CAutoDeleteDialog>;

// Answers a dialog after running what happens while it is shown, inside its
// loop, as the dialog's own loop would; a message box's text is kept.
template <class TDialog>
class CAnswerAfter : public wxExpectModalBase<TDialog, CAnswerAfter<TDialog>>
{
public:
    CAnswerAfter(int id, std::function<void(TDialog&)> meanwhile, wxString* text = nullptr)
        : m_id(id), m_meanwhile(std::move(meanwhile)), m_text(text)
    {
    }

protected:
    int OnInvoked(TDialog* dialog) const override
    {
        if constexpr (std::is_base_of_v<wxMessageDialogBase, TDialog>)
            if (m_text)
                *m_text = dialog->GetMessage();
        const Brusk::Widget::CModalDepth::CScope loop;
        if (m_meanwhile)
            m_meanwhile(*dialog);
        return m_id;
    }

private:
    int m_id;
    std::function<void(TDialog&)> m_meanwhile;
    wxString* m_text;
};
}  // namespace

TEST_F(Restore, WithoutAConnectionNothingIsKnown)
{
    CRestore alone(this);
    EXPECT_EQ(alone.RestoreFiles({{"Pad.tsmp4", kSamples}}, {}, 0), CRestore::kResult_Failed);
    EXPECT_EQ(alone.GetAvailableSize(kSamples), -1);
    EXPECT_EQ(alone.GetRequiredSizeFromLibrary("Pad.tsmp4"), -1);
    EXPECT_EQ(alone.GetRequiredSizeFromLibrary(std::set<wxString>{}, kSamples), -1);
    EXPECT_EQ(alone.CollectAutoDeleteFiles({}, Brusk::FileManager::CPartition(), 1), 2);
}

TEST_F(Restore, SizesAreWholeBlocksOfThePartition)
{
    ConnectSmall();
    Sound("Pad.tsmp4", kBlock + 1, false);
    EXPECT_EQ(restore->GetRequiredSizeFromLibrary("Pad.tsmp4"), 2 * kBlock);
    EXPECT_EQ(restore->GetRequiredSizeFromLibrary("Pad.tsmp4", kPiano), 2 * kBlock);
    EXPECT_EQ(restore->GetRequiredSizeFromLibrary("Unknown.tsmp4"), -1);
    EXPECT_EQ(restore->GetRequiredSizeFromLibrary(std::set<wxString>{}, kSamples), 0);
    EXPECT_EQ(restore->GetUsedSize(kSamples), 6 * kBlock);
    EXPECT_EQ(restore->GetFileSizeOnProduct(kSamples, 5ull << 30), int64_t(5ull << 30)) << "beyond 32 bits";
}

TEST_F(Restore, EmptySetAndUnknownNames)
{
    ConnectSmall();
    EXPECT_EQ(Run({}), CRestore::kResult_Requested);
    EXPECT_EQ(restore->GetSuggestedDeleteList().size(), 0u);

    wxString box, caption = "unset";
    unsigned result = 99;
    wxTEST_DIALOG(result = Run({{"Zither.tsmp4", kSamples}, {"Harp.tpno", kPiano}}), CAnswer(wxID_OK, &box, &caption));
    EXPECT_EQ(result, CRestore::kResult_Requested);
    EXPECT_EQ(box, "The following missing dependencies could not be found in the Sound Library \n\nHarp.tpno\nZither.tsmp4\n");
    EXPECT_EQ(caption, "");
    EXPECT_TRUE(library.transfers.empty());
}

// Exactly the free room is enough: nothing is suggested, no dialog is shown,
// and a cached sound goes to the instrument while a held one does not.
TEST_F(Restore, RoomThatIsJustEnoughAsksNothing)
{
    ConnectSmall();
    const wxString pad = Sound("Pad.tsmp4", 2 * kBlock, true);
    const wxString held = Sound("Held.tsmp4", 2 * kBlock, true);
    library.onKeyboard.insert(held);
    EXPECT_EQ(Run({{"Pad.tsmp4", kSamples}, {"Held.tsmp4", kSamples}}), CRestore::kResult_Requested);
    EXPECT_EQ(restore->GetSuggestedDeleteList().size(), 0u);
    EXPECT_EQ(Transferred(), std::vector<wxString>{pad});
    EXPECT_EQ(library.transfers[0].target, SFileSpec());
}

// Too little room: the dialog decides, then the confirmation, which names
// one file or counts the files and names the kinds of their partitions.
TEST_F(Restore, DeletionsAreChosenThenConfirmed)
{
    const struct
    {
        const char* name;
        bool twoPartitions;
        int dialog;
        int confirm;
        unsigned result;
        const char* question;
        bool deleted;
    } kCases[] = {
        {"dialog cancelled", false, wxID_CANCEL, 0, CRestore::kResult_Failed, "", false},
        {"one file declined", false, wxID_OK, wxID_NO, CRestore::kResult_DeleteDeclined,
         "Are you sure you want to delete Grand 00000 1.0?", false},
        {"three files in two partitions confirmed", true, wxID_OK, wxID_YES, CRestore::kResult_Requested,
         "Are you sure you want to delete these 3 pianos/samples?", true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        StartTooSmall();
        std::set<SRepairFile> missing{{"Grand.tpno", kPiano}};
        if (c.twoPartitions)
            missing.insert({"Pad.tsmp4", kSamples});
        wxString question, caption;
        unsigned result = 99;
        if (c.confirm)
        {
            wxTEST_DIALOG(result = Run(missing), CDialogAnswer(c.dialog), CAnswer(c.confirm, &question, &caption));
        }
        else
        {
            wxTEST_DIALOG(result = Run(missing), CDialogAnswer(c.dialog));
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(question, c.question);
        if (c.confirm)
            EXPECT_EQ(caption, "Delete");
        EXPECT_EQ(texts, c.result == CRestore::kResult_DeleteDeclined ? std::vector<wxString>{"Delete cancelled"}
                                                                      : std::vector<wxString>{});
        ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }));
        EXPECT_EQ(Deletions(), c.deleted ? 3 : 0);
        EXPECT_EQ(library.transfers.size(), c.deleted ? 2u : 0u);
    }
}

TEST_F(Restore, AFailedRequestStopsTheOnesAfterIt)
{
    ConnectSmall();
    const wxString a = Sound("A.tsmp4", 100, true);
    const wxString b = Sound("B.tsmp4", 100, true);
    Sound("C.tsmp4", 100, true);
    library.refused.insert(b);
    wxString box, caption;
    unsigned result = 99;
    wxTEST_DIALOG(result = Run({{"A.tsmp4", kSamples}, {"B.tsmp4", kSamples}, {"C.tsmp4", kSamples}}),
                  CAnswer(wxID_OK, &box, &caption));
    EXPECT_EQ(result, CRestore::kResult_Failed);
    EXPECT_EQ(Transferred(), (std::vector<wxString>{a, b}));
    EXPECT_EQ(box, "Unable to restore " + library.cacheDir + "B.tsmp4");
    EXPECT_EQ(caption, "Restore error");
}

// A sound not in the cache is fetched first through the Sound Library; a
// failed download leaves no trace, and the worker thread's report of a
// fetched one is sent on by the GUI thread.
TEST_F(Restore, DownloadedSoundIsSentOnByTheGuiThread)
{
    ConnectSmall();
    CSoundLibrary& real = Downloads();
    const wxString pad = Sound("Pad.tsmp4", 100, false);
    const wxString lost = Sound("Lost.tsmp4", 100, false);
    EXPECT_EQ(Run({{"Pad.tsmp4", kSamples}, {"Lost.tsmp4", kSamples}}), CRestore::kResult_Requested);
    EXPECT_TRUE(real.FileIsInDownloadQueue(pad));
    EXPECT_TRUE(real.FileIsInDownloadQueue(lost));
    std::thread worker([&] {
        CSoundLibrary::SoundLibraryJob jobs[2];
        ASSERT_TRUE(real.DequeueJob(jobs[0]) && real.DequeueJob(jobs[1]));
        // Lost's fetch fails: nothing serves it.
        (jobs[0].url == lost ? jobs[0] : jobs[1]).job();
        // Pad arrives as a fetch that succeeded would leave it.
        wxFFile(library.cacheDir + "Pad.tsmp4", "wb").Write(std::string(16, 'x'));
        library.Cache(pad);
        restore->Hack_TransferHelper().OnDownloadResult(pad, Brusk::SoundLibrary::ISoundLibraryListener::kFetched);
    });
    worker.join();
    EXPECT_TRUE(library.transfers.empty()) << "nothing is sent from the worker thread";
    ASSERT_TRUE(RunUntil([&] { return !library.transfers.empty(); }));
    RunFor(50);
    EXPECT_EQ(Transferred(), std::vector<wxString>{pad});
    EXPECT_EQ(library.transfers[0].thread, std::this_thread::get_id());
}

TEST_F(Restore, DestroyedWithADownloadPendingHearsNothing)
{
    ConnectSmall();
    CSoundLibrary& real = Downloads();
    const wxString pad = Sound("Pad.tsmp4", 100, false);
    EXPECT_EQ(Run({{"Pad.tsmp4", kSamples}}), CRestore::kResult_Requested);
    restore.reset();
    std::thread worker([&] { EXPECT_TRUE(real.RunNextJob()); });
    worker.join();
    RunFor(50);
    EXPECT_FALSE(real.FileIsInDownloadQueue(pad));
    EXPECT_TRUE(library.transfers.empty());
}

// A third-generation sound in the cache is converted for the Vorta 4, the
// converted file joins the cache and goes to the instrument under its new name.
TEST_F(Restore, CachedSoundOfAnOlderGenerationIsConvertedFirst)
{
    ConnectSmall();
    const wxString url = Sound("Choir.tsmp3", 100, false);
    DriverFixture::WriteSampleFile(library.cacheDir + "Choir.tsmp3", RepairTests::kGen3, 1, {{1, 400}});
    library.Cache(url);
    EXPECT_EQ(Run({{"Choir.tsmp3", kSamples}}), CRestore::kResult_Requested);
    EXPECT_TRUE(library.transfers.empty());
    ASSERT_TRUE(RunUntil([&] { return !library.transfers.empty(); }));
    EXPECT_EQ(Transferred(), std::vector<wxString>{"file://Choir.tsmp4"});
    ASSERT_EQ(library.addedToCache.size(), 1u);
    EXPECT_EQ(wxFileName(library.addedToCache[0]).GetFullName(), "Choir.tsmp4");
    EXPECT_EQ(texts, (std::vector<wxString>{"Converting sample...", "Conversion finished"}));
}

// A conversion takes a while: when the instrument it was started for is gone by
// its end, the converted file stays in the cache and goes nowhere.
TEST_F(Restore, ConversionForAnInstrumentNoLongerThereSendsNothing)
{
    ConnectSmall();
    const wxString url = Sound("Choir.tsmp3", 100, false);
    DriverFixture::WriteSampleFile(library.cacheDir + "Choir.tsmp3", RepairTests::kGen3, 1, {{1, 400}});
    library.Cache(url);
    EXPECT_EQ(Run({{"Choir.tsmp3", kSamples}}), CRestore::kResult_Requested);
    library.stillChosen = false;
    ASSERT_TRUE(RunUntil([&] { return !library.notCarriedOut.empty(); }));
    RunFor(50);
    EXPECT_EQ(library.notCarriedOut, std::vector<wxString>{"Repair file://Choir.tsmp4"});
    EXPECT_TRUE(library.transfers.empty());
    ASSERT_EQ(library.addedToCache.size(), 1u) << "the converted file is kept";
}

// The panes reach the real steps once they are registered.
TEST_F(Restore, PaneStepsAreTheRealOnes)
{
    Brusk::FileManager::View::RegisterRepairSteps();
    auto transcode = Brusk::FileManager::View::MakeTranscodeStep(m_listener);
    auto restoreStep = Brusk::FileManager::View::MakeRestoreStep(*this);
    Brusk::FileManager::View::RegisterTranscodeStep(nullptr);
    Brusk::FileManager::View::RegisterRestoreStep(nullptr);
    Brusk::FileManager::Feature::IBundleRestore::S_SetFactory(nullptr);

    RepairTests::CModelScope model(RepairTests::EModel::kTakesGen4);
    DriverFixture::STempDir dir;
    EXPECT_EQ(transcode->OnFilesDropped(RepairTests::Files({RepairTests::WriteGen3(dir, "Choir")}),
                                        Brusk::FileManager::View::ITranscodeStep::kModeSilent),
              Brusk::FileManager::View::ITranscodeStep::kStarted);
    ASSERT_TRUE(RunUntil([&] { return m_listener.done; }));

    EXPECT_EQ(restoreStep->RestoreFiles({{"Pad.tsmp4", kSamples}}, {}, 0), int(CRestore::kResult_Failed))
        << "not connected yet";
    ConnectSmall();
    restoreStep->Hack_ConnectCommandEx(manager.get());
    const wxString pad = Sound("Pad.tsmp4", 100, true);
    EXPECT_EQ(restoreStep->RestoreFiles({{"Pad.tsmp4", kSamples}}, {}, 0), int(CRestore::kResult_Requested));
    EXPECT_EQ(Transferred(), std::vector<wxString>{pad});
}

// The musician saves on the instrument's panel while the deletion dialog or
// the question is shown, over a file the repair suggests deleting: the re-read
// replaces every file of the image. The question names only what still stands,
// the changed file is named as not deleted, and only the others are deleted.
TEST_F(Restore, AChangeOnTheInstrumentWhileAskedDeletesOnlyWhatStillStands)
{
    const struct
    {
        const char* name;
        bool inQuestion;  // the change comes while the question is shown, else while the dialog is
        const char* question;
    } kCases[] = {
        {"while the deletion dialog is shown", false, "Are you sure you want to delete these 2 pianos/samples?"},
        {"while the question is asked", true, "Are you sure you want to delete these 3 pianos/samples?"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        StartTooSmall();
        SFileSpec changed;
        wxString changedName;
        std::vector<wxString> report;
        TestSupport::CRecordingDesktop desktop;
        // What the panel saves over the first suggested file; the image is read again meanwhile.
        const auto saveOnPanel = [&] {
            const Brusk::FileManager::Util::SDependency& first = restore->GetSuggestedDeleteList().front();
            changed = first.spec;
            changedName = first.name;
            instrument->FileSystem()->PanelPutFile(changed.partition, changed.bank, changed.location, "Saved On Panel",
                                                   std::vector<uint8_t>(2 * kBlock, 0x33));
            instrument->FileSystem()->NotifyPartition(changed.partition);
            EXPECT_TRUE(RunUntil([&] {
                const Brusk::FileManager::CPartition* image = manager->GetPartitionConst(changed.partition);
                Brusk::Protocol::FileTransfer::CFile* now = nullptr;
                return manager->IsIdle() && image && image->GetFile(changed, &now) == 0 && now &&
                       now->GetName() == "Saved On Panel";
            }));
        };
        const auto inDialog = [&](CAutoDeleteDialog& dialog) {
            if (c.inQuestion)
                return;
            saveOnPanel();
            // The report of the suggestion, asked for while the dialog is still up.
            wxCommandEvent details;
            dialog.OnDetails(details);
        };
        wxString question;
        unsigned result = 99;
        wxTEST_DIALOG(result = Run({{"Grand.tpno", kPiano}, {"Pad.tsmp4", kSamples}}),
                      CAnswerAfter<CAutoDeleteDialog>(wxID_OK, inDialog),
                      CAnswerAfter<wxMessageDialog>(wxID_YES, [&](wxMessageDialog&) {
                          if (c.inQuestion)
                              saveOnPanel();
                      }, &question));
        EXPECT_EQ(result, CRestore::kResult_Requested);
        EXPECT_EQ(question, c.question);
        ASSERT_FALSE(changedName.empty());
        EXPECT_EQ(texts, std::vector<wxString>{"Changed on the instrument meanwhile, not deleted: " + changedName});
        ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }));
        EXPECT_EQ(Deletions(), 2);
        {
            std::lock_guard lock(instrument->FileSystem()->Lock());
            const auto& files = instrument->FileSystem()->Partition(changed.partition).banks.at(changed.bank).files;
            const auto it = files.find(changed.location);
            ASSERT_NE(it, files.end()) << "the file saved on the panel was deleted";
            EXPECT_EQ(it->second.name, "Saved On Panel");
        }
        if (!c.inQuestion)
        {
            ASSERT_EQ(desktop.opened.size(), 1u);
            wxString html;
            ASSERT_TRUE(wxFFile(wxString::FromUTF8(desktop.opened[0])).ReadAll(&html));
            EXPECT_TRUE(html.Contains(changedName)) << "the report shows the suggestion as the user was shown it";
        }
    }
}

// The cable is pulled while the deletion dialog or the question is shown:
// nothing is deleted and nothing is fetched, the repair fails, and the next
// plug reaches Ready.
TEST_F(Restore, AnUnplugWhileAskedDeletesNothing)
{
    for (const bool inQuestion : {false, true})
    {
        SCOPED_TRACE(inQuestion ? "while the question is asked" : "while the deletion dialog is shown");
        StartTooSmall();
        const auto unplug = [&] {
            instrument->Unplug();
            EXPECT_TRUE(RunUntil([&] { return !manager->IsConnected(); })) << Trace();
        };
        unsigned result = 99;
        wxTEST_DIALOG(result = Run({{"Grand.tpno", kPiano}, {"Pad.tsmp4", kSamples}}),
                      CAnswerAfter<CAutoDeleteDialog>(wxID_OK, [&](CAutoDeleteDialog&) {
                          if (!inQuestion)
                              unplug();
                      }),
                      // Asked only when the instrument is still there after the dialog.
                      CAnswerAfter<wxMessageDialog>(wxID_YES, [&](wxMessageDialog&) {
                          if (inQuestion)
                              unplug();
                      }).Optional());
        EXPECT_EQ(result, CRestore::kResult_Failed);
        EXPECT_TRUE(library.transfers.empty());
        ASSERT_TRUE(RunUntil([&] { return window.Heard("closed"); })) << Trace();
        window.log.clear();
        instrument->Plug();
        EXPECT_TRUE(RunUntil([&] { return window.Heard("ready 0") && manager->IsIdle(); })) << Trace();
        EXPECT_EQ(Deletions(), 0);
    }
}

// The fault table's row for the repair of missing sounds: a piano and a
// sample that need more room than the instrument has; the suggested sounds
// are deleted once confirmed and the cached sounds are handed to the Sound
// Library's transfer (what the repair makes: the transfers it asked for).
namespace
{
class RepairFaultTable : public FaultTableTests::FaultTable, public IRestore
{
protected:
    void SetUp() override
    {
        FaultTable::SetUp();
        library.cacheDir = m_cache.GetDir() + wxS("/Data/");
        ASSERT_TRUE(wxFileName::Mkdir(library.cacheDir));
        library.partitions = {{"tpno", int(kPiano)}, {"tsmp4", int(kSamples)}};
    }
    void TearDown() override
    {
        restore.reset();
        FaultTable::TearDown();
    }
    void Unplug() override
    {
        restore.reset();
        FaultTable::Unplug();
    }
    void Restore_OnText(const wxString& text) override { window.log.push_back(text.utf8_string()); }
    void Restore_OnProgress(unsigned) override {}

    Brusk::FileSystem::CTempFolder m_cache{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    CLibraryDouble library;
    std::unique_ptr<CRestore> restore;
};

TEST_F(RepairFaultTable, Repair)
{
    Table({{"repair",
            [this] {
                library.transfers.clear();
                AddSound(library, "Grand.tpno", 5 * kBlock, true);
                AddSound(library, "Pad.tsmp4", 8 * kBlock, true);
            },
            [this] {
                unsigned result = 99;
                wxString question;
                wxTEST_DIALOG(result = restore->RestoreFiles({{"Grand.tpno", kPiano}, {"Pad.tsmp4", kSamples}}, {}, 0),
                              CDialogAnswer(wxID_OK), CAnswer(wxID_YES, &question));
                return result == CRestore::kResult_Requested;
            },
            {}, "",
            [this] {
                std::string text;
                for (const auto& transfer : library.transfers)
                    text += transfer.url.utf8_string() + "\n";
                return text;
            },
            [this] {
                ASSERT_NO_FATAL_FAILURE(Plug(SmallPersona(), 0));
                restore = std::make_unique<CRestore>(this);
                restore->Hack_ConnectCommandEx(manager.get());
            }}},
          "repair");
}
}  // namespace
