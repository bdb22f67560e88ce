// Faults met on the road, through the real main window and the simulated
// instrument: the cable pulled in the middle of a transfer, an instrument that
// stops answering, a partition too small for what is sent and a damaged file
// dropped in. Each ends in the program's own message, leaves the window
// usable and the computer's files whole, and the next plug reaches Ready.
#include "tests/journeys/JourneyFixture.h"
#include "tests/journeys/LibraryOffer.h"

#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"
#include "External/Brusk/FileManager/ReplaceDialog/ReplaceDialog.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/Widget/ModalDepth.h"
#include "External/Brusk/Zip/Archive.h"
#include "Src/ProgramConvert.h"
#include "tests/SimInstrument/Plug/BundlePersona.h"
#include "tests/SimInstrument/Plug/FamilyPersonas.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>

namespace FaultJourneyTests
{
using namespace FrmMainTests;
namespace FT = Pellix::Protocol::FileTransfer;
using FileMap = std::map<std::string, JourneyTests::Bytes>;

using JourneyTests::FilesBelow;

std::string Names(const FileMap& files)
{
    std::string names;
    for (const auto& [name, bytes] : files)
        names += name + " (" + std::to_string(bytes.size()) + ") ";
    return names;
}

class FaultJourney : public JourneyTests::CVorta4Journey
{
protected:
    FaultJourney() : CVorta4Journey("korvalo-fault-sources") {}
    void SetUp() override
    {
        CVorta4Journey::SetUp();
        // The archive chooser gets the test's path; the other feature dialogs are confirmed.
        answerFeature = [this](wxDialog& dialog) {
            auto* chooser = dynamic_cast<wxFileDialog*>(&dialog);
            if (!chooser)
                return int(wxID_OK);
            if (chosen.empty())
                return int(wxID_CANCEL);
            JourneyTests::PickPath(*chooser, chosen);
            return int(wxID_OK);
        };
    }
    void TearDown() override
    {
        // The window goes while the test's surroundings still stand.
        if (frame)
            EndRow();
        CVorta4Journey::TearDown();
    }

    // A Vorta 4 whose partitions hold a few files of the kinds the model gives them,
    // big enough that a transfer takes many requests.
    static SimInstrument::SInstrumentPersona Persona(uint32_t fileSize = 64 * 1024) { return Vorta4Persona(fileSize); }

    void Drop(const std::vector<wxString>& paths)
    {
        JourneyTests::View::CLibrarianCtrl* programs = Show(0);
        ASSERT_NE(programs, nullptr);
        DropFiles(*programs, paths);
    }
    size_t Requests(FT::EMsgID id)
    {
        size_t n = 0;
        for (FT::EMsgID logged : Files().GetLogIds())
            n += logged == id;
        return n;
    }
    // Runs the loop until done holds, noting each status text shown meanwhile.
    bool Until(const std::function<bool()>& done, long ms)
    {
        return RunUntil(
            [&] {
                const std::string status = frame->GetStatusLabel().utf8_string();
                if (statuses.empty() || statuses.back() != status)
                    statuses.push_back(status);
                return done();
            },
            ms);
    }
    // The messages the program showed: its boxes and the status texts seen.
    std::string Message(const std::vector<std::string>& boxes)
    {
        std::string text;
        for (const std::string& box : boxes)
            text += "box: " + box + "\n";
        for (const std::string& dialog : featureDialogs)
            text += "feature dialog: " + dialog + "\n";
        for (const std::string& status : statuses)
            text += "status: " + status + "\n";
        return text;
    }
    // What must hold after every fault: the next plug reaches Ready with the
    // instrument's files listed, and a menu command acts on them (those of the
    // partition given).
    void ReplugAndUse(unsigned partition = 0)
    {
        if (instrument->IsPlugged())
        {
            ASSERT_TRUE(Unplug());
        }
        Replug();
        ASSERT_TRUE(RunUntil([&] { return Idle() && frame->GetNotebook()->GetPageCount() == pages; }, 20000))
            << frame->GetStatusLabel().utf8_string();
        ASSERT_NE(Show(partition), nullptr);
        Menu("ID_MENUITEM_SELECT_ALL");
        ASSERT_NE(frame->GetSelectedPage(), nullptr);
        size_t files = 0;
        {
            std::lock_guard<std::mutex> lock(Files().Lock());
            for (const SimInstrument::SSimBank& bank : Files().Partition(partition).banks)
                files += bank.files.size();
        }
        EXPECT_EQ(frame->GetSelectedPage()->GetSelection().size(), files);
    }

    // A whole backup written to the chosen archive, the choosers answered by the test's loop.
    void Backup()
    {
        Menu("ID_MENUITEM_BACKUP");
        ASSERT_TRUE(Until([&] { return Idle() && wxFileExists(chosen); }, 20000));
    }
    // The older model's partition of that name.
    unsigned FamilyPartitionIndex(const std::string& name)
    {
        return SimInstrument::FamilyPartitionIndex(persona, name);
    }

    // The offered sound's row of the Sound Library and the partition's first sound selected, and the
    // Substitute command given, which with the library shown substitutes from it.
    void SubstituteFromLibrary()
    {
        JourneyTests::View::CLibrarianCtrl* pane = Show(offeredSound.partition);
        ASSERT_NE(pane, nullptr);
        pane->SetBank(offeredSound.bank);
        Menu("ID_MENUITEM_SOUND_LIBRARY", true);
        ASSERT_TRUE(JourneyTests::CLibraryOffer::SelectOfferedSound());
        pane->GetList()->SelectIndices({0}, true);
        Menu("ID_MENUITEM_REPLACE");
    }

    JourneyTests::CLibraryOffer library;
    JourneyTests::SOffered offeredSound;
    std::vector<std::string> statuses;
};

using JourneyTests::CDialogLoop;
using JourneyTests::Describe;

// The cable is pulled while a dialog raised inside a command is shown, from
// inside the dialog's loop, as a user does after reading it; then the dialog
// is answered. Each row ends in the plain disconnected state and the next
// plug reaches Ready. The same rows again with a save on the instrument's
// panel in place of the unplug: the partition is read again and the saved
// file stays on the instrument.
TEST_F(FaultJourney, UnplugOrChangeWhileADialogIsShown)
{
    const struct
    {
        const char* name;
        std::function<void()> fault;  // set on the instrument before the command
        std::function<void()> start;  // the user's command
        const char* dialog;           // part of the dialog's description
        bool reReads = true;          // the connection is still usable after the dialog
        bool older = false;           // on the older model whose programs want converting
    } rows[] = {
        // The partition's state refused inside the download's frame: the failure is told while the partition is
        // read again.
        {"the partition cannot be synchronized",
         [this] { Files().AddFault(FT::eQryPartState, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, 1}); },
         [this] { Drop({Program("Unsynchronized", 4096)}); }, "CRpyPartState failed"},
        // The list's own question before a deletion; it is not confirmed.
        {"the delete question", [] {},
         [this] {
             JourneyTests::View::CLibrarianCtrl* programs = Show(0);
             ASSERT_NE(programs, nullptr);
             programs->GetList()->SelectIndices({0}, true);
             Menu("ID_MENUITEM_DELETE");
         },
         "Are you sure you want to delete"},
        {"the backup's archive chooser", [] {}, [this] { Menu("ID_MENUITEM_BACKUP"); }, "FileDialog"},
        {"the restore's archive chooser", [] {}, [this] { Menu("ID_MENUITEM_RESTORE"); }, "FileDialog"},
        // An archive of that name is there already.
        {"the backup's update question", [this] { ASSERT_TRUE(JourneyTests::WriteBytes(chosen, {1, 2, 3})); },
         [this] { Menu("ID_MENUITEM_BACKUP"); }, "Do you wish to update this backup archive?"},
        // A backup written first, then restored: the dialog of the archive's contents.
        {"the restore's contents dialog", [this] { Backup(); }, [this] { Menu("ID_MENUITEM_RESTORE"); },
         "CDlgBackupContents"},
        // A download whose file cannot be written, whose re-read is refused and whose frame end
        // is refused: both clean-ups fail and the last gives up on the connection.
        {"the clean-up gives up",
         [this] {
             Files().AddFault(FT::eReqFileWrite, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, 1});
             Files().AddFault(FT::eQryPartState, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, 1});
             Files().AddFault(FT::eReqEnd, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, -1});
         },
         [this] { Drop({Program("Given Up", 4096)}); }, "Unable to handle error", false},
        {"the bank download dialog", [] {}, [this] { Show(0), Menu("ID_MENUITEM_SOUND_DOWNLOAD"); }, "CDlgBankDownload"},
        {"the Substitute dialog", [] {}, [this] { SelectFirst(1), Menu("ID_MENUITEM_REPLACE"); }, "Substitute"},
        {"the Relink dialog", [] {}, [this] { SelectFirst(0), Menu("ID_MENUITEM_RELINK"); }, "Relink"},
        {"the bundle's chooser", [] {}, [this] { UploadBundle(); }, "FileDialog"},
        // A bundle of that name is there already.
        {"the bundle's update question", [this] { ASSERT_TRUE(JourneyTests::WriteBytes(Bundle(), {1, 2, 3})); },
         [this] { UploadBundle(); }, "Do you wish to update this"},
        // A bundle written first, then downloaded: its wizard.
        {"the bundle wizard",
         [this] {
             UploadBundle();
             ASSERT_TRUE(Until([&] { return Idle() && wxFileExists(Bundle()); }, 20000));
             chosen = Bundle();
         },
         [this] { Show(0), Menu("ID_MENUITEM_BUNDLE_DOWNLOAD"); }, "wxDialog "},
        // The Convert button of the old programs' warning; a program refers to a piano at an empty location.
        {"the conversion's warning",
         [this] {
             const JourneyTests::SStored first =
                 Stored(OlderProgram(), JourneyTests::FirstFile(Files(), OlderProgram())->name);
             std::lock_guard<std::mutex> lock(Files().Lock());
             Files().Partition(OlderProgram()).banks[first.bank].files.at(first.location).deps = {
                 SimInstrument::DepByLocation(FamilyPartitionIndex("Piano"), 0, 7, false)};
         },
         [this] { PressConvert(); }, "cannot find their used pianos / samples", true, true},
        // The instrument refuses to convert.
        {"the conversion's failure",
         [this] {
             Files().AddFault(FT::eReqFileConvert, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, 1});
         },
         [this] { PressConvert(); }, "Conversion Failed", true, true},
        // A Substitute from the Sound Library while a download to its partition waits for its write.
        {"the Sound Library's busy box",
         [this] { Files().AddFault(FT::eReqFileWrite, {SimInstrument::EFault::eSilent, FT::eSuccess, 0, 0, 0, 1}); },
         [this] {
             JourneyTests::View::CLibrarianCtrl* samples = Show(offeredSound.partition);
             ASSERT_NE(samples, nullptr);
             // A copy of the library's sound: a sample of the partition's own kind.
             const wxString served = library.server.Served(offeredSound.fileName);
             const wxString held = source + "/Held." + wxFileName(served).GetExt();
             ASSERT_TRUE(wxCopyFile(served, held));
             DropFiles(*samples, {held});
             ASSERT_TRUE(Until([&] { return Requests(FT::eReqFileWrite) > 0; }, 20000));
             SubstituteFromLibrary();
         },
         "is busy"},
    };
    // The library offers a sound of the instrument's own to every row.
    JourneyTests::SOffered offered;
    ASSERT_TRUE(library.OfferSound(Persona(4096), offered, work));
    offeredSound = offered;
    for (const bool unplug : {true, false})
        for (const auto& r : rows)
        {
            SCOPED_TRACE(std::string(r.name) + (unplug ? ", unplugged" : ", a save on the panel"));
            if (r.older)
            {
                ASSERT_NO_FATAL_FAILURE(Connect(SimInstrument::MakeVorta2Persona(), kOlderPages));
                ASSERT_FALSE(frame->GetProgramConvert().GetPartitionsToConvert().empty());
            }
            else
            {
                ASSERT_NO_FATAL_FAILURE(Connect(Persona(4096)));
            }
            const unsigned partition = r.older ? OlderProgram() : 0;
            chosen = work + "/Whole.tv4b";
            const wxString bundle = Bundle();
            std::vector<std::string> shown;
            bool acted = false;
            PM::CManager* connection = frame->GetConnection();
            // Where the panel saves: over the first program, under a name the window has not seen.
            const SimInstrument::SSimFile* first = JourneyTests::FirstFile(Files(), partition);
            ASSERT_NE(first, nullptr);
            const JourneyTests::SStored before = Stored(partition, first->name);
            const auto saved = [&] {
                Brusk::FileManager::CPartition const* image = connection->GetPartitionConst(partition);
                Brusk::FileManager::CPartition::CFile* file = nullptr;
                return image &&
                       image->GetFile(JourneyTests::SFileSpec(partition, before.bank, before.location), &file) == 0 &&
                       file &&
                       file->GetName() == "Saved On Panel";
            };
            const auto answer = [&](wxDialog& dialog) {
                const std::string text = Describe(dialog);
                shown.push_back(text);
                if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog))
                    JourneyTests::PickPath(*chooser, chosen);
                if (acted || text.find(r.dialog) == std::string::npos)
                    return int(wxID_OK);
                acted = true;
                if (unplug)
                {
                    instrument->Unplug();
                    EXPECT_TRUE(
                        Until([&] { return !connection->IsPortConnected() && !connection->IsConnected(); }, 5000));
                }
                else
                {
                    // A connection busy below the dialog reads again only after it; an idle one at once.
                    Files().ClearFaults();
                    Files().PanelPutFile(partition, before.bank, before.location, "Saved On Panel",
                                         std::vector<uint8_t>(4096, 0x33));
                    Files().NotifyPartition(partition);
                    EXPECT_TRUE(Until([&] { return connection->GetInvalidate().IsPending() || saved(); }, 5000));
                }
                return int(wxID_OK);
            };
            answerFeature = answer;
            {
                const CDialogLoop loop(answer);
                r.fault();
                r.start();
                ASSERT_TRUE(Until([&] { return acted; }, 20000)) << Message(shown);
                if (unplug)
                {
                    EXPECT_TRUE(Until([&] { return !frame->IsConnected() && frame->GetTabButtons().size() == 2; }, 5000))
                        << Message(shown);
                }
                else
                {
                    // A connection that gave up reads nothing until the instrument is plugged in again.
                    if (r.reReads)
                    {
                        EXPECT_TRUE(Until([&] { return Idle() && saved(); }, 20000)) << Message(shown);
                    }
                    else
                    {
                        EXPECT_TRUE(Until([&] { return connection->IsIdle(); }, 20000)) << Message(shown);
                    }
                    EXPECT_TRUE(OnInstrument(partition, "Saved On Panel")) << Message(shown);
                }
            }
            Files().ClearFaults();
            if (unplug)
                ReplugAndUse(partition);
            EndRow();
            featureDialogs.clear();
            statuses.clear();
            for (const wxString& written : {chosen, bundle})
                if (wxFileExists(written))
                    wxRemoveFile(written);
        }
}

// The cable is pulled while a file goes to the instrument, while a backup
// brings an archive up to date and while a restore writes to the instrument.
TEST_F(FaultJourney, UnplugInTheMiddleOfATransfer)
{
    const struct
    {
        const char* name;
        FT::EMsgID held;  // left unanswered until the cable is pulled
        unsigned skip;    // requests of that kind answered before
        std::function<void()> start;
        std::vector<std::string> messages;  // one of them ends the row
    } rows[] = {
        {"download", FT::eReqFileWrite, 1,
         [this] { Drop({Program("Big One", 2 << 20)}); },
         // A write the unplug breaks before the port hears of it ends in the clean-up's own box.
         {"status: Instrument disconnected.", "box: Error: Unable to handle error (Bulk pipe write failed: "}},
        // The update reads only the files changed since.
        {"backup", FT::eReqFileRead, 0,
         [this] {
             chosen = work + "/Whole.tv4b";
             Menu("ID_MENUITEM_BACKUP");
         },
         {"box: Backup / Restore Failed: Instrument disconnected."}},
        {"restore", FT::eReqFileWrite, 1,
         [this] {
             chosen = work + "/Whole.tv4b";
             Menu("ID_MENUITEM_RESTORE");
         },
         {"box: Backup / Restore Failed: Instrument disconnected."}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        Connect(Persona());
        if (std::string(r.name) != "download")
        {
            // A whole backup first, then the instrument changes, so that the update reads and the
            // restore writes; the archive must come out of either whole.
            chosen = work + "/Whole.tv4b";
            Menu("ID_MENUITEM_BACKUP");
            ASSERT_TRUE(Until([&] { return frame->GetStatusLabel() == "Backup completed successfully."; }, 60000))
                << Message({});
            ASSERT_TRUE(Until([&] { return Idle(); }, 5000)) << Message({});
            ASSERT_TRUE(wxFileExists(chosen)) << Names(FilesBelow(work));
            SimInstrument::Scramble(Files(), 0);
        }
        // Source and target folders as they stand before the transfer.
        Program("Big One", 2 << 20);
        const FileMap sources = FilesBelow(source), targets = FilesBelow(work);
        Files().AddFault(r.held, {SimInstrument::EFault::eSilent, FT::eSuccess, 0, 0, r.skip, 1});
        Files().ClearLog();
        statuses.clear();
        std::vector<std::string> boxes;
        wxTEST_DIALOG(
            {
                r.start();
                ASSERT_TRUE(Until([&] { return Requests(r.held) > r.skip; }, 20000)) << Message(boxes);
                instrument->Unplug();
                ASSERT_TRUE(Until([&] { return !frame->IsConnected() && frame->GetTabButtons().size() == 2; }, 5000));
                Until([&] { return false; }, 1000);
            },
            CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
        Files().ClearFaults();
        const std::string message = Message(boxes);
        EXPECT_TRUE(std::any_of(r.messages.begin(), r.messages.end(),
                                [&](const std::string& m) { return message.find(m) != std::string::npos; }))
            << message;
        EXPECT_EQ(FilesBelow(source), sources) << Names(FilesBelow(source));
        EXPECT_EQ(FilesBelow(work), targets) << Names(FilesBelow(work));
        ReplugAndUse();
        EndRow();
        featureDialogs.clear();
        statuses.clear();
        chosen.clear();
    }
}

// A program dropped over one of its name that it differs from, in a
// partition without room for both: the old program is deleted first, and the
// cable is pulled as the new one is made or written. Once the window shows
// the plain disconnected state, the user can still read which program was
// deleted without its replacement, in a box or in the status text that stays.
TEST_F(FaultJourney, UnplugAfterTheReplacedFileIsDeleted)
{
    const struct
    {
        const char* name;
        FT::EMsgID request;
        unsigned skip;
    } rows[] = {
        {"the cable is pulled as the new file is made", FT::eReqFileCreate, 0},
        {"the cable is pulled while the new file is written", FT::eReqFileWrite, 0},
    };
    const std::string name = "Cut Lead";
    const size_t size = 40000;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        SimInstrument::SInstrumentPersona persona = Persona(4096);
        persona.files.partitions[0].compareByDate = false;
        persona.files.partitions[0].compareByCRC = true;
        ASSERT_NO_FATAL_FAILURE(Connect(persona));
        Files().PanelPutFile(0, 0, 20, name, JourneyTests::Bytes(size, 0x33));
        const uint32_t used = Files().UsedBlocks(0);
        {
            // Room for the new copy only once the old one is gone.
            std::lock_guard<std::mutex> lock(Files().Lock());
            Files().Partition(0).deletedBlocks = 0;
            Files().Partition(0).totalBlocks = used + 2;
        }
        Files().NotifyPartition(0);
        ASSERT_TRUE(Until(
            [&] {
                JourneyTests::View::CLibrarianCtrl* programs = Show(0);
                const std::vector<std::string> names = programs ? ListNames(*programs) : std::vector<std::string>();
                return Idle() && std::find(names.begin(), names.end(), name) != names.end();
            },
            20000));
        const wxString path = Program(name, size);
        Files().ClearLog();
        Files().AddFault(r.request, {SimInstrument::EFault::eSilent, FT::eSuccess, 0, 0, r.skip, 1});
        std::vector<std::string> shown;
        {
            const CDialogLoop loop([&](wxDialog& dialog) {
                shown.push_back(Describe(dialog));
                return int(wxID_YES);
            });
            statuses.clear();
            Drop({path});
            ASSERT_TRUE(Until([&] { return Requests(r.request) > r.skip; }, 20000)) << Message(shown);
            instrument->Unplug();
            ASSERT_TRUE(Until([&] { return !frame->IsConnected() && frame->GetTabButtons().size() == 2; }, 20000))
                << Message(shown);
            Until([&] { return false; }, 1000);
        }
        Files().ClearFaults();
        const std::string message = Message(shown);
        // The plan was delete-first: the old program went before the new one was made.
        const std::vector<FT::EMsgID> ids = Files().GetLogIds();
        const auto deleted = std::find(ids.begin(), ids.end(), FT::eReqFileDelete);
        ASSERT_NE(deleted, ids.end()) << message;
        ASSERT_LT(deleted - ids.begin(), std::find(ids.begin(), ids.end(), FT::eReqFileCreate) - ids.begin());
        const JourneyTests::SStored left = Stored(0, name);
        EXPECT_FALSE(left.found && left.file.data == JourneyTests::Bytes(size, 0x33)) << message;
        const std::string told = "\"" + name + "\" was deleted, but the file that replaces it was not written";
        bool inBox = false;
        for (const std::string& box : shown)
            inBox = inBox || box.find(told) != std::string::npos;
        const bool inStatus = frame->GetStatusLabel().utf8_string().find(told) != std::string::npos;
        EXPECT_TRUE(inBox || inStatus) << "status now: " << frame->GetStatusLabel().utf8_string() << "\n" << message;
        ReplugAndUse();
        EndRow();
        featureDialogs.clear();
        statuses.clear();
    }
}

// The instrument refuses every read of the program partition's files; a
// program is dropped on it once the failed read is over, or while its
// clean-up still runs. The drop is not planned on the unread partition, and
// the user reads why, not a bare "not ready"; nothing waits on for ever.
TEST_F(FaultJourney, DropOnAPartitionThatCouldNotBeRead)
{
    const struct
    {
        const char* name;
        bool duringCleanUp;  // dropped while the failed read's End is still unanswered
    } rows[] = {
        {"dropped after the failed read", false},
        {"dropped while the failed read is cleaned up", true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Persona(4096)));
        const wxString path = Program("Unread Lead", 4096);
        const SimInstrument::CSnapshot before = SimInstrument::TakeSnapshot(Files(), 0);
        std::vector<std::string> shown;
        {
            const CDialogLoop loop([&](wxDialog& dialog) {
                shown.push_back(Describe(dialog));
                return int(wxID_OK);
            });
            Files().AddFault(FT::eQryPartState, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, -1});
            if (r.duringCleanUp)
                Files().AddFault(FT::eReqEnd, {SimInstrument::EFault::eLate, FT::eSuccess, 1500, 0, 0, 1});
            Files().ClearLog();
            Files().NotifyPartition(0);
            if (r.duringCleanUp)
            {
                ASSERT_TRUE(Until([&] { return Requests(FT::eReqEnd) > 0; }, 20000)) << Message(shown);
            }
            else
            {
                ASSERT_TRUE(Until([&] { return Requests(FT::eQryPartState) > 0; }, 20000)) << Message(shown);
                ASSERT_TRUE(Until([&] { return Idle(); }, 20000)) << Message(shown);
                Until([&] { return false; }, 500);
                ASSERT_TRUE(Until([&] { return Idle(); }, 20000)) << Message(shown);
            }
            shown.clear();
            statuses.clear();
            Drop({path});
            Until([&] { return false; }, Brusk::FileManager::View::CLibrarianCtrl::kDropDelayMs + 2000);
            ASSERT_TRUE(Until([&] { return Idle(); }, 20000)) << Message(shown);
            Until([&] { return false; }, 500);
        }
        Files().ClearFaults();
        const std::string message = Message(shown);
        EXPECT_NE(message.find("The files of the Program partition could not be read from the instrument"),
                  std::string::npos)
            << message;
        EXPECT_EQ(Requests(FT::eReqFileCreate), 0u) << message;
        if (r.duringCleanUp)
        {
            EXPECT_NE(message.find("status: Waiting for the instrument"), std::string::npos) << message;
        }
        EXPECT_EQ(SimInstrument::TakeSnapshot(Files(), 0), before);
        ReplugAndUse();
        EndRow();
        featureDialogs.clear();
        statuses.clear();
    }
}

// The instrument stops answering a request in the middle of a download: the
// program waits its time-out, says so and recovers.
TEST_F(FaultJourney, InstrumentStopsAnswering)
{
    const struct
    {
        const char* name;
        FT::EMsgID request;
        unsigned skip;
    } rows[] = {
        {"the making of the file", FT::eReqFileCreate, 0},
        {"the closing of the written file", FT::eReqFileClose, 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        Connect(Persona());
        const wxString path = Program("Unanswered", 512 * 1024);
        const FileMap sources = FilesBelow(source);
        Files().AddFault(r.request, {SimInstrument::EFault::eSilent, FT::eSuccess, 0, 0, r.skip, 1});
        std::vector<std::string> boxes;
        wxTEST_DIALOG(
            {
                Drop({path});
                ASSERT_TRUE(Until([&] { return Requests(r.request) > r.skip; }, 10000)) << Message(boxes);
                // The reply time-out is 3 s in these tests; the clean-up follows it.
                Until([&] { return !boxes.empty() || (Idle() && !frame->GetStatusLabel().empty()); }, 15000);
                Until([&] { return Idle(); }, 10000);
            },
            CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
        const std::string message = Message(boxes);
        EXPECT_NE(message.find("Timeout: No reply from synth"), std::string::npos) << message;
        EXPECT_EQ(FilesBelow(source), sources);
        ReplugAndUse();
        EndRow();
    }
}

// Every end of a frame refused while a dropped file goes to the instrument:
// the file is written and listed, its step's success is shown as it ends, and
// the frame's failure is shown once, though the re-read that the instrument's
// change report asks for fails the same way; no success comes after it.
TEST_F(FaultJourney, RefusedFrameEndsAreOneFailure)
{
    Connect(Persona(4096));
    const wxString path = Program("Ended Badly", 4096);
    Files().AddFault(FT::eReqEnd, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, -1});
    std::vector<std::string> boxes;
    wxTEST_DIALOG(
        {
            Drop({path});
            ASSERT_TRUE(Until([&] { return Requests(FT::eReqEnd) > 0; }, 20000)) << Message(boxes);
            ASSERT_TRUE(Until([&] { return Idle() && !boxes.empty(); }, 20000)) << Message(boxes);
            // The re-read of the changed file follows the clean-up; it ends in its own time.
            const size_t ends = Requests(FT::eReqEnd);
            Until([&] { return Requests(FT::eReqEnd) > ends + 1 && Idle(); }, 5000);
            Until([&] { return Idle(); }, 20000);
        },
        CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
    const std::string message = Message(boxes);
    EXPECT_EQ(boxes, std::vector<std::string>{"Operation Failed: CReqEnd failed: Internal error (18)"}) << message;
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().find("successfully"), std::string::npos) << message;
    EXPECT_TRUE(OnInstrument(0, "Ended Badly"));
    JourneyTests::View::CLibrarianCtrl* programs = Show(0);
    ASSERT_NE(programs, nullptr);
    const std::vector<std::string> listed = ListNames(*programs);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Ended Badly"), listed.end()) << ::testing::PrintToString(listed);
    Files().ClearFaults();
    ReplugAndUse();
}

// More is sent than the partition holds, than its free room holds, or than
// the instrument finds room for: refused with the program's own words, and
// what the instrument held before stays.
TEST_F(FaultJourney, PartitionFull)
{
    const struct
    {
        const char* name;
        std::vector<size_t> sizes;
        bool instrumentFull;  // the instrument refuses to make the file
        const char* message;
    } rows[] = {
        {"more than the partition holds", {100 * 1024, 300 * 1024}, false,
         "but the Program partition can only contain a maximum of 0.2 MB."},
        {"more than its free room", {120000, 120000}, false, "but the Program partition only has 0.2 MB of free space."},
        {"the instrument finds no room", {20000}, true, "FFSNotEnoughSpace"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        SimInstrument::SInstrumentPersona persona = Persona(4096);
        persona.files.partitions[0].totalBlocks = 64;  // 256 KiB, six files of one block each
        Connect(persona);
        std::vector<wxString> paths;
        for (size_t i = 0; i < r.sizes.size(); ++i)
            paths.push_back(Program(wxString::Format("Sent %zu", i), r.sizes[i]));
        const FileMap sources = FilesBelow(source);
        const SimInstrument::CSnapshot before = SimInstrument::TakeSnapshot(Files(), 0);
        if (r.instrumentFull)
            Files().AddFault(FT::eReqFileCreate, {SimInstrument::EFault::eRefuse, FT::EResult(25), 0, 0, 0, 1});
        std::vector<std::string> boxes;
        wxTEST_DIALOG(
            {
                Drop(paths);
                Until([&] { return false; }, Brusk::FileManager::View::CLibrarianCtrl::kDropDelayMs + 50);
                Until([&] { return !boxes.empty(); }, 10000);
                Until([&] { return Idle(); }, 10000);
            },
            CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
        const std::string message = Message(boxes);
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
        EXPECT_EQ(SimInstrument::TakeSnapshot(Files(), 0), before);
        EXPECT_EQ(FilesBelow(source), sources);
        ReplugAndUse();
        EndRow();
        statuses.clear();
        featureDialogs.clear();
        wxFileName::Rmdir(source, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(source, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
}

// A damaged program dropped in never reaches the instrument; an intact one does.
TEST_F(FaultJourney, DamagedFileDroppedIn)
{
    Connect(Persona(4096));
    const auto none = [](std::vector<uint8_t>&) {};
    const struct
    {
        const char* name;
        Brusk::FileSystem::CFileType type;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
        bool reaches;
    } rows[] = {
        {"intact", Brusk::FileSystem::CFileType(wxS("tv4p")), none, "status: Download completed successfully.", true},
        {"cut short", Brusk::FileSystem::CFileType(wxS("tv4p")),
         [](std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() / 2); }, "(Checksum error (File seems broken))",
         false},
        {"a changed byte", Brusk::FileSystem::CFileType(wxS("tv4p")),
         [](std::vector<uint8_t>& bytes) { bytes[bytes.size() / 2] ^= 0x40; }, "(Checksum error (File seems broken))",
         false},
        {"only part of the header", Brusk::FileSystem::CFileType(wxS("tv4p")),
         [](std::vector<uint8_t>& bytes) { bytes.resize(30); }, "box: Download Failed: Unknown file stream type", false},
        {"a sample named as a program", Brusk::FileSystem::CFileType::s_kTSMP, none,
         "(tsmp) is not supported in this partition. Program partition supports files of type tv4p.", false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        const wxString path = Program(r.name, 20000, r.type);
        JourneyTests::Bytes bytes = JourneyTests::ReadBytes(path);
        r.damage(bytes);
        ASSERT_TRUE(JourneyTests::WriteBytes(path, bytes));
        const FileMap sources = FilesBelow(source);
        const size_t creates = Requests(FT::eReqFileCreate);
        statuses.clear();
        std::vector<std::string> boxes;
        frame->SetStatusLabel("", 0);
        wxTEST_DIALOG(
            {
                Drop({path});
                Until([&] { return false; }, Brusk::FileManager::View::CLibrarianCtrl::kDropDelayMs + 50);
                Until([&] { return !boxes.empty() || (Idle() && !frame->GetStatusLabel().empty()); }, 10000);
                Until([&] { return Idle(); }, 10000);
            },
            CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
        const std::string message = Message(boxes);
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
        EXPECT_EQ(OnInstrument(0, r.name), r.reaches);
        if (!r.reaches)
        {
            EXPECT_EQ(Requests(FT::eReqFileCreate), creates) << "the instrument was asked to make room for it";
        }
        EXPECT_EQ(FilesBelow(source), sources);
        featureDialogs.clear();
    }
    ReplugAndUse();
}

// A second archive dropped while the first one's files download: the
// instrument holds its answer to the first archive's second file until the
// second archive has joined the running download. Every file of both is
// written, and no failure is shown.
TEST_F(FaultJourney, SecondArchiveDroppedWhileTheFirstDownloads)
{
    Connect(Persona(4096));
    const auto archive = [&](const wxString& name, const std::vector<wxString>& programs) {
        wxArrayString paths;
        for (const wxString& program : programs)
            paths.Add(Program(program, 4096));
        const wxString path = work + "/" + name + ".zip";
        struct : Brusk::Zip::IZip
        {
            int OnProgress(double) override { return 0; }
        } quiet;
        EXPECT_EQ(Brusk::Zip::CArchive(path, quiet).Zip(paths, source), 0u);
        for (const wxString& program : paths)
            wxRemoveFile(program);
        return path;
    };
    const std::vector<wxString> first = {"First 1", "First 2", "First 3", "First 4", "First 5", "First 6"};
    const std::vector<wxString> second = {"Second 1", "Second 2"};
    const wxString firstZip = archive("first", first), secondZip = archive("second", second);
    Files().AddFault(FT::eReqFileCreate, {SimInstrument::EFault::eHeld, FT::eSuccess, 0, 0, 1, 1});
    std::vector<std::string> boxes;
    wxTEST_DIALOG(
        {
            Drop({firstZip});
            ASSERT_TRUE(Until([&] { return Files().HeldCnt() > 0; }, 20000)) << Message(boxes);
            Drop({secondZip});
            Files().ReleaseHeld();
            Until([&] { return Idle() && OnInstrument(0, "Second 2"); }, 20000);
            Until([&] { return Idle(); }, 20000);
        },
        CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
    const std::string message = Message(boxes);
    EXPECT_TRUE(boxes.empty()) << message;
    for (const std::vector<wxString>* names : {&first, &second})
        for (const wxString& name : *names)
            EXPECT_TRUE(OnInstrument(0, name.utf8_string())) << name << "\n" << message;
    ReplugAndUse();
}

// Every command the user gives shows its own failure, though its text repeats
// the one before: a drop that does not fit, another one, the first again.
TEST_F(FaultJourney, RepeatedFailureIsShownForEveryCommand)
{
    SimInstrument::SInstrumentPersona persona = Persona(4096);
    persona.files.partitions[0].totalBlocks = 7;  // six files of one block each and one block free
    Connect(persona);
    const wxString pad = Program("Big Pad", 3 * 4096), lead = Program("Big Lead", 3 * 4096);
    for (const wxString& path : {pad, lead, pad})
    {
        SCOPED_TRACE(path.utf8_string());
        statuses.clear();
        std::vector<std::string> boxes;
        wxTEST_DIALOG(
            {
                Drop({path});
                Until([&] { return false; }, Brusk::FileManager::View::CLibrarianCtrl::kDropDelayMs + 50);
                Until([&] { return !boxes.empty() && Idle(); }, 10000);
                Until([&] { return Idle(); }, 10000);
            },
            CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
        EXPECT_EQ(boxes.size(), 1u) << Message(boxes);
        EXPECT_FALSE(OnInstrument(0, "Big Pad"));
        EXPECT_FALSE(OnInstrument(0, "Big Lead"));
    }
    ReplugAndUse();
}
}  // namespace FaultJourneyTests

namespace FaultJourneyTests
{
// The user quits, the instrument takes the shut-down's last request without
// answering and is then unplugged: the program ends all the same.
TEST_F(FaultJourney, QuitEndsWhenTheSilentInstrumentIsUnplugged)
{
    Connect(Persona(4096));
    Files().AddFault(FT::eReqInvalidateEnable, {SimInstrument::EFault::eSilent});
    Files().ClearLog();
    Close(false);
    ASSERT_TRUE(Until([&] { return Requests(FT::eReqInvalidateEnable) > 0; }, 10000));
    ASSERT_NE(frame, nullptr) << "the program ended before the instrument answered";
    instrument->Unplug();
    EXPECT_TRUE(RunUntil(
        [&] {
            wxTheApp->ProcessIdle();
            return !frame;
        },
        5000));
}
}  // namespace FaultJourneyTests

namespace FaultJourneyTests
{
// A list's menu runs a loop of its own. The instrument is unplugged and
// plugged in again while the menu is open, and then Delete is chosen from it:
// the pages under the menu stay until it has closed, the command deletes
// nothing (the instrument it was chosen for went away, and the one plugged in
// again is not touched), and the window then shows the instrument again.
TEST_F(FaultJourney, ReplugWhileAListsMenuIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(Connect(Persona(4096)));
    SelectFirst(0);
    JourneyTests::View::CLibrarianCtrl* pane = Show(0);
    ASSERT_NE(pane, nullptr);
    const auto held = [&] {
        std::lock_guard<std::mutex> lock(Files().Lock());
        size_t n = 0;
        for (const SimInstrument::SSimBank& bank : Files().Partition(0).banks)
            n += bank.files.size();
        return n;
    };
    const size_t files = held();
    Files().ClearLog();
    PM::CManager* connection = frame->GetConnection();
    std::vector<std::string> shown;
    const CDialogLoop answerAll([&](wxDialog& dialog) {
        shown.push_back(Describe(dialog));
        return int(wxID_YES);
    });
    wxWeakRef<JourneyTests::View::CFileListCtrl> list(pane->GetList());
    bool stood = false;
    JourneyTests::View::CFileListCtrl::S_SetPopupHookForTests([&](JourneyTests::View::CFileListCtrl&, wxMenu& menu) {
        instrument->Unplug();
        EXPECT_TRUE(RunUntil([&] { return !connection->IsPortConnected(); }, 5000));
        instrument->Plug();
        EXPECT_TRUE(RunUntil([&] { return connection->IsPortConnected(); }, 5000));
        // Until the pages are built anew for the instrument plugged in, or while the one unplugged still shows,
        // its going waits: no command is taken for it any more, and the new port stands open.
        const auto waiting = [&] {
            return connection->GetFileManager() && !connection->IsConnected() && connection->IsPortConnected() &&
                   frame->GetTabButtons().size() != 2;
        };
        EXPECT_TRUE(RunUntil([&] { return !list || waiting(); }, 20000));
        stood = bool(list);
        if (!stood)
            return;
        EXPECT_NE(menu.FindItem(JourneyTests::View::CFileListCtrl::kMenuDelete), nullptr);
        wxCommandEvent chosen(wxEVT_MENU, JourneyTests::View::CFileListCtrl::kMenuDelete);
        list->GetEventHandler()->ProcessEvent(chosen);
    });
    list->ShowPopupMenu(wxPoint(1, 1));
    JourneyTests::View::CFileListCtrl::S_SetPopupHookForTests({});
    EXPECT_TRUE(stood) << "the pages were rebuilt under the open menu";
    ASSERT_TRUE(RunUntil([&] { return Idle() && frame->GetNotebook()->GetPageCount() == pages; }, 20000))
        << Message(shown);
    EXPECT_EQ(held(), files) << Message(shown);
    EXPECT_EQ(Requests(FT::eReqFileDelete), 0u) << Message(shown);
    ReplugAndUse();
}
}  // namespace FaultJourneyTests

namespace FaultJourneyTests
{
// A drop on one instrument, and what then becomes of that instrument. The
// record of the dropped files and their download-log entry belong to that
// drop's own download on the instrument it was dropped on: another of the
// same model holding a program of the dropped name, which misses a sample,
// is not offered the repair of dropped files, and the download list tells
// the download's own result, whatever is connected when it is read.
enum class EDropEnd
{
    kFailed,        // the instrument finds no room for it
    kWritten,
    kReplaced,      // over a program of the same name, the replace question answered Yes
    kReplaceFailed, // the same, and the instrument refuses to write it: the old program stays
    kTwice          // written, then dropped again as it is: the instrument holds it already
};
enum class EThen
{
    kStays,
    kSwapped,    // unplugged, and another of the same model plugged in
    kUnplugged,
    kAsleep,
    kWokeAgain   // slept and woke again: the same instrument
};
struct SDropCase
{
    const char* name;
    EDropEnd drop;
    EThen then;
};
void PrintTo(const SDropCase& row, std::ostream* out)
{
    *out << row.name;
}

class DroppedOnOneInstrument : public FaultJourney, public testing::WithParamInterface<SDropCase>
{
protected:
    void TearDown() override
    {
        if (asleep)
            bus->Wake();
        FaultJourney::TearDown();
        first.reset();
    }
    // Its programs use the samples by name, and a program dropped over one of the same name replaces it
    // when their contents differ.
    SimInstrument::SInstrumentPersona Instrument(const std::string& serial)
    {
        SimInstrument::SInstrumentPersona persona = Persona(4096);
        persona.identity.serial = serial;
        persona.files.partitions[0].depsSupported = true;
        persona.files.partitions[0].compareByDate = false;
        persona.files.partitions[0].compareByCRC = true;
        return persona;
    }
    unsigned SampLib() const
    {
        for (size_t p = 0; p < persona.files.partitions.size(); ++p)
            if (persona.files.partitions[p].name == "Samp Lib")
                return unsigned(p);
        return 0;
    }
    // The instrument's program of the dropped name (placed at location 20 when it has none) uses a sample it lacks.
    void MissesASample(SimInstrument::CPluggedInstrument& on)
    {
        std::lock_guard<std::mutex> lock(on.FileSystem()->Lock());
        auto& files = on.FileSystem()->Partition(0).banks[0].files;
        auto named = std::find_if(files.begin(), files.end(), [](const auto& f) { return f.second.name == kName; });
        if (named == files.end())
        {
            SimInstrument::SSimFile file = files.begin()->second;
            file.name = kName;
            named = files.insert_or_assign(20, file).first;
        }
        named->second.deps = {SimInstrument::DepByName(SampLib(), "Lost Strings", false)};
    }
    bool Connected() { return frame->IsConnected(); }
    bool Gone() { return Until([&] { return !frame->IsConnected() && frame->GetTabButtons().size() == 2; }, 15000); }
    // The status of the dropped program's entry in the download list.
    static std::string Logged()
    {
        std::vector<Brusk::SoundLibrary::SoundTaskData> log;
        Brusk::SoundLibrary::CSoundLibrary::S_Get()->GetDownloadLog(log);
        for (const Brusk::SoundLibrary::SoundTaskData& entry : log)
            if (entry.name == kName)
                return Brusk::SoundLibrary::SoundTaskStatusToString(entry.status).utf8_string();
        return "<not logged>";
    }

    static constexpr const char* kName = "Dropped Lead";
    std::unique_ptr<SimInstrument::CPluggedInstrument> first;
    bool asleep = false;
};

TEST_P(DroppedOnOneInstrument, IsRepairedAndJudgedOnlyThere)
{
    const SDropCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect(Instrument("V4-0001")));
    const bool replacing = row.drop == EDropEnd::kReplaced || row.drop == EDropEnd::kReplaceFailed;
    const JourneyTests::Bytes old(4096, 0x33);
    if (replacing)
    {
        Files().PanelPutFile(0, 0, 20, kName, old);
        Files().NotifyPartition(0);
        ASSERT_TRUE(Until(
            [&] {
                JourneyTests::View::CLibrarianCtrl* programs = Show(0);
                const std::vector<std::string> names = programs ? ListNames(*programs) : std::vector<std::string>();
                return Idle() && std::find(names.begin(), names.end(), kName) != names.end();
            },
            20000));
    }
    if (row.drop == EDropEnd::kFailed)
        Files().AddFault(FT::eReqFileCreate, {SimInstrument::EFault::eRefuse, FT::EResult(25), 0, 0, 0, 1});
    if (row.drop == EDropEnd::kReplaceFailed)
        Files().AddFault(FT::eReqFileWrite, {SimInstrument::EFault::eRefuse, FT::eInternalError, 0, 0, 0, 1});
    std::vector<std::string> shown;
    const CDialogLoop loop([&](wxDialog& dialog) {
        shown.push_back(Describe(dialog));
        return int(wxID_YES);
    });
    const wxString dropped = Program(kName, 4096);
    for (int drop = row.drop == EDropEnd::kTwice ? 2 : 1; drop > 0; --drop)
    {
        Drop({dropped});
        Until([&] { return false; }, Brusk::FileManager::View::CLibrarianCtrl::kDropDelayMs + 50);
        ASSERT_TRUE(Until([&] { return Idle(); }, 20000)) << Message(shown);
    }
    Files().ClearFaults();
    const bool written = row.drop == EDropEnd::kWritten || row.drop == EDropEnd::kReplaced || row.drop == EDropEnd::kTwice;
    ASSERT_EQ(OnInstrument(0, kName), written || replacing) << Message(shown);
    if (replacing)
        ASSERT_EQ(Stored(0, kName).file.data == old, row.drop == EDropEnd::kReplaceFailed) << "the old program stays";

    shown.clear();
    size_t creates = Requests(FT::eReqFileCreate);
    switch (row.then)
    {
    case EThen::kStays: break;
    case EThen::kSwapped:
        first = std::move(instrument);
        first->Unplug();
        ASSERT_TRUE(Gone());
        instrument = SimInstrument::PlugPersona(*bus, Instrument("V4-0002"));
        MissesASample(*instrument);
        creates = 0;
        ASSERT_TRUE(WaitReady(20000));
        break;
    case EThen::kUnplugged: ASSERT_TRUE(Unplug()); break;
    case EThen::kAsleep:
        bus->Sleep();
        asleep = true;
        ASSERT_TRUE(Gone());
        break;
    case EThen::kWokeAgain:
        bus->Sleep();
        ASSERT_TRUE(Gone());
        MissesASample(*instrument);
        bus->Wake();
        ASSERT_TRUE(WaitReady(20000));
        break;
    }
    if (Connected())
    {
        // The connected instrument's programs listed, with what they miss.
        ASSERT_NE(Show(0), nullptr);
        Until([&] { return false; }, 500);
        Until([&] { return Idle(); }, 20000);
        EXPECT_EQ(Requests(FT::eReqFileCreate), creates) << "nothing was restored\n" << Message(shown);
    }
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("Restore missing files"), std::string::npos) << text;
    EXPECT_EQ(Logged(), written ? "Transfer Complete" : "Transfer Error") << Message(shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DroppedOnOneInstrument,
    testing::Values(SDropCase{"FailedStays", EDropEnd::kFailed, EThen::kStays},
                    SDropCase{"FailedSwapped", EDropEnd::kFailed, EThen::kSwapped},
                    SDropCase{"FailedUnplugged", EDropEnd::kFailed, EThen::kUnplugged},
                    SDropCase{"FailedAsleep", EDropEnd::kFailed, EThen::kAsleep},
                    SDropCase{"FailedWokeAgain", EDropEnd::kFailed, EThen::kWokeAgain},
                    SDropCase{"WrittenStays", EDropEnd::kWritten, EThen::kStays},
                    SDropCase{"WrittenSwapped", EDropEnd::kWritten, EThen::kSwapped},
                    SDropCase{"WrittenUnplugged", EDropEnd::kWritten, EThen::kUnplugged},
                    SDropCase{"WrittenAsleep", EDropEnd::kWritten, EThen::kAsleep},
                    SDropCase{"WrittenWokeAgain", EDropEnd::kWritten, EThen::kWokeAgain},
                    SDropCase{"ReplacedStays", EDropEnd::kReplaced, EThen::kStays},
                    SDropCase{"ReplacedSwapped", EDropEnd::kReplaced, EThen::kSwapped},
                    SDropCase{"ReplacedUnplugged", EDropEnd::kReplaced, EThen::kUnplugged},
                    SDropCase{"ReplacedAsleep", EDropEnd::kReplaced, EThen::kAsleep},
                    SDropCase{"ReplacedWokeAgain", EDropEnd::kReplaced, EThen::kWokeAgain},
                    SDropCase{"ReplaceFailedStays", EDropEnd::kReplaceFailed, EThen::kStays},
                    SDropCase{"ReplaceFailedSwapped", EDropEnd::kReplaceFailed, EThen::kSwapped},
                    SDropCase{"ReplaceFailedUnplugged", EDropEnd::kReplaceFailed, EThen::kUnplugged},
                    SDropCase{"ReplaceFailedAsleep", EDropEnd::kReplaceFailed, EThen::kAsleep},
                    SDropCase{"ReplaceFailedWokeAgain", EDropEnd::kReplaceFailed, EThen::kWokeAgain},
                    SDropCase{"TwiceStays", EDropEnd::kTwice, EThen::kStays},
                    SDropCase{"TwiceSwapped", EDropEnd::kTwice, EThen::kSwapped}),
    [](const testing::TestParamInfo<SDropCase>& info) { return std::string(info.param.name); });

// Acts once from inside the first nested loop that finds its condition true:
// the application's idle handling runs in every yield (a packing's or a
// conversion's progress) and never in the test's own loop.
class CInsideLoop : public wxEvtHandler
{
public:
    CInsideLoop(std::function<bool()> when, std::function<void()> act) : m_when(std::move(when)), m_act(std::move(act))
    {
        wxTheApp->Bind(wxEVT_IDLE, &CInsideLoop::OnIdle, this);
    }
    ~CInsideLoop() override { wxTheApp->Unbind(wxEVT_IDLE, &CInsideLoop::OnIdle, this); }
    bool acted = false;

private:
    void OnIdle(wxIdleEvent& event)
    {
        event.Skip();
        if (acted || !Brusk::Widget::CModalDepth::Nested() || !m_when())
            return;
        acted = true;
        m_act();
    }
    std::function<bool()> m_when;
    std::function<void()> m_act;
};

// The window is shut down (as the connection reports an accepted close, or as
// a close the connection refused twice ends the program) while a bundle or a
// backup archive is packed or unpacked, from inside the progress that turns
// the loop. The window, its connection and the feature stand until that code
// has returned; then the window goes.
TEST_F(FaultJourney, ShutDownWhileAnArchiveIsPackedOrUnpackedWaitsForTheLoop)
{
    const struct
    {
        const char* name;
        const char* status;           // shown while the archive turns the loop
        std::function<void()> start;  // the user's command
    } rows[] = {
        {"packing", "Creating program bundle...", [this] { UploadBundle(); }},
        {"unpacking", "Verifying bundle...",
         [this] {
             UploadBundle();
             ASSERT_TRUE(Until([&] { return Idle() && wxFileExists(Bundle()); }, 20000));
             chosen = Bundle();
             Show(0);
             Menu("ID_MENUITEM_BUNDLE_DOWNLOAD");
         }},
        {"a backup packing", "Finishing backup...", [this] { Menu("ID_MENUITEM_BACKUP"); }},
        // An archive written first, then brought up to date: its files are unpacked first.
        {"a backup's update unpacking", "Verifying backup archive...",
         [this] {
             Backup();
             Menu("ID_MENUITEM_BACKUP");
         }},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Persona()));
        chosen = work + "/Whole.tv4b";
        const wxString bundle = Bundle();
        bool goneInside = false;
        // The connection's own choosers get the test's path; its questions are confirmed.
        const CDialogLoop dialogs([&](wxDialog& dialog) {
            if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog))
                JourneyTests::PickPath(*chooser, chosen);
            return int(wxID_OK);
        });
        {
            CInsideLoop inside([&] { return frame && frame->GetStatusLabel() == r.status; },
                               [&] {
                                   frame->OnShutdown();
                                   // The loop deletes what waits for deletion before it returns.
                                   wxTheApp->ProcessIdle();
                                   goneInside = !frame;
                               });
            r.start();
            ASSERT_TRUE(RunUntil(
                [&] {
                    wxTheApp->ProcessIdle();
                    return inside.acted && !frame;
                },
                20000))
                << "acted " << inside.acted << "\n"
                << Message({});
        }
        EXPECT_FALSE(goneInside) << "the window went under the code that still ran on it";
        instrument.reset();
        RunFor(20);
        featureDialogs.clear();
        statuses.clear();
        for (const wxString& written : {chosen, bundle})
            if (wxFileExists(written))
                wxRemoveFile(written);
    }
}

// The instrument's content is newer than the program: the refusal is told
// from inside the handling of the instrument's reply, and the cable is pulled
// while the box shows. The reply's client outlives the box, the window ends
// disconnected, and the next plug is refused the same way.
TEST_F(FaultJourney, UnplugWhileTheOutdatedProgramIsToldEndsDisconnected)
{
    Start();
    SimInstrument::SInstrumentPersona newer = Persona(4096);
    newer.files.contentVersion = 1;
    std::vector<std::string> shown;
    bool pulled = false;
    const CDialogLoop loop([&](wxDialog& dialog) {
        shown.push_back(Describe(dialog));
        if (pulled)
            return int(wxID_OK);
        pulled = true;
        instrument->Unplug();
        EXPECT_TRUE(Until([&] { return !frame->GetConnection()->IsPortConnected(); }, 5000));
        RunFor(50);
        return int(wxID_OK);
    });
    instrument = SimInstrument::PlugPersona(*bus, newer);
    ASSERT_TRUE(Until([&] { return pulled; }, 20000)) << Message(shown);
    EXPECT_TRUE(Until([&] { return !frame->IsConnected() && frame->GetTabButtons().size() == 2; }, 5000))
        << Message(shown);
    ASSERT_EQ(shown.size(), 1u) << Message(shown);
    EXPECT_NE(shown[0].find("Korvalo Is Outdated"), std::string::npos) << shown[0];
    instrument->Plug();
    EXPECT_TRUE(Until([&] { return shown.size() == 2 && !frame->GetConnection()->IsPortConnected(); }, 20000))
        << Message(shown);
}
}  // namespace FaultJourneyTests

namespace FaultJourneyTests
{
// The window is closed, by its close box or by File > Exit, while a backup packs its archive or a restore unpacks
// it: no request runs then, yet the work is in progress. Each close is refused with the connection's box, the
// window stays, the work goes on to its end, and a close after that ends the program.
TEST_F(FaultJourney, CloseWhileAnArchiveIsPackedOrUnpackedIsRefused)
{
    const struct
    {
        const char* name;
        const char* stage;   // the status the feature shows while it packs or unpacks
        bool exitMenu;       // File > Exit, else the close box
        const char* ending;  // the start of the feature's last status
    } rows[] = {
        {"the close box while the backup packs", "Finishing backup...", false, "Backup completed successfully."},
        {"File > Exit while the backup packs", "Finishing backup...", true, "Backup completed successfully."},
        // The instrument holds what the archive holds: nothing needs writing.
        {"the close box while the restore unpacks", "Verifying backup archive...", false, "Restore completed"},
        {"File > Exit while the restore unpacks", "Verifying backup archive...", true, "Restore completed"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Persona()));
        chosen = work + "/Whole.tv4b";
        const bool restore = r.ending[0] == 'R';
        if (restore)
        {
            ASSERT_NO_FATAL_FAILURE(Backup());
        }
        std::vector<std::string> shown;
        bool acted = false;
        int refusedCount = -1;
        std::string statusAfterClose;
        // Turns with the feature's own yields while it packs or unpacks.
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (acted || !frame || frame->GetStatusLabel() != r.stage ||
                !frame->GetConnection()->GetFeatureHandler().IsWaiting())
                return;
            acted = true;
            if (r.exitMenu)
                Close(false);
            else
                frame->Close();
            if (!frame)
                return;
            refusedCount = frame->GetRefusedCloseCount();
            statusAfterClose = frame->GetStatusLabel().utf8_string();
        });
        {
            const CDialogLoop loop([&](wxDialog& dialog) {
                shown.push_back(Describe(dialog));
                return int(wxID_OK);
            });
            watch.Start(1);
            Menu(restore ? "ID_MENUITEM_RESTORE" : "ID_MENUITEM_BACKUP");
            // The window may go under a close that is not refused.
            EXPECT_TRUE(RunUntil(
                [&] {
                    wxTheApp->ProcessIdle();
                    return !frame || (acted && frame->GetStatusLabel().StartsWith(r.ending) && Idle());
                },
                60000))
                << Message(shown);
            watch.Stop();
        }
        ASSERT_TRUE(acted) << Message(shown);
        ASSERT_NE(frame, nullptr) << "the window went while the work was in progress\n" << Message(shown);
        EXPECT_EQ(refusedCount, 1) << Message(shown);
        EXPECT_EQ(statusAfterClose, "Quit cancelled.");
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const std::string& text) {
                                    return text.find("Operation In Progress: There is an operation in progress. "
                                                     "Please cancel this before quitting.") != std::string::npos;
                                }),
                  1)
            << Message(shown);
        EXPECT_TRUE(wxFileExists(chosen));
        // With the work ended, the program ends on the next close.
        Close();
        EXPECT_TRUE(Closed());
        if (frame)
            EndRow();
        instrument.reset();
        RunFor(20);
        featureDialogs.clear();
        statuses.clear();
        wxRemoveFile(chosen);
    }
}

// A program dropped while a backup reads the instrument is work from outside the backup: it waits for the backup's
// end and is written then, the backup's status and result stay its own, and when the instrument finds no room for
// the program its own failure is told while the backup still completes with its archive.
TEST_F(FaultJourney, AProgramDroppedWhileABackupReadsWaitsForIt)
{
    for (const bool room : {true, false})
    {
        SCOPED_TRACE(room ? "room for the program" : "no room for the program");
        ASSERT_NO_FATAL_FAILURE(Connect(Persona(4096)));
        chosen = work + "/Whole.tv4b";
        const wxString dropped = Program("Dropped Meanwhile", 4096);
        // The backup's first read waits for the instrument until the program is dropped.
        Files().AddFault(FT::eReqFileRead, {SimInstrument::EFault::eHeld, FT::eSuccess});
        std::vector<std::string> boxes;
        PM::CManager* connection = frame->GetConnection();
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_BACKUP");
                ASSERT_TRUE(Until([&] { return Files().HeldCnt() > 0; }, 20000)) << Message(boxes);
                Drop({dropped});
                EXPECT_TRUE(connection->HasHeldWork()) << Message(boxes);
                EXPECT_TRUE(frame->GetStatusLabel().StartsWith("Waiting for the instrument")) << Message(boxes);
                if (!room)
                    Files().AddFault(FT::eReqFileCreate, {SimInstrument::EFault::eRefuse, FT::EResult(25), 0, 0, 0, 1});
                Files().ReleaseHeld();
                Until([&] { return wxFileExists(chosen) && Idle() && !connection->HasHeldWork() &&
                                   (room ? OnInstrument(0, "Dropped Meanwhile") : !boxes.empty()); },
                      30000);
                Until([&] { return Idle(); }, 5000);
            },
            CExpectBox(&boxes).WithTitle().Optional(), CExpectBox(&boxes).WithTitle().Optional());
        const std::string message = Message(boxes);
        EXPECT_TRUE(wxFileExists(chosen)) << message;
        for (const std::string& status : statuses)
        {
            EXPECT_EQ(status.find("Restoring"), std::string::npos) << message;
            EXPECT_EQ(status.find("Backup not completed"), std::string::npos) << message;
        }
        EXPECT_EQ(OnInstrument(0, "Dropped Meanwhile"), room) << message;
        if (room)
        {
            EXPECT_TRUE(boxes.empty()) << message;
        }
        else
        {
            // The program's own failure, in its own box.
            EXPECT_NE(message.find("FFSNotEnoughSpace"), std::string::npos) << message;
        }
        ReplugAndUse();
        EndRow();
        statuses.clear();
        featureDialogs.clear();
        wxRemoveFile(chosen);
        wxRemoveFile(dropped);
    }
}
}  // namespace FaultJourneyTests

namespace FaultJourneyTests
{
// Rows are dragged on one instrument's list, and that instrument goes before
// they are dropped: another one, or the same one plugged in again, takes its
// place and its pages. The drop reaches the new list with the addresses of
// the rows dragged; it moves nothing on the instrument now connected and the
// user is told why, in a box.
TEST_F(FaultJourney, RowsDraggedOnAnInstrumentThatWentMoveNothing)
{
    const struct
    {
        const char* name;
        const char* serial;  // of the instrument plugged in after the drag
        const char* why;
    } cases[] = {
        {"another instrument", "V4-0002", "the files were dragged from another instrument"},
        {"the same instrument plugged in again", nullptr,
         "the instrument they were dragged from has been disconnected since"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (frame)
            EndRow();
        ASSERT_NO_FATAL_FAILURE(Connect(Persona(4096)));
        JourneyTests::View::CLibrarianCtrl* pane = Show(0);
        ASSERT_NE(pane, nullptr);
        Menu("ID_MENUITEM_SHOW_EMPTY", true);
        Select(*pane, {JourneyTests::SFileSpec(0, 0, 0)});
        // As the list starts a drag of its selected rows.
        JourneyTests::View::IDListDataObject dragged(pane->GetCurrentPartition());
        wxString refusal;
        ASSERT_EQ(pane->GetList()->BuildDragPayload(dragged, refusal), 1u) << refusal.utf8_string();
        // What the drop target receives is the payload's bytes.
        std::vector<unsigned char> bytes(dragged.GetDataSize());
        ASSERT_TRUE(dragged.GetDataHere(bytes.data()));
        JourneyTests::View::IDListDataObject received;
        ASSERT_TRUE(received.SetData(bytes.size(), bytes.data()));
        ASSERT_TRUE(received.IsValid());

        ASSERT_TRUE(Unplug());
        if (c.serial)
        {
            SimInstrument::SInstrumentPersona other = Persona(4096);
            other.identity.serial = c.serial;
            persona = other;
            instrument = SimInstrument::PlugPersona(*bus, other);
        }
        else
            Replug();
        ASSERT_TRUE(RunUntil([&] { return Idle() && frame->GetNotebook()->GetPageCount() == pages; }, 20000));
        pane = Show(0);
        ASSERT_NE(pane, nullptr);
        Menu("ID_MENUITEM_SHOW_EMPTY", true);
        const std::string first = Files().FindFile(0, 0, 0)->name;
        JourneyTests::SFileSpec to(0, 0, 0);
        {
            std::lock_guard lock(Files().Lock());
            while (Files().Partition(0).banks[0].files.count(to.location))
                ++to.location;
        }
        Files().ClearLog();
        std::vector<std::string> shown;
        {
            const CDialogLoop answerAll([&](wxDialog& dialog) {
                shown.push_back(Describe(dialog));
                return int(wxID_OK);
            });
            EXPECT_EQ(pane->OnListDataDropped(to, &received, wxDragMove), wxDragNone);
            RunFor(300);
            ASSERT_TRUE(RunUntil([&] { return Idle(); }, 20000));
        }
        EXPECT_EQ(Requests(FT::eReqFileMove) + Requests(FT::eReqFileSwap) + Requests(FT::eReqFileCopy), 0u)
            << Message(shown);
        ASSERT_NE(Files().FindFile(0, 0, 0), nullptr);
        EXPECT_EQ(Files().FindFile(0, 0, 0)->name, first);
        EXPECT_EQ(Files().FindFile(0, to.bank, to.location), nullptr);
        EXPECT_EQ(shown, std::vector<std::string>{"wxMessageDialog Move/Swap Failed: Nothing was moved: " +
                                                  std::string(c.why) + "."})
            << Message(shown);
        EXPECT_EQ(frame->GetStatusLabel().find("completed successfully"), wxString::npos);
    }
}
}  // namespace FaultJourneyTests

namespace FaultJourneyTests
{
// The window is closed while a dropped older model's program is converted: no request runs and no feature works,
// but the conversion's progress turns the loop and the drop goes on to the instrument once it returns. The close is
// refused with the connection's box, the drop's download that follows is written, and a close after it ends the
// program.
TEST_F(FaultJourney, CloseWhileADroppedProgramIsConvertedIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Connect(Persona()));
    const wxString program = Program("After Close", 64 << 10);
    std::vector<std::string> shown;
    const CDialogLoop dialogs([&](wxDialog& dialog) {
        shown.push_back(Describe(dialog));
        return int(wxID_OK);
    });
    programConverter::CProgramConverter& converter = programConverter::CProgramConverter::S_Get();
    bool downloaded = false;
    int answer = -1;
    int refusedCount = -1;
    CInsideLoop inside([] { return true; }, [&] {
        frame->Close();
        if (frame)
            refusedCount = frame->GetRefusedCloseCount();
    });
    wxTheApp->CallAfter([&] {
        // The conversion's progress turns the loop a while, as the converter's own does.
        converter.SetBusyForTests(true);
        const wxLongLong until = wxGetLocalTimeMillis() + 1500;
        while (frame && wxGetLocalTimeMillis() < until)
        {
            Brusk::Widget::CModalDepth::Yield(false);
            wxMilliSleep(1);
        }
        converter.SetBusyForTests(false);
        if (!frame)
            return;
        // The drop's road goes on from the conversion to the download, as the list pane's does.
        Brusk::FileManager::CLocalFileCollection files;
        files.Add(Brusk::FileManager::CLocalFile::S_GetPtr(program));
        answer = int(frame->GetConnection()->DownloadAsyncEx({0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, files,
                                                             Brusk::FileManager::ICommand::kReplaceAsk));
        downloaded = true;
    });
    EXPECT_TRUE(RunUntil(
        [&] {
            wxTheApp->ProcessIdle();
            return !frame || (downloaded && OnInstrument(0, "After Close") && Idle());
        },
        20000))
        << Message(shown);
    ASSERT_TRUE(inside.acted);
    ASSERT_NE(frame, nullptr) << "the window went while the dropped program was converted\n" << Message(shown);
    EXPECT_EQ(refusedCount, 1) << Message(shown);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(OnInstrument(0, "After Close")) << Message(shown);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& text) {
                                return text.find("Operation In Progress: There is an operation in progress. "
                                                 "Please cancel this before quitting.") != std::string::npos;
                            }),
              1)
        << Message(shown);
    Close();
    EXPECT_TRUE(Closed());
}
}  // namespace FaultJourneyTests

namespace FaultJourneyTests
{
// The window is closed three times while a backup packs its archive: the first two closes are refused, the third
// ends the program without asking. The window stands until the packing's loop has returned, and the archive the
// packing was writing is complete when the window goes.
TEST_F(FaultJourney, TheThirdCloseWhileABackupPacksEndsTheProgramOnceThePackingReturns)
{
    ASSERT_NO_FATAL_FAILURE(Connect(Persona()));
    chosen = work + "/Whole.tv4b";
    std::vector<std::string> shown;
    bool acted = false;
    bool goneInside = false;
    int refusedCount = -1;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (acted || !frame || frame->GetStatusLabel() != "Finishing backup..." ||
            !Brusk::Widget::CModalDepth::Nested())
            return;
        acted = true;
        for (int close = 0; close < 3 && frame; ++close)
        {
            refusedCount = frame->GetRefusedCloseCount();
            frame->Close();
            wxTheApp->ProcessIdle();
        }
        goneInside = !frame;
    });
    {
        const CDialogLoop loop([&](wxDialog& dialog) {
            shown.push_back(Describe(dialog));
            return int(wxID_OK);
        });
        watch.Start(1);
        Menu("ID_MENUITEM_BACKUP");
        EXPECT_TRUE(RunUntil(
            [&] {
                wxTheApp->ProcessIdle();
                return !frame;
            },
            60000))
            << Message(shown);
        watch.Stop();
    }
    ASSERT_TRUE(acted) << Message(shown);
    EXPECT_FALSE(goneInside) << "the window went under the packing";
    EXPECT_EQ(refusedCount, 2);
    EXPECT_TRUE(wxFileExists(chosen)) << Message(shown);
    instrument.reset();
    RunFor(20);
    if (wxFileExists(chosen))
        wxRemoveFile(chosen);
}
}  // namespace FaultJourneyTests
