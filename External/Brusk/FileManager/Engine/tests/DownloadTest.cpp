// Downloads and erases run against the simulated instrument: what arrives
// there, the states the image's files pass through, the throttled file
// states, the refusals of the strict download, deletes joining a waiting
// download, an erase that frees more than asked, and the file cache.

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Queue/Entry.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <wx/filefn.h>

#include <functional>
#include <map>
#include <mutex>

namespace EngineFixture
{
namespace
{
using namespace Brusk::FileManager::Queue;
constexpr unsigned kUnset = 0xFFFFFFFF;

int64_t s_now = 0;
std::vector<int64_t> s_times;
// Each report of the clock takes the next time of the list; the last one stays.
int64_t ScriptedClock()
{
    if (s_times.empty())
        return s_now;
    s_now = s_times.front();
    s_times.erase(s_times.begin());
    return s_now;
}

class DownloadTest : public CEngineTest
{
protected:
    void TearDown() override
    {
        CFileManager::S_SetFileStateClockForTests(nullptr);
        CEngineTest::TearDown();
    }

    CLocalFilePtr Local(wxString const& name, std::vector<uint8_t> const& data)
    {
        return WriteLocalFile(m_dir.GetDir(), name, data);
    }
    CLocalFilePtr Sample(wxString const& name)
    {
        return WriteLocalFile(m_dir.GetDir(), name, Payload(1000), kUnset, kUnset, wxS("tsmp"),
                              Brusk::FileSystem::CFileType::s_kTSMP);
    }

    static std::vector<uint8_t> Payload(size_t size)
    {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = uint8_t(i * 7 + i / 251);
        return data;
    }

    static ICommand::SDownloadSpec Spec(unsigned p, unsigned bank = kUnset, unsigned location = kUnset)
    {
        ICommand::SDownloadSpec s;
        s.partition = p;
        s.bank = bank;
        s.location = location;
        return s;
    }

    ICommand::EResult Download(ICommand::SDownloadSpec const& spec, std::vector<CLocalFilePtr> const& files,
                               ICommand::EReplace replace = ICommand::kReplaceNever)
    {
        CLocalFileCollection collection;
        for (auto const& f : files)
            collection.Add(f);
        return fm->DownloadAsyncStrict(spec, collection, replace);
    }

    std::vector<std::string> FileStates() const { return owner.With("FileState"); }
};

TEST_F(DownloadTest, FileArrivesWithItsStates)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    struct SCase
    {
        const char* name;
        size_t size;
        bool fileStates;
    };
    const SCase cases[] = {
        {"100 KiB sends no file state", 100 * 1024, false},
        {"200 KiB sends file states", 200 * 1024, true},
    };
    unsigned n = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        // A second between any two reports: every report updates the file.
        s_times.clear();
        for (int64_t t = 0; t < 400; ++t)
            s_times.push_back(t * 1001);
        CFileManager::S_SetFileStateClockForTests(&ScriptedClock);
        const auto data = Payload(c.size);
        const std::string name = "Sound" + std::to_string(n++);
        ASSERT_EQ(Download(Spec(1, 1), {Local(name, data)}), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        auto const* stored = sim->FindFile(1, 1, 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->name, name);
        EXPECT_EQ(stored->data, data);
        EXPECT_TRUE(owner.Has("Started 1 Downloading " + name + "..."));
        EXPECT_TRUE(owner.Has("Completed 2 0 @1,1,0 Download completed successfully."));
        const auto states = FileStates();
        if (!c.fileStates)
        {
            EXPECT_TRUE(states.empty());
            sim->PanelDeleteFile(1, 1, 0);
            ASSERT_EQ(fm->InvalidateAsync(1u), ICommand::kResult_Success);
            ASSERT_TRUE(WaitReady());
            continue;
        }
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states.front(), "FileState 1 f3 u0");
        EXPECT_EQ(states.back().rfind("FileState 1 f4 u", 0), 0u);
        EXPECT_NE(std::find_if(states.begin(), states.end(),
                               [](std::string const& s) { return s.rfind("FileState 1 f3 u", 0) == 0 && s != "FileState 1 f3 u0"; }),
                  states.end());
    }
    // The queued flag came first: the image showed the file before it was sent.
    EXPECT_TRUE(owner.Has("Partition 1 0 n3 own Partition cache update: Download"));
}

// A refused End of a frame is one failure like any other: it is reported
// once, the clean-up re-reads the partition in a frame of its own, and the
// image holds what the instrument holds, whether or not the written files got
// there.
TEST_F(DownloadTest, RefusedEndIsAnOrdinaryFailure)
{
    const struct
    {
        const char* name;
        PFT::EMsgID alsoRefused;  // eMsgIDLast: nothing else
        std::function<ICommand::EResult()> start;
        const char* error;
    } rows[] = {
        {"after written files", PFT::eMsgIDLast,
         [&] { return Download(Spec(1, 1), {Local("Sent", Payload(3000)), Local("Also Sent", Payload(2000))}); },
         "State 5 CReqEnd failed: Internal error (18)"},
        {"after a delete", PFT::eMsgIDLast, [&] { return fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4)}); },
         "State 5 CReqEnd failed: Internal error (18)"},
        // The End refused is the clean-up's, after the file that was never written.
        {"after a refused write", PFT::eReqFileWrite,
         [&] { return Download(Spec(1, 1), {Local("Sent", Payload(3000)), Local("Also Sent", Payload(2000))}); },
         "State 5 Download failed: CReqFileWrite failed: Internal error (18)"},
    };
    for (auto const& r : rows)
    {
        SCOPED_TRACE(r.name);
        Restart();
        ASSERT_NO_FATAL_FAILURE(ReadyToGo());
        sim->AddFault(PFT::eReqEnd, SFaultRule{});
        if (r.alsoRefused != PFT::eMsgIDLast)
            sim->AddFault(r.alsoRefused, SFaultRule{});
        ASSERT_EQ(r.start(), ICommand::kResult_Success);
        ASSERT_TRUE(RunUntil([&] { return owner.Has("State 0 Ready"); }));
        Settle();
        EXPECT_TRUE(owner.With("State 6").empty()) << owner.With("State 6").front();
        EXPECT_EQ(owner.With("State 5"), std::vector<std::string>{r.error});
        EXPECT_TRUE(fm->IsReady());
        EXPECT_EQ(fm->GetPartitionConst(1)->GetBeginCnt(), 0);
        EXPECT_TRUE(fm->GetPartitionConst(1)->IsInSync());
        EXPECT_EQ(ImageFiles(1), InstrumentFiles(1));
        // A re-read shows the same files, and the engine takes the next command.
        ASSERT_EQ(fm->GetPartitionStateAndFileListAsync(1), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(ImageFiles(1), InstrumentFiles(1));
    }
}

TEST_F(DownloadTest, FileStatesAtMostOnceASecond)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    // The first report starts the clock; then 0.3, 0.8 and 1.6 s, and 1.6 s from then on.
    s_times = {5000, 5300, 5800, 6600};
    CFileManager::S_SetFileStateClockForTests(&ScriptedClock);
    ASSERT_EQ(Download(Spec(1, 1), {Local("Long", Payload(200 * 1024))}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    const auto states = FileStates();
    ASSERT_EQ(states.size(), 3u);  // started, one update, completed
    EXPECT_EQ(states[0], "FileState 1 f3 u0");
    EXPECT_NE(states[1], "FileState 1 f3 u0");
    EXPECT_EQ(states[1].rfind("FileState 1 f3 u", 0), 0u);
    EXPECT_EQ(states[2].rfind("FileState 1 f4 u", 0), 0u);
    // Every report reached the listener: more than the file-state updates.
    EXPECT_GT(owner.progress.size(), 4u);
}

TEST_F(DownloadTest, NameSentAsThePartitionWants)
{
    struct SCase
    {
        const char* name;
        bool namesMayRepeat;
        bool stripIllegal;
        const char* local;
        const char* stored;
    };
    const SCase cases[] = {
        {"the uniqueness mark goes where names repeat", true, false, "Bright#2", "Bright"},
        {"the mark stays where names are unique", false, false, "Bright#2", "Bright#2"},
        {"illegal characters replaced", false, true, "Br_ght!", "Br-ght-"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        Populate();
        sim->Partition(1).info.namesMayRepeat = c.namesMayRepeat;
        sim->Partition(1).info.renameSupported = c.stripIllegal;
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp());
        ASSERT_EQ(Download(Spec(1, 1, 2), {Local(c.local, Payload(10))}), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        ASSERT_NE(sim->FindFile(1, 1, 2), nullptr);
        EXPECT_EQ(sim->FindFile(1, 1, 2)->name, c.stored);
    }
}

TEST_F(DownloadTest, Refusals)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    auto const file = Local("One", Payload(10));
    std::vector<CLocalFilePtr> many(33, file);
    struct SCase
    {
        const char* name;
        ICommand::SDownloadSpec spec;
        std::vector<CLocalFilePtr> files;
        ICommand::EResult result;
        const char* text;
    };
    const SCase cases[] = {
        {"no files", Spec(1), {}, ICommand::kResult_InputArgument, "Internal Error: No files to download"},
        {"no partition", Spec(kUnset), {file}, ICommand::kResult_InputArgument, "Internal Error: Destination undefined"},
        {"undefined bank", Spec(1, 0xFFFFFFFE), {file}, ICommand::kResult_InputArgument,
         "Internal Error: Destination undefined"},
        {"more files than places", Spec(1), many, ICommand::kResult_FileSystemTooSmall,
         "You tried to download 33 files, but the Piano partition can only contain a maximum of 32 files.\n\nPlease "
         "try again with fewer files."},
        {"an existing name", Spec(1), {Local("Grand", Payload(10))}, ICommand::kResult_FileExists,
         "File \"Grand.tpip\" does already exist."},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Download(c.spec, c.files), c.result);
        EXPECT_EQ(fm->GetDetailedErrorString(), c.text);
        EXPECT_EQ(fm->GetQueue(), nullptr);
        EXPECT_TRUE(owner.events.empty());
    }
    // Busy without a queue.
    ASSERT_EQ(fm->Init_GetPartitionListAsync(), ICommand::kResult_Success);
    EXPECT_EQ(Download(Spec(1), {file}), ICommand::kResult_NotReady);
    EXPECT_EQ(fm->GetDetailedErrorString(), "Instrument is not ready");
    ASSERT_TRUE(RunUntil([&] { return fm->IsReady(); }));
}

TEST_F(DownloadTest, UnreadableFileFailsTheStep)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    auto file = Local("Gone", Payload(10));
    ASSERT_TRUE(fm->Queue_Lock());
    ASSERT_EQ(Download(Spec(1, 1), {file}), ICommand::kResult_Success);
    file->Close();
    ASSERT_TRUE(wxRemoveFile(file->GetFullPath()));
    ASSERT_TRUE(fm->Queue_UnLock());
    ASSERT_TRUE(WaitReady());
    const auto errors = owner.With("State 5 ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("State 5 Download failed: Unable to open " + file->GetFullPath().ToStdString() + " (", 0),
              0u)
        << errors[0];
    EXPECT_EQ(fm->GetDetailedErrorString().rfind("Unable to open " + file->GetFullPath() + ": ", 0), 0u);
    EXPECT_EQ(sim->FindFile(1, 1, 0), nullptr);
}

// Files dropped with replace on one taken row of a partition whose names may
// repeat: the file of the row is replaced once, the others go to the free
// places after it.
TEST_F(DownloadTest, SeveralFilesReplaceOneTakenRowOnce)
{
    Populate();
    sim->Partition(1).info.namesMayRepeat = true;
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    const auto alpha = Payload(500), beta = Payload(600), gamma = Payload(700);
    ASSERT_EQ(Download(Spec(1, 0, 3), {Local("Alpha", alpha), Local("Beta", beta), Local("Gamma", gamma)},
                       ICommand::kReplaceAlways),
              ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(owner.With("State 5").empty()) << owner.With("State 5").front();
    EXPECT_EQ(Requests(), "B1 D0,3 S1 E");
    EXPECT_EQ(SimContents(1), "0,3 Alpha 500 0\n"
                              "0,4 Upright 100 4294967295\n"
                              "0,5 Beta 600 0\n"
                              "0,6 Gamma 700 0\n");
    EXPECT_EQ(ImageContents(1), SimContents(1));
}

// A replacing download that fails, is cancelled or loses the cable at any
// point loses no file: each old file is still there, or the new file that
// replaced it is, and the image equals the instrument (read again after a
// reconnect). It holds with the image's unique names organized, as the
// program runs the newer models, and without.
TEST_F(DownloadTest, AReplacementThatDoesNotCompleteLosesNoFile)
{
    struct SCase
    {
        const char* name;
        PFT::EMsgID request;
        SFaultRule rule;
        bool cancelAtIt;  // the user cancels once the instrument has the request
        bool fails;       // the download ends with a failure
        // The whole files of the name Grand the instrument holds at the end:
        // the new one stays beside the old one when it was confirmed written
        // but the old one could not be deleted, or the cable was pulled.
        unsigned grands = 1;
        // A second failure text, which follows the first; after a pulled
        // cable, a part of what the disconnection tells.
        const char* told = nullptr;
    };
    const char* takenBack = "\"Grand\" was not replaced: its new file, written beside it, was deleted again.";
    const char* twoGrands = "two files named \"Grand\"";
    const SCase cases[] = {
        {"the instrument refuses the file", PFT::eReqFileCreate, SFaultRule{}, false, true},
        {"the file is made without a reply", PFT::eReqFileCreate, SFaultRule{EFault::eSilent}, false, true},
        {"the instrument refuses the write", PFT::eReqFileWrite, SFaultRule{}, false, true},
        // The chunks are streamed: a later acknowledgement answers for the lost one.
        {"a write gets no reply", PFT::eReqFileWrite, SFaultRule{EFault::eSilent}, false, false},
        // A new file written whole but never confirmed is taken back: the
        // old one stands alone, as before.
        {"the instrument refuses to close the file", PFT::eReqFileClose, SFaultRule{}, false, true, 1, takenBack},
        {"the file is closed without a reply", PFT::eReqFileClose, SFaultRule{EFault::eSilent}, false, true, 1,
         takenBack},
        {"the instrument refuses to delete the old file", PFT::eReqFileDelete, SFaultRule{}, false, true, 2,
         twoGrands},
        // The cancel tells the replacement it did not write.
        {"the user cancels while the old file is deleted", PFT::eReqFileDelete,
         SFaultRule{EFault::eHeld}, true, true},
        {"the cable is pulled while the new file is written", PFT::eReqFileWrite, SFaultRule{EFault::eDisconnect},
         false, true},
        // The instrument closed the whole new file: after the reconnect both
        // are there, and the window shows both.
        {"the cable is pulled before the file's closing reply", PFT::eReqFileClose, SFaultRule{EFault::eDisconnect},
         false, true, 2, twoGrands},
        {"the cable is pulled once the old file is deleted", PFT::eReqFileDelete, SFaultRule{EFault::eDisconnect},
         false, true},
    };
    const std::vector<uint8_t> oldGrand(10000, 7), oldUpright(100, 8);
    // The new Grand takes several chunks, so the cable can be pulled in the middle of it.
    const std::vector<uint8_t> newGrand = Payload(100000), newUpright = Payload(200);
    for (const bool organized : {false, true})
        for (auto const& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (organized ? ", unique names organized" : ""));
            Restart();
            config.uniqueNames = organized;
            ASSERT_NO_FATAL_FAILURE(ReadyToGo());
            if (c.rule.kind == EFault::eSilent)
                Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(150, 150);
            sim->AddFault(c.request, c.rule);
            ASSERT_EQ(
                Download(Spec(1), {Local("Grand", newGrand), Local("Upright", newUpright)}, ICommand::kReplaceAlways),
                ICommand::kResult_Success);
            if (c.cancelAtIt)
            {
                ASSERT_TRUE(RunUntil([&] {
                    auto const ids = sim->GetLogIds();
                    return std::find(ids.begin(), ids.end(), c.request) != ids.end();
                }));
                ASSERT_TRUE(fm->Queue_Abort());
                // The held reply now comes after the cancel.
                sim->ReleaseHeld();
            }
            if (c.rule.kind == EFault::eDisconnect)
            {
                ASSERT_TRUE(RunUntil([&] { return !owner.With("State 4 Instrument disconnected.").empty(); }));
                if (c.told)
                    EXPECT_NE(fm->TakeDisconnectLoss().Find(c.told), wxNOT_FOUND);
                fm.reset();
                port.reset();
                Connect();
                ASSERT_NO_FATAL_FAILURE(StartUp());
            }
            else
            {
                ASSERT_TRUE(WaitReady());
                const auto failures = owner.With("State 5");
                EXPECT_EQ(failures.size(), c.fails ? (c.told ? 2u : 1u) : 0u);
                if (c.told && failures.size() == 2)
                    EXPECT_NE(failures.back().find(c.told), std::string::npos) << failures.back();
            }
            EXPECT_EQ(ImageContents(1), SimContents(1));
            // Each name is held whole by the old file or by the new one (a file
            // cut short is what the instrument was writing when it failed).
            for (auto const& [name, was, now, count] :
                 {std::make_tuple("Grand", &oldGrand, &newGrand, c.grands),
                  std::make_tuple("Upright", &oldUpright, &newUpright, 1u)})
            {
                std::lock_guard<std::mutex> lock(sim->Lock());
                std::vector<FtBytes> held;
                for (auto const& bank : sim->Partition(1).banks)
                    for (auto const& [location, file] : bank.files)
                        if (file.name == name && file.complete)
                            held.push_back(file.data);
                EXPECT_EQ(held.size(), count) << name;
                for (auto const& data : held)
                    EXPECT_TRUE(data == *was || data == *now) << name;
                if (count > 1)
                {
                    EXPECT_TRUE(std::find(held.begin(), held.end(), *was) != held.end()) << name;
                }
            }
        }
}

// A partition of one bank of four places whose "Piano" at place 0 takes
// blocks of 4096 bytes less the 16 of overhead; the other places hold
// one-block files.
struct STightPiano
{
    unsigned oldBlocks = 10;
    unsigned freeBlocks = 1;
    unsigned deletedBlocks = 4;
    bool eraseSupported = true;
    bool everyPlaceTaken = false;
    unsigned others = 0;  // one-block files behind "Piano", where not every place is taken
};

class TightDownloadTest : public DownloadTest
{
protected:
    static std::vector<uint8_t> OfBlocks(unsigned blocks, uint8_t fill) { return std::vector<uint8_t>(blocks * 4096 - 16, fill); }

    void Plug(STightPiano const& tight)
    {
        Restart();
        sim->AddPartition("Program", 4096, 64);
        sim->AddBank(0, "A", 4);
        unsigned used = tight.oldBlocks;
        const unsigned p = sim->AddPartition("Piano", 4096, 0);
        sim->Partition(p).info.fileOverhead = 16;
        sim->Partition(p).info.eraseSupported = tight.eraseSupported;
        sim->AddBank(p, "A", 4);
        sim->PutFile(p, 0, 0, "Piano", OfBlocks(tight.oldBlocks, 7));
        for (unsigned l = 1; l < (tight.everyPlaceTaken ? 4 : 1 + tight.others); ++l, ++used)
                sim->PutFile(p, 0, l, "Other" + std::to_string(l), OfBlocks(1, 8));
        sim->Partition(p).totalBlocks = used + tight.freeBlocks + tight.deletedBlocks;
        sim->Partition(p).deletedBlocks = tight.deletedBlocks;
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp({0, 1}));
    }

    // A fresh instrument, started up, of one partition of that name and of
    // that many blocks of 4096 bytes less the 16 of overhead, whose one bank
    // of that many places holds "Piano" of three blocks and "Organ" of two;
    // edit changes the partition's flags before.
    void PlugPianoAndOrgan(const char* partition, unsigned blocks, unsigned places,
                           const std::function<void(PFT::CRpyPartList::SInfo&)>& edit)
    {
        Restart();
        const unsigned p = sim->AddPartition(partition, 4096, blocks);
        sim->Partition(p).info.fileOverhead = 16;
        edit(sim->Partition(p).info);
        sim->AddBank(p, "A", places);
        sim->PutFile(p, 0, 0, "Piano", OfBlocks(3, 7));
        sim->PutFile(p, 0, 1, "Organ", OfBlocks(2, 8));
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp({0}));
    }
    // "Piano" and "Organ" in a partition of 64 blocks and eight places, listed
    // again while the instrument refuses the files' details that many times
    // from the first (-1: every time).
    void ListedWithDetailsRefused(const char* partition, bool namesMayRepeat, int refusals)
    {
        ASSERT_NO_FATAL_FAILURE(PlugPianoAndOrgan(partition, 64, 8, [&](PFT::CRpyPartList::SInfo& info) {
            info.namesMayRepeat = namesMayRepeat;
        }));
        sim->AddFault(PFT::eQryFileInfo, SFaultRule{EFault::eRefuse, PFT::eInternalError, 0, 0, 0, refusals});
        ASSERT_EQ(fm->GetPartitionStateAndFileListAsync(0), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
    }
    // The downloads were held back with the reason, the place of a file of
    // that partition still unread, and nothing reached the instrument.
    void ExpectHeldBackForTheUnreadFile(const char* partition)
    {
        EXPECT_NE(fm->GetDetailedErrorString().Find(wxString("file at 1:1 of the ") + partition + " partition"),
                  wxNOT_FOUND)
            << fm->GetDetailedErrorString();
        EXPECT_EQ(Steps(), "");
        EXPECT_EQ(InstrumentFiles(0), "0,0 Piano\n0,1 Organ\n");
    }
};

// A replacement where the partition has no room for both copies deletes the
// old file first and writes the new one into its place, with the deleted
// blocks erased as far as the download lacks them; where there is room for
// both, the new file is written beside the old one first.
TEST_F(TightDownloadTest, AReplacementWithoutRoomForBothTakesTheOldPlace)
{
    struct SCase
    {
        const char* name;
        STightPiano tight;
        unsigned newBlocks;
        const char* steps;
    };
    const SCase cases[] = {
        {"10 to 12 blocks, 1 free, 4 deleted", {}, 12, "Delete(0,0) Erase(11) Download(0,0)"},
        {"10 to 10 blocks in the same room", {}, 10, "Delete(0,0) Erase(9) Download(0,0)"},
        {"10 to 11 blocks, 6 free, none deleted", {.freeBlocks = 6, .deletedBlocks = 0}, 11,
         "Delete(0,0) Erase(5) Download(0,0)"},
        {"10 to 11 blocks, 6 free, without erase", {.freeBlocks = 6, .deletedBlocks = 0, .eraseSupported = false}, 11,
         "Delete(0,0) Download(0,0)"},
        {"every place taken, 1 to 1 block", {.oldBlocks = 1, .freeBlocks = 50, .deletedBlocks = 0,
                                             .everyPlaceTaken = true}, 1, "Delete(0,0) Download(0,0)"},
        {"every place taken, 1 to 2 blocks", {.oldBlocks = 1, .freeBlocks = 50, .deletedBlocks = 0,
                                              .everyPlaceTaken = true}, 2, "Delete(0,0) Download(0,0)"},
        {"room for both", {.freeBlocks = 20}, 12, "Download(0,1) Delete(0,0) Move(0,1->0,0)"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Plug(c.tight));
        const auto data = OfBlocks(c.newBlocks, 9);
        SFileFitDeficit deficit;
        EXPECT_EQ(fm->DoesFileFit(Local("Piano", data), SFileSpec(1), ICommand::kReplaceAlways, deficit),
                  ICommand::kResult_Success);
        ASSERT_EQ(Download(Spec(1), {Local("Piano", data)}, ICommand::kReplaceAlways), ICommand::kResult_Success)
            << fm->GetDetailedErrorString();
        ASSERT_TRUE(WaitReady());
        EXPECT_TRUE(owner.With("State 5").empty()) << owner.With("State 5").front();
        EXPECT_EQ(Steps(), c.steps);
        auto const* stored = sim->FindFile(1, 0, 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->name, "Piano");
        EXPECT_EQ(stored->data, data);
        EXPECT_EQ(ImageContents(1), SimContents(1));
    }
}

// A replacement whose old file was deleted first and which then fails, is
// cancelled or loses the cable names the file that is gone; the image
// equals the instrument (read again after a reconnect).
TEST_F(TightDownloadTest, AFailureAfterTheDeleteNamesTheRemovedFile)
{
    struct SCase
    {
        const char* name;
        PFT::EMsgID request;
        SFaultRule rule;
        bool cancel;  // the user cancels once the instrument has the request
    };
    const SCase cases[] = {
        {"the instrument refuses the new file", PFT::eReqFileCreate, SFaultRule{}, false},
        {"the new file gets no reply", PFT::eReqFileCreate, SFaultRule{EFault::eSilent}, false},
        {"the instrument refuses a write", PFT::eReqFileWrite, SFaultRule{}, false},
        {"the user cancels while the old file is deleted", PFT::eReqFileDelete, SFaultRule{EFault::eHeld}, true},
        {"the cable is pulled while the new file is written", PFT::eReqFileWrite, SFaultRule{EFault::eDisconnect},
         false},
        {"the cable is pulled once the old file is deleted", PFT::eReqFileDelete, SFaultRule{EFault::eDisconnect},
         false},
    };
    const char* named = "\"Piano\" was deleted, but the file that replaces it was not written: please download it again.";
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Plug({.oldBlocks = 1, .freeBlocks = 50, .deletedBlocks = 0, .everyPlaceTaken = true}));
        if (c.rule.kind == EFault::eSilent)
            Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(150, 150);
        sim->AddFault(c.request, c.rule);
        ASSERT_EQ(Download(Spec(1), {Local("Piano", Payload(50000))}, ICommand::kReplaceAlways),
                  ICommand::kResult_Success);
        if (c.cancel)
        {
            ASSERT_TRUE(RunUntil([&] {
                auto const ids = sim->GetLogIds();
                return std::find(ids.begin(), ids.end(), c.request) != ids.end();
            }));
            ASSERT_TRUE(fm->Queue_Abort());
            sim->ReleaseHeld();
        }
        if (c.rule.kind == EFault::eDisconnect)
        {
            ASSERT_TRUE(RunUntil([&] { return !owner.With("State 4 Instrument disconnected.").empty(); }));
            EXPECT_NE(owner.With("State 4 ").front().find(named), std::string::npos) << owner.With("State 4 ").front();
            // The engine heard of the disconnection before its owner: the loss
            // is still there for the owner's box, once.
            EXPECT_NE(fm->TakeDisconnectLoss().Find(named), wxNOT_FOUND);
            EXPECT_EQ(fm->TakeDisconnectLoss(), wxString());
        }
        else
            ASSERT_TRUE(WaitReady());
        auto const errors = owner.With("State 5 ");
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](std::string const& e) {
            return e.find(named) != std::string::npos;
        })) << ::testing::PrintToString(errors);
        EXPECT_NE(fm->GetDetailedErrorString().Find(named), wxNOT_FOUND) << fm->GetDetailedErrorString();
        if (c.rule.kind == EFault::eDisconnect)
        {
            fm.reset();
            port.reset();
            Connect();
            ASSERT_NO_FATAL_FAILURE(StartUp({0, 1}));
        }
        // Gone, or what the instrument was writing when it failed.
        auto const* left = sim->FindFile(1, 0, 0);
        EXPECT_TRUE(!left || !left->complete) << c.name;
        EXPECT_EQ(ImageContents(1), SimContents(1));
    }
}

// A download cut before the instrument confirmed its file may leave that file
// half-written under the new name. Where the instrument can still be
// reached, the clean-up removes it and the old file, where the plan kept it,
// stays; where the cable was pulled, the disconnection names it as possibly
// incomplete. A clean-up that fails, or loses the cable, before the file is
// gone names it too.
TEST_F(TightDownloadTest, AnUnfinishedFileIsRemovedOrNamedIncomplete)
{
    struct SCase
    {
        const char* name;
        bool beside;  // room for both copies: the new file is written beside the old one
        PFT::EMsgID request;
        EFault fault;
        // A request of the clean-up that meets a fault of its own.
        PFT::EMsgID cleanUpAt = PFT::eQryPartList;
        EFault cleanUpFault = EFault::eRefuse;
    };
    const SCase cases[] = {
        {"old place, the new file gets no reply", false, PFT::eReqFileCreate, EFault::eSilent},
        {"old place, its last write gets no reply", false, PFT::eReqFileWrite, EFault::eSilent},
        {"beside, the new file gets no reply", true, PFT::eReqFileCreate, EFault::eSilent},
        {"beside, its last write gets no reply", true, PFT::eReqFileWrite, EFault::eSilent},
        {"old place, the cable is pulled at the new file", false, PFT::eReqFileCreate, EFault::eDisconnect},
        {"beside, the cable is pulled at the new file", true, PFT::eReqFileCreate, EFault::eDisconnect},
        {"beside, the cable is pulled at its write", true, PFT::eReqFileWrite, EFault::eDisconnect},
        {"no reply to the new file, the cable is pulled as the clean-up reads the partition", true,
         PFT::eReqFileCreate, EFault::eSilent, PFT::eQryPartState, EFault::eDisconnect},
        {"no reply to the new file, the clean-up's listing is refused", true, PFT::eReqFileCreate, EFault::eSilent,
         PFT::eQryFileIterate, EFault::eRefuse},
        {"no reply to the new file, the clean-up's delete of it is refused", true, PFT::eReqFileCreate,
         EFault::eSilent, PFT::eReqFileDelete, EFault::eRefuse},
        {"no reply to the new file, the cable is pulled at the clean-up's delete of it", true, PFT::eReqFileCreate,
         EFault::eSilent, PFT::eReqFileDelete, EFault::eDisconnect},
    };
    const char* incomplete = "The instrument may keep an incomplete \"Piano\": please delete it and download it again.";
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        const STightPiano tight = c.beside ? STightPiano{.freeBlocks = 20}
                                           : STightPiano{.oldBlocks = 1, .freeBlocks = 50, .deletedBlocks = 0,
                                                         .everyPlaceTaken = true};
        ASSERT_NO_FATAL_FAILURE(Plug(tight));
        const auto old = sim->FindFile(1, 0, 0)->data;
        if (c.fault == EFault::eSilent)
            Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(150, 150);
        sim->AddFault(c.request, SFaultRule{c.fault});
        const bool cleanUpFault = c.cleanUpAt != PFT::eQryPartList;
        if (cleanUpFault)
            sim->AddFault(c.cleanUpAt, SFaultRule{c.cleanUpFault});
        const bool unplugged =
            c.fault == EFault::eDisconnect || (cleanUpFault && c.cleanUpFault == EFault::eDisconnect);
        ASSERT_EQ(Download(Spec(1), {Local("Piano", OfBlocks(2, 9))}, ICommand::kReplaceAlways),
                  ICommand::kResult_Success);
        if (unplugged)
            ASSERT_TRUE(RunUntil([&] { return !owner.With("State 4 Instrument disconnected.").empty(); }));
        else
        {
            ASSERT_TRUE(WaitReady());
            // Neither start nor success of a step follows the failure: the
            // removal is the clean-up's own (whose frame ends are not shown).
            auto const& events = owner.events;
            auto const failure = std::find_if(events.begin(), events.end(),
                                              [](std::string const& e) { return e.rfind("State 5 ", 0) == 0; });
            ASSERT_NE(failure, events.end());
            EXPECT_TRUE(std::none_of(failure, events.end(), [](std::string const& e) {
                return e.rfind("Started ", 0) == 0 ||
                       (e.rfind("Completed ", 0) == 0 && e.find(" completed successfully.") != std::string::npos &&
                        e.find(" Begin completed") == std::string::npos &&
                        e.find(" End completed") == std::string::npos);
            })) << ::testing::PrintToString(events);
        }
        bool unfinished = false;
        {
            std::lock_guard<std::mutex> lock(sim->Lock());
            for (auto const& [location, file] : sim->Partition(1).banks[0].files)
                unfinished = unfinished || !file.complete;
        }
        // Where the instrument answers, the clean-up removes the file.
        if (!unplugged && !cleanUpFault)
            EXPECT_FALSE(unfinished);
        // A file left half-written is named where the user reads failures,
        // and, after an unplug, in what the owner takes to show in its box.
        if (unfinished)
        {
            const auto states = owner.With("State ");
            EXPECT_TRUE(std::any_of(states.begin(), states.end(), [&](std::string const& e) {
                return e.find(incomplete) != std::string::npos;
            })) << ::testing::PrintToString(states);
            if (unplugged)
                EXPECT_NE(fm->TakeDisconnectLoss().Find(incomplete), wxNOT_FOUND);
            else
                EXPECT_NE(fm->GetDetailedErrorString().Find(incomplete), wxNOT_FOUND) << fm->GetDetailedErrorString();
        }
        if (unplugged)
        {
            // Plugged in again: the instrument's files are read anew.
            fm.reset();
            port.reset();
            Connect();
            ASSERT_NO_FATAL_FAILURE(StartUp({0, 1}));
        }
        if (c.beside)
        {
            auto const* kept = sim->FindFile(1, 0, 0);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->data, old);
        }
        EXPECT_EQ(ImageContents(1), SimContents(1));
    }
}

// A replacement the user cancels tells what the cancel left undone: a file
// deleted without its replacement, or a replacement not written, is named in
// the texts the user reads.
TEST_F(TightDownloadTest, ACancelledReplacementNamesWhatItLeft)
{
    struct SCase
    {
        const char* name;
        bool beside;
        PFT::EMsgID request;
        bool byProgress;  // the progress window's Cancel rather than an abort
        ICommand::EReplace replace;
    };
    // The drop's replacement, and the one written where the request puts it
    // (a bundle's), whose old file's delete finishes it without a move.
    std::vector<SCase> cases;
    for (const auto replace : {ICommand::kReplaceAlways, ICommand::kReplaceAtTarget})
        for (const bool beside : {false, true})
            for (const auto request : {PFT::eReqFileDelete, PFT::eReqFileCreate, PFT::eReqFileWrite, PFT::eReqFileMove})
                for (const bool byProgress : {false, true})
                    if ((beside && replace == ICommand::kReplaceAlways) || request != PFT::eReqFileMove)
                        cases.push_back({"", beside, request, byProgress, replace});
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.replace == ICommand::kReplaceAtTarget ? "at the target, " : "") +
                     (c.beside ? "beside" : "old place") + ", request " + std::to_string(int(c.request)) +
                     (c.byProgress ? ", Cancel" : ", abort"));
        const STightPiano tight = c.beside ? STightPiano{.freeBlocks = 20}
                                           : STightPiano{.oldBlocks = 1, .freeBlocks = 50, .deletedBlocks = 0,
                                                         .everyPlaceTaken = true};
        ASSERT_NO_FATAL_FAILURE(Plug(tight));
        const auto old = sim->FindFile(1, 0, 0)->data;
        const auto data = OfBlocks(2, 9);
        sim->AddFault(c.request, SFaultRule{EFault::eHeld});
        ASSERT_EQ(Download(Spec(1), {Local("Piano", data)}, c.replace), ICommand::kResult_Success);
        ASSERT_TRUE(RunUntil([&] {
            auto const ids = sim->GetLogIds();
            return std::find(ids.begin(), ids.end(), c.request) != ids.end() || fm->IsReady();
        }));
        if (c.byProgress)
            owner.cancelAtProgress = int(owner.progress.size());
        else
            ASSERT_TRUE(fm->Queue_Abort());
        sim->ReleaseHeld();
        ASSERT_TRUE(WaitReady());
        owner.cancelAtProgress = -1;
        bool oldKept = false, newWritten = false;
        {
            std::lock_guard<std::mutex> lock(sim->Lock());
            for (auto const& [location, file] : sim->Partition(1).banks[0].files)
            {
                oldKept = oldKept || (file.name == "Piano" && file.data == old);
                newWritten = newWritten || (file.name == "Piano" && file.complete && file.data == data);
            }
        }
        auto told = [&](std::string const& text) {
            return std::any_of(owner.events.begin(), owner.events.end(), [&](std::string const& e) {
                return (e.rfind("State ", 0) == 0 || e.rfind("Completed ", 0) == 0) &&
                       e.find(text) != std::string::npos;
            });
        };
        if (!oldKept && !newWritten)
        {
            EXPECT_TRUE(told("\"Piano\" was deleted, but")) << ::testing::PrintToString(owner.events);
        }
        if (oldKept && !newWritten)
        {
            EXPECT_TRUE(told("\"Piano\" was not replaced")) << ::testing::PrintToString(owner.events);
        }
        EXPECT_EQ(ImageContents(1), SimContents(1));
    }
}

// A request of several files plans them as they run one after another: a
// file that replaces one is written beside it where there is room, and the
// old file's place, freed once the new one is written, takes the next file
// of the request, whether the new file moves there (a drop) or stays where
// the request puts it (a bundle's replacement).
TEST_F(TightDownloadTest, AReplacementBesideFreesTheOldPlaceForTheNextFile)
{
    struct SCase
    {
        const char* name;
        ICommand::EReplace replace;
        const char* steps;
    };
    const SCase cases[] = {
        {"a drop", ICommand::kReplaceAlways, "Download(0,3) Delete(0,0) Move(0,3->0,0) Download(0,3)"},
        {"at the target", ICommand::kReplaceAtTarget, "Download(0,3) Delete(0,0) Download(0,0)"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Four places, three taken, 20 free blocks.
        ASSERT_NO_FATAL_FAILURE(Plug({.freeBlocks = 20, .others = 2}));
        const auto piano = OfBlocks(5, 9);
        const auto added = OfBlocks(5, 3);
        ASSERT_EQ(Download(Spec(1), {Local("Piano", piano), Local("New", added)}, c.replace),
                  ICommand::kResult_Success)
            << fm->GetDetailedErrorString();
        ASSERT_TRUE(WaitReady());
        EXPECT_TRUE(owner.With("State 5").empty()) << owner.With("State 5").front();
        EXPECT_EQ(Steps(), c.steps);
        std::map<std::string, std::vector<uint8_t>> held;
        {
            std::lock_guard<std::mutex> lock(sim->Lock());
            for (auto const& [location, file] : sim->Partition(1).banks[0].files)
                held[file.name] = file.data;
        }
        EXPECT_EQ(held.size(), 4u);
        EXPECT_EQ(held["Piano"], piano);
        EXPECT_EQ(held["New"], added);
        EXPECT_EQ(ImageContents(1), SimContents(1));
    }
}

// A replacement written beside its old file shows, from the moment it is
// planned and at every step of its queue, the files and counters the queue
// leaves: the old file stays until its own delete counts its blocks, also
// where unique names are organized. A second drop that fits what the first
// leaves joins it.
TEST_F(TightDownloadTest, AReplacementWrittenBesideShowsWhatItsQueueLeaves)
{
    struct SCase
    {
        const char* name;
        bool organized;
    };
    const SCase cases[] = {
        {"unique names organized", true},
        {"unique names not organized", false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        config.uniqueNames = c.organized;
        // Four blocks free.
        ASSERT_NO_FATAL_FAILURE(
            PlugPianoAndOrgan("Piano", 9, 4, [](PFT::CRpyPartList::SInfo& info) { info.eraseSupported = false; }));

        // Files, then file count and free, used and deleted blocks.
        auto shown = [&] {
            auto const& state = fm->GetPartitionConst(0)->GetState();
            return ImageFiles(0) + std::to_string(state.m_fileCnt) + " " + std::to_string(state.m_freeBlocks) + "/" +
                   std::to_string(state.m_usedBlocks) + "/" + std::to_string(state.m_deletedBlocks);
        };
        std::vector<std::string> atSteps;
        owner.onStarted = [&](std::string const&) { atSteps.push_back(shown()); };
        ASSERT_EQ(Download(Spec(0), {Local("Piano", OfBlocks(3, 9))}, ICommand::kReplaceAlways),
                  ICommand::kResult_Success)
            << fm->GetDetailedErrorString();
        EXPECT_EQ(shown(), "0,0 Piano\n0,1 Organ\n2 4/5/0");
        // The second drop is planned on what the first leaves: 4 free blocks.
        EXPECT_EQ(Download(Spec(0), {Local("Bass", OfBlocks(3, 5))}), ICommand::kResult_Success)
            << fm->GetDetailedErrorString();
        const std::string both = "0,0 Piano\n0,1 Organ\n0,2 Bass\n3 1/8/0";
        EXPECT_EQ(shown(), both);
        ASSERT_TRUE(WaitReady());
        owner.onStarted = nullptr;
        EXPECT_TRUE(owner.With("State 5").empty()) << owner.With("State 5").front();
        EXPECT_EQ(Steps(), "Download(0,2) Delete(0,0) Move(0,2->0,0) Download(0,2)");
        for (auto const& step : atSteps)
            EXPECT_EQ(step, both);
        EXPECT_EQ(shown(), both);
        EXPECT_EQ(ImageFiles(0), InstrumentFiles(0));
        EXPECT_EQ(sim->FreeBlocks(0), 1u);
        EXPECT_EQ(sim->UsedBlocks(0), 8u);
    }
}

// A frame end or a listing the instrument does not answer leaves the image
// read again, framed as the instrument expects, before a replacement is
// planned on it: the replacement takes the old file's place and the
// instrument never holds two files of one name. Where the partition cannot
// be read at all, the replacement is refused with its reason and nothing is
// sent.
TEST_F(TightDownloadTest, AnUnansweredEndOrListingIsReadAgainBeforeAReplacement)
{
    struct SCase
    {
        const char* name;
        std::vector<std::pair<PFT::EMsgID, SFaultRule>> faults;
        bool reread;  // the first command re-reads the partition instead of deleting a file
        bool readable;  // the partition can be read before the replacement
    };
    const SFaultRule silent{EFault::eSilent};
    const SFaultRule alwaysRefused{EFault::eRefuse, PFT::eInternalError, 0, 0, 0, -1};
    const SCase cases[] = {
        {"the End gets no reply", {{PFT::eReqEnd, silent}}, false, true},
        {"the End and the clean-up's listing get no reply",
         {{PFT::eReqEnd, silent}, {PFT::eQryFileIterate, silent}}, false, true},
        {"a re-read's listing gets no reply", {{PFT::eQryFileIterate, silent}}, true, true},
        {"the End gets no reply and every listing is refused",
         {{PFT::eReqEnd, silent}, {PFT::eQryFileIterate, alwaysRefused}}, false, false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        const unsigned p = sim->AddPartition("Program", 4096, 64);
        sim->Partition(p).info.fileOverhead = 16;
        sim->AddBank(p, "A", 8);
        sim->PutFile(p, 0, 0, "Piano", OfBlocks(3, 7));
        sim->PutFile(p, 0, 1, "Organ", OfBlocks(2, 8));
        sim->PutFile(p, 0, 2, "Bass", OfBlocks(1, 9));
        sim->PutFile(p, 0, 3, "Strings", OfBlocks(1, 6));
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp({0}));
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(150, 150);
        for (auto const& [request, rule] : c.faults)
            sim->AddFault(request, rule);
        ASSERT_EQ(c.reread ? fm->GetPartitionStateAndFileListAsync(0) : fm->DeleteAsync(SFileSpecList{SFileSpec(0, 0, 3)}),
                  ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        EXPECT_TRUE(owner.Has("State 5 Timeout: No reply from synth")) << ::testing::PrintToString(owner.With("State"));
        EXPECT_EQ(fm->GetPartitionConst(0)->GetBeginCnt(), 0);
        const std::string held =
            std::string("0,0 Piano\n0,1 Organ\n0,2 Bass\n") + (c.reread ? "0,3 Strings\n" : "");
        EXPECT_EQ(InstrumentFiles(0), held);

        owner.events.clear();
        sim->ClearLog();
        const auto data = OfBlocks(2, 5);
        const auto result = Download(Spec(0), {Local("Piano", data)}, ICommand::kReplaceAlways);
        if (!c.readable)
        {
            // Neither the replacement nor any other command that plans on
            // the partition's files.
            CLocalFileCollection bank;
            bank.Add(Local("Organ", OfBlocks(1, 4)));
            const ICommand::EResult refused[] = {result, fm->DownloadBankAsync(bank, 0, 0),
                                                 fm->DeleteAsync(SFileSpecList{SFileSpec(0, 0, 1)})};
            for (const ICommand::EResult each : refused)
                EXPECT_EQ(each, ICommand::kResult_NotReady);
            EXPECT_NE(fm->GetDetailedErrorString().Find("Program partition could not be read"), wxNOT_FOUND)
                << fm->GetDetailedErrorString();
            EXPECT_EQ(Steps(), "");
            EXPECT_EQ(InstrumentFiles(0), held);
            continue;
        }
        EXPECT_EQ(ImageFiles(0), held);
        ASSERT_EQ(result, ICommand::kResult_Success) << fm->GetDetailedErrorString();
        ASSERT_TRUE(WaitReady());
        EXPECT_TRUE(owner.With("State 5").empty()) << owner.With("State 5").front();
        EXPECT_EQ(InstrumentFiles(0), held);
        auto const* stored = sim->FindFile(0, 0, 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->data, data);
        EXPECT_EQ(ImageFiles(0), InstrumentFiles(0));
    }
}

// A listing keeps a file whose details the instrument refused under the
// unread name, which no look-up by name finds. On a partition of unique
// names the engine reads such a partition again before it says it is ready,
// so that the next replacement of that file replaces it rather than writing a
// second file of its name; a file still unread after that holds back every
// download that finds the files it replaces by name, with the reason.
TEST_F(TightDownloadTest, AFileWhoseDetailsWereRefusedIsReadAgainBeforeAReplacement)
{
    struct SCase
    {
        const char* name;
        int refusals;  // of the files' details, from the first; -1 every time
    };
    const SCase cases[] = {
        {"refused once", 1},
        {"refused every time", -1},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ListedWithDetailsRefused("Program", false, c.refusals));
        EXPECT_TRUE(owner.With("State 5").empty()) << owner.With("State 5").front();

        owner.events.clear();
        sim->ClearLog();
        const auto data = OfBlocks(2, 5);
        const ICommand::EResult dropped = Download(Spec(0), {Local("Piano", data)}, ICommand::kReplaceAlways);
        if (c.refusals < 0)
        {
            EXPECT_EQ(ImageFiles(0), "0,0 (Unknown name)\n0,1 (Unknown name)\n");
            CLocalFileCollection bank;
            bank.Add(Local("Piano", data));
            const ICommand::EResult refused[] = {dropped,
                                                 Download(Spec(0), {Local("Piano", data)}, ICommand::kReplaceAtTarget),
                                                 Download(Spec(0), {Local("Bass", data)}),
                                                 fm->DownloadBankAsync(bank, 0, 0)};
            for (const ICommand::EResult each : refused)
                EXPECT_EQ(each, ICommand::kResult_NotReady);
            ExpectHeldBackForTheUnreadFile("Program");
            // The file itself can still be deleted.
            sim->ClearFaults();
            ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(0, 0, 0)}), ICommand::kResult_Success);
            ASSERT_TRUE(WaitReady());
            EXPECT_EQ(InstrumentFiles(0), "0,1 Organ\n");
            continue;
        }
        EXPECT_EQ(ImageFiles(0), "0,0 Piano\n0,1 Organ\n");
        ASSERT_EQ(dropped, ICommand::kResult_Success) << fm->GetDetailedErrorString();
        ASSERT_TRUE(WaitReady());
        EXPECT_TRUE(owner.With("State 5").empty()) << owner.With("State 5").front();
        EXPECT_EQ(InstrumentFiles(0), "0,0 Piano\n0,1 Organ\n");
        auto const* stored = sim->FindFile(0, 0, 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->data, data);
        EXPECT_EQ(ImageFiles(0), InstrumentFiles(0));
    }
}

// A partition written whole finds the files it replaces by name also where
// names may repeat, where a listing that had a file's details refused is not
// read again: such a file would be deleted as one the new files do not
// replace, and not named should its new file not be written. The write waits
// with the reason until the partition has been read.
TEST_F(TightDownloadTest, AWholePartitionWriteWaitsForAFileWhoseDetailsWereRefused)
{
    ASSERT_NO_FATAL_FAILURE(ListedWithDetailsRefused("Piano", true, -1));
    ASSERT_EQ(ImageFiles(0), "0,0 (Unknown name)\n0,1 (Unknown name)\n");
    sim->ClearFaults();
    owner.events.clear();
    sim->ClearLog();
    // Were it written, a refused create would leave "Piano" deleted and unnamed.
    sim->AddFault(PFT::eReqFileCreate, SFaultRule{EFault::eRefuse, PFT::eInternalError});
    EXPECT_EQ(Download(Spec(0), {Local("Piano", OfBlocks(2, 5)), Local("Organ", OfBlocks(1, 6))},
                       ICommand::kReplaceWhole),
              ICommand::kResult_NotReady);
    EXPECT_TRUE(fm->IsReady());
    ExpectHeldBackForTheUnreadFile("Piano");
}

TEST_F(DownloadTest, DeletesJoinAWaitingDownload)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    sim->PutFile(1, 1, 5, "Old", Payload(10));
    ASSERT_EQ(fm->InvalidateAsync(1u), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    sim->ClearLog();
    ASSERT_TRUE(fm->Queue_Lock());
    ASSERT_EQ(Download(Spec(1, 1), {Local("New", Payload(10)), Local("Newer", Payload(10))}),
              ICommand::kResult_Success);
    // One real file and one that is only queued: its download is taken back.
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4), SFileSpec(1, 1, 5)}), ICommand::kResult_Success);
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 1, 1)}), ICommand::kResult_Success);
    ASSERT_TRUE(fm->Queue_UnLock());
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "B1 D0,4 D1,5 S1 E");
    EXPECT_NE(sim->FindFile(1, 1, 0), nullptr);
    EXPECT_EQ(sim->FindFile(1, 1, 1), nullptr);
}

TEST_F(DownloadTest, EraseOfMoreBlocksThanAsked)
{
    Populate();
    sim->Partition(2).deletedBlocks = 30;
    sim->SetEraseUnit(8);
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    ASSERT_EQ(fm->GetPartitionConst(2)->GetState().m_deletedBlocks, 30u);
    CQueue steps;
    steps.Enqueue(new CErase(SFileSpec(2, kUnset, kUnset), 10));
    steps.Enqueue(new CErase(SFileSpec(2, kUnset, kUnset), 4));
    fm->PartitionCache_Update_PreExec(steps);
    auto const planned = fm->GetPartitionConst(2)->GetState();
    EXPECT_EQ(planned.m_deletedBlocks, 16u);
    // The partition is read again only after the image was looked at.
    sim->AddFault(PFT::eQryPartState, SFaultRule{EFault::eHeld});
    fm->Queue_Start(steps, CFileManager::kQueueMode_New);
    ASSERT_TRUE(RunUntil([&] { return owner.Has("Completed 9 0 @2,-,- Clean completed successfully."); }));
    auto const erased = fm->GetPartitionConst(2)->GetState();
    EXPECT_EQ(erased.m_deletedBlocks, 14u);
    EXPECT_EQ(erased.m_freeBlocks, planned.m_freeBlocks + 2);
    EXPECT_EQ(owner.With("Started"), std::vector<std::string>{"Started 2 Cleaning..."});
    sim->ReleaseHeld();
    ASSERT_TRUE(WaitReady());
    auto const ids = sim->GetLogIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), PFT::eReqEraseBlock), 1);
    EXPECT_EQ(fm->GetPartitionConst(2)->GetState().m_deletedBlocks, 14u);
}

TEST_F(DownloadTest, SampleLandsInTheFileCache)
{
    Populate();
    sim->Partition(2).info.flag1 = true;
    Brusk::FileManager::CFileCache cache(Brusk::FileSystem::CFolder(m_dir.GetDir() + "/cache"), 1024);
    port = std::make_unique<CLoopPort>(*sim);
    SConfig config;
    config.useFileCacheOnUpload = true;
    fm = std::make_unique<CFileManager>(port.get(), config, &cache);
    fm->SetOwnerHooks(&owner);
    fm->SetProtocolVersion(int(PFT::eVersionMax));
    port->Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    auto const sample = Sample("Choir");
    ASSERT_EQ(Download(Spec(2, 0), {sample}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(wxFileExists(m_dir.GetDir() + "/cache/Data/Choir.tsmp"));
    // A partition that is not cacheable leaves the cache alone.
    ASSERT_EQ(Download(Spec(1, 0), {Sample("Bell")}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_FALSE(wxFileExists(m_dir.GetDir() + "/cache/Data/Bell.tsmp"));
    fm.reset();
}
}  // namespace
}  // namespace EngineFixture
