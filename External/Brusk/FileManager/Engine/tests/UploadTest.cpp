// Uploads against the simulated instrument: the file on the computer, its
// name and date, replacing or marking, a failed rename, the stream upload,
// the uploads that the file cache serves, and whole banks.

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileStream/Stream.h"
#include "External/Brusk/FileStream/TavloFileStream.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/filefn.h>

#include <algorithm>

namespace EngineFixture
{
namespace
{
constexpr uint32_t kTV4P = 0x74763470;  // files stored as "tv4p"
constexpr uint32_t kTSMP = 0x74736D70;  // sample files, a kind the cache keeps

// A repeatable pattern, so a test can rebuild the expected payload from size and seed alone. Seed
// 1 starts 13, 20, 27 and seed 2 starts 26, 33, 40. Seeds that differ by less than 251 give
// different bytes at every position, because 251 is prime.
std::vector<uint8_t> Bytes(size_t n, unsigned seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * 7 + seed * 13) % 251);
    return b;
}

class UploadTest : public CEngineTest
{
protected:
    // Gives each upload a folder of its own under the fixture's directory, so that List shows what
    // that upload left behind and nothing else.
    wxString Folder(wxString const& name) const
    {
        const wxString path = m_dir.GetDir() + "/" + name;
        wxMkdir(path);
        return path;
    }

    // Every entry of the folder, hidden ones too, sorted.
    static std::vector<std::string> List(wxString const& folder)
    {
        std::vector<std::string> out;
        wxDir dir(folder);
        wxString name;
        // Hidden entries are included so that a leftover temporary file cannot go unnoticed. The
        // entries "." and ".." are not returned, as wxDIR_DOTDOT is not given.
        for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
             more = dir.GetNext(&name))
            out.push_back(name.ToStdString());
        // Directory order is not defined, so the names are sorted by byte. This puts
        // "Unnamed#1.tv4p" before "Unnamed.tv4p", because '#' is smaller than '.'.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Uploads one file and waits; the upload's completion report.
    std::string Upload(SFileSpec const& at, wxString const& folder)
    {
        // Without this, the completion of an earlier upload could be taken for this one's.
        owner.events.clear();
        // EXPECT and not ASSERT, because a gtest ASSERT can only leave a function that returns
        // void. If no completion arrives the result is an empty string, which fails the caller's
        // comparison.
        EXPECT_EQ(fm->UploadAsync(SFileSpecList{at}, ICommand::kFolderModeNone, folder), ICommand::kResult_Success);
        EXPECT_TRUE(WaitReady());
        auto const done = owner.With("Completed 3 ");
        return done.empty() ? std::string() : done.back();
    }

    // The payload and header of an instrument file on the computer.
    static std::vector<uint8_t> Payload(wxString const& path, Brusk::FileStream::CMetaData* meta = nullptr)
    {
        CLocalFilePtr file = CLocalFile::S_GetPtr(path);
        Brusk::FileStream::EResult result = Brusk::FileStream::kResult_Error;
        // Opened with verification. A file that does not open gives an empty payload, so the
        // caller's comparison fails and nothing is dereferenced.
        auto* input = file->Open(&result, Brusk::FileStream::kVerify_Check);
        if (!input)
            return {};
        std::vector<uint8_t> data(size_t(input->GetSize()));
        input->Read(data.data(), data.size());
        // A short read yields a shorter vector instead of trailing zeros.
        data.resize(input->LastRead());
        if (meta)
            *meta = *file->GetMetaData();
        return data;
    }

    // Tells an upload read from the instrument from one served by the cache. It sees everything
    // since the log was last cleared, so clear the log before the upload in question.
    bool LoggedRead() const
    {
        auto ids = sim->GetLogIds();
        return std::find(ids.begin(), ids.end(), PFT::eReqFileRead) != ids.end();
    }
};

// A name from the instrument is escaped into a single file name, with %XX for separators, control
// characters, bytes that are not UTF-8 and a leading dot. The percent sign is escaped too, so
// "50%2F" becomes "50%252F" and cannot be confused with an escaped slash. "a/b" and "a_b" stay two
// different files.
TEST_F(UploadTest, NamesFromTheInstrumentStayInsideTheFolder)
{
    struct SCase
    {
        const char* name;
        std::string instrumentName;
        uint32_t date;
        std::vector<std::string> files;  // in the upload folder afterwards
        // False for an instrument file with date 0; its copy is then expected to carry the time of
        // the upload.
        bool dateKept;
    };
    const SCase cases[] = {
        {"a plain name", "Lead", 1700000000, {"Lead.tv4p"}, true},
        {"an empty name", "", 1700000000, {"Unnamed.tv4p"}, true},
        {"a parent reference", "../x", 1700000000, {"%2E.%2Fx.tv4p"}, true},
        {"a separator", "a/b", 1700000000, {"a%2Fb.tv4p"}, true},
        {"what the separator becomes elsewhere", "a_b", 1700000000, {"a_b.tv4p"}, true},
        {"the parent folder", "..", 1700000000, {"%2E..tv4p"}, true},
        {"a back slash and a control character", "\\\t", 1700000000, {"%5C%09.tv4p"}, true},
        {"bytes that are not UTF-8", "bad \xff\xfe", 1700000000, {"bad %FF%FE.tv4p"}, true},
        {"an escape of its own", "50%2F", 1700000000, {"50%252F.tv4p"}, true},
        {"no date", "Dateless", 0, {"Dateless.tv4p"}, false},
    };
    Populate();
    unsigned location = 0;
    for (auto const& c : cases)
    {
        // Every file gets its own seed, location + 1, so a payload from the wrong place would be
        // noticed.
        sim->PutFile(0, 0, location, c.instrumentName, Bytes(5000, location + 1), kTV4P).date = c.date;
        ++location;
    }
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());

    location = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString folder = Folder(wxString::Format("F%u", location));
        const std::string done = Upload(SFileSpec(0, 0, location), folder);
        // Moved on before the checks: from here the uploaded place is location - 1 and its seed is
        // location. The first case sits at 0 with seed 1, and location is now 1.
        ++location;
        EXPECT_EQ(done, "Completed 3 0 @0,0," + std::to_string(location - 1) + " Upload completed successfully.");
        ASSERT_EQ(List(folder), c.files);
        EXPECT_EQ(owner.lastDetail, (folder + "/" + c.files.front()).ToStdString());
        Brusk::FileStream::CMetaData meta;
        EXPECT_EQ(Payload(folder + "/" + c.files.front(), &meta), Bytes(5000, location));
        // The file stands for the instrument's file under its own name, whatever the name on disk.
        const wxMBConvUTF8 bytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
        // This converter carries invalid bytes such as FF FE through wxString and back, so the
        // comparison sees the instrument's original bytes. A strict conversion could not represent
        // them.
        EXPECT_EQ(std::string(meta.GetName().mb_str(bytes)), c.instrumentName.empty() ? "Unnamed" : c.instrumentName);
        // wxDateTime counts milliseconds, the instrument's date is in seconds.
        const long long seconds = meta.GetDate().GetValue().GetValue() / 1000;
        // A file without a date is compared with the present time, with a minute's allowance for a
        // slow run.
        if (c.dateKept)
            EXPECT_EQ(seconds, c.date);
        else
            EXPECT_LE(std::llabs(seconds - (long long)wxDateTime::GetTimeNow()), 60);
    }
    // Nothing was written beside the upload folders.
    std::vector<std::string> top = List(m_dir.GetDir());
    // One folder for each of the ten cases. An unescaped "../x" would have appeared here as an
    // extra entry. A new case in the table needs its folder added to this list.
    EXPECT_EQ(top, (std::vector<std::string>{"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"}));
}

// The same place is uploaded twice with a new payload in between. Where names are unique the
// second file replaces the first; where they may repeat it is stored beside it with a # mark.
TEST_F(UploadTest, SameNameReplacesOrIsMarked)
{
    Populate();
    // Only partition 3 allows repeated names; partition 0 stays the unique case.
    sim->Partition(3).info.namesMayRepeat = true;
    for (unsigned p : {0u, 3u})
        sim->PutFile(p, 0, 0, "", Bytes(100, 1), kTV4P);
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    struct SCase
    {
        const char* name;
        unsigned partition;
        std::vector<std::string> files;
    };
    const SCase cases[] = {
        {"unique names replace", 0, {"Unnamed.tv4p"}},
        {"names that may repeat are marked", 3, {"Unnamed#1.tv4p", "Unnamed.tv4p"}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString folder = Folder(wxString::Format("P%u", c.partition));
        Upload(SFileSpec(c.partition, 0, 0), folder);
        sim->PutFile(c.partition, 0, 0, "", Bytes(100, 2), kTV4P);
        Upload(SFileSpec(c.partition, 0, 0), folder);
        EXPECT_EQ(List(folder), c.files);
        // In both cases the front entry is the file of the second upload, as "Unnamed#1.tv4p"
        // sorts first. That is why one check for path and payload (seed 2) fits both.
        EXPECT_EQ(owner.lastDetail, (folder + "/" + c.files.front()).ToStdString());
        EXPECT_EQ(Payload(folder + "/" + c.files.front()), Bytes(100, 2));
    }
}

// One upload batch never writes over a file it wrote itself, also where the
// partition's names should be unique but two files carry one name.
TEST_F(UploadTest, OneBatchKeepsEveryFile)
{
    Populate();
    sim->Partition(3).info.namesMayRepeat = true;
    // Two files named "Twin" and a third whose real name, "Twin#1", is just what marking the
    // second one would produce. A mark chosen without regard to the other names would lose a file.
    for (unsigned p : {0u, 3u})
        for (unsigned l = 0; l < 3; ++l)
            sim->PutFile(p, 0, l, l < 2 ? "Twin" : "Twin#1", Bytes(100, p * 10 + l), kTV4P);
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    for (unsigned p : {0u, 3u})
    {
        SCOPED_TRACE(p);
        const wxString folder = Folder(wxString::Format("P%u", p));
        // All three go into one call, since the rule holds within a batch. Separate uploads may
        // replace each other, as in partition 0 above.
        ASSERT_EQ(fm->UploadAsync(SFileSpecList{SFileSpec(p, 0, 0), SFileSpec(p, 0, 1), SFileSpec(p, 0, 2)},
                                  ICommand::kFolderModeNone, folder),
                  ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        const std::vector<std::string> files = List(folder);
        ASSERT_EQ(files.size(), 3u) << ::testing::PrintToString(files);
        std::vector<std::vector<uint8_t>> payloads;
        for (const std::string& file : files)
            payloads.push_back(Payload(folder + "/" + wxString::FromUTF8(file)));
        // Which payload ends up under which name is left open, so both sides are sorted and
        // compared as sets: seeds 0, 1, 2 for partition 0 and 30, 31, 32 for partition 3.
        std::sort(payloads.begin(), payloads.end());
        std::vector<std::vector<uint8_t>> sent = {Bytes(100, p * 10), Bytes(100, p * 10 + 1), Bytes(100, p * 10 + 2)};
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(payloads, sent);
    }
}

// The download itself works, but a folder already bears the final name, so the finished file
// cannot be put there. The failure must reach the owner as a completion and as a State 5 event,
// both naming the cause, and the detail is the final path, not the temporary one.
TEST_F(UploadTest, FailedRenameFailsTheUpload)
{
    Populate();
    sim->PutFile(0, 0, 1, "Lead", Bytes(300, 1), kTV4P);
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    const wxString folder = Folder("F");
    ASSERT_TRUE(wxMkdir(folder + "/Lead.tv4p"));  // takes the final name
    EXPECT_EQ(Upload(SFileSpec(0, 0, 1), folder), "Completed 3 2 @0,0,1 Upload failed: Unable to access local file");
    EXPECT_EQ(owner.lastDetail, (folder + "/Lead.tv4p").ToStdString());
    EXPECT_TRUE(owner.Has("State 5 Upload failed: Unable to access local file"));
    EXPECT_EQ(List(folder), std::vector<std::string>{"Lead.tv4p"}) << "the temporary file is gone";
}

TEST_F(UploadTest, StreamUploadWritesTheCallersStream)
{
    // Collects the upload in memory. It accepts every write in full and refuses SetPos with -1, so
    // it suits only a writer that goes straight through from start to end.
    class CMemOutput : public Brusk::Stream::IOutput
    {
    public:
        std::vector<uint8_t> data;
        bool closed = false;
        bool IsOk() const override { return true; }
        IOutput& Write(void const* buffer, size_t count) override
        {
            data.insert(data.end(), (uint8_t const*)buffer, (uint8_t const*)buffer + count);
            m_last = count;
            return *this;
        }
        size_t LastWrite() const override { return m_last; }
        long long SetPos(long long) override { return -1; }
        long long GetPos() const override { return (long long)data.size(); }
        long long GetSize() const override { return (long long)data.size(); }
        bool Close() override { return closed = true; }

    private:
        size_t m_last = 0;
    } out;
    Populate();
    sim->PutFile(0, 0, 1, "Lead", Bytes(70000, 3), kTV4P);
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    // A missing stream is refused before anything starts, so the call after it still finds the
    // engine ready.
    EXPECT_EQ(fm->UploadStreamAsync(SFileSpec(0, 0, 1), nullptr), ICommand::kResult_InputArgument);
    ASSERT_EQ(fm->UploadStreamAsync(SFileSpec(0, 0, 1), &out), ICommand::kResult_Success);
    // The first upload is still pending, so the same request is turned away and out gets the
    // payload only once.
    EXPECT_EQ(fm->UploadStreamAsync(SFileSpec(0, 0, 1), &out), ICommand::kResult_NotReady);
    ASSERT_TRUE(WaitReady());
    // The stream receives the bare payload, without the header that a file on the computer has.
    EXPECT_EQ(out.data, Bytes(70000, 3));
    // The engine closes the caller's stream when it is done. The object still belongs to the
    // caller and must live until then.
    EXPECT_TRUE(out.closed);
    EXPECT_EQ(Requests(), "B0 E") << "no partition state";
    EXPECT_TRUE(owner.Has("Started 0 Uploading Lead..."));
}

// Starts each test with "Bright" from partition 1, bank 1, entry 5 already in the cache. The tests
// then upload the same name from entry 7, or entry 5 again, and look at whether the bytes came
// from the cache or from the instrument.
class CacheUploadTest : public UploadTest
{
protected:
    void SetUp() override
    {
        UploadTest::SetUp();
        m_cache = std::make_unique<CFileCache>(m_dir.GetDir() + "/cache", 1024);
        // The fixture gets a plain pointer while m_cache keeps the ownership, so m_cache has to
        // outlive whatever uses the pointer.
        cache = m_cache.get();
        config.useFileCacheOnUpload = true;
        Populate();
        sim->Partition(1).info.flag1 = true;  // cacheable
        sim->PutFile(1, 1, 5, "Bright", Bytes(20000, 4), kTSMP);
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp());
        // The first upload reads the instrument and fills the cache.
        ASSERT_EQ(Upload(SFileSpec(1, 1, 5), Folder("first")), "Completed 3 0 @1,1,5 Upload completed successfully.");
        // Proves that the cache was empty before: this upload had to read the instrument.
        EXPECT_TRUE(LoggedRead());
        ASSERT_EQ(List(m_cache->GetDataFolder().GetFullPath()), std::vector<std::string>{"Bright.tsmp"});
    }
    void TearDown() override
    {
        // The base goes first, as it may still use the cache through the plain pointer; only then
        // is the cache destroyed.
        UploadTest::TearDown();
        m_cache.reset();
    }

    // The same file at another place, known to the image.
    void PutAt7(std::vector<uint8_t> const& data)
    {
        sim->PutFile(1, 1, 7, "Bright", data, kTSMP);
        // The engine knows the partition only from its last listing. The re-read brings entry 7
        // into the image before it is uploaded.
        ASSERT_EQ(fm->InvalidateAsync(1u), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        // Log and progress are emptied so that the checks afterwards see only the upload that
        // follows.
        sim->ClearLog();
        owner.progress.clear();
        owner.progressCommands.clear();
    }

    std::unique_ptr<CFileCache> m_cache;
};

// Entry 7 holds the same bytes (seed 4) as the cached entry 5, so no file read reaches the
// instrument. The copy still has to carry the place it was asked for, bank 1 and entry 7, and not
// that of the cached file.
TEST_F(CacheUploadTest, SameChecksumIsServedFromTheCache)
{
    ASSERT_NO_FATAL_FAILURE(PutAt7(Bytes(20000, 4)));
    const wxString folder = Folder("second");
    EXPECT_EQ(Upload(SFileSpec(1, 1, 7), folder), "Completed 3 0 @1,1,7 Upload completed successfully.");
    EXPECT_TRUE(owner.Has("Started 1 Found Bright in cache..."));
    std::vector<double> values;
    // Keeps the upload's own reports only; progress of other commands is recorded in the same
    // lists.
    for (size_t i = 0; i < owner.progress.size(); ++i)
        if (owner.progressCommands[i] == ICallback::kCommand_Upload)
            values.push_back(owner.progress[i].value);
    EXPECT_EQ(values, (std::vector<double>{0, 50, 100}));
    EXPECT_FALSE(LoggedRead());
    EXPECT_EQ(owner.lastDetail, (folder + "/Bright.tsmp").ToStdString());
    Brusk::FileStream::CMetaData meta;
    EXPECT_EQ(Payload(folder + "/Bright.tsmp", &meta), Bytes(20000, 4));
    EXPECT_EQ(meta.GetBank(), 1u);
    EXPECT_EQ(meta.GetEntry(), 7u);
    EXPECT_EQ(List(folder), std::vector<std::string>{"Bright.tsmp"});
}

// Name, type and size equal those of the cached file and only the bytes differ (seed 5 instead of
// 4), so the name alone must not count as a hit.
TEST_F(CacheUploadTest, AnotherChecksumIsReadFromTheInstrument)
{
    ASSERT_NO_FATAL_FAILURE(PutAt7(Bytes(20000, 5)));
    const wxString folder = Folder("second");
    EXPECT_EQ(Upload(SFileSpec(1, 1, 7), folder), "Completed 3 0 @1,1,7 Upload completed successfully.");
    EXPECT_FALSE(owner.Has("Started 1 Found Bright in cache..."));
    EXPECT_TRUE(LoggedRead());
    EXPECT_EQ(Payload(folder + "/Bright.tsmp"), Bytes(20000, 5));
}

// The cache names a file by its name and checksum, but the file in the cache
// folder may change after the cache looked at it (another program sharing the
// folder, a file half written): its bytes are never served for the
// instrument's file.
TEST_F(CacheUploadTest, ChangedCachedFileIsReadFromTheInstrument)
{
    const wxString cached = m_cache->GetDataFolder().GetFullPath() + "/Bright.tsmp";
    const wxString foreign =
        WriteLocalFile(Folder("foreign"), "Bright", Bytes(20000, 9), kNone, kNone, "tsmp",
                       Brusk::FileSystem::CFileType::s_kTSMP)
            ->GetFullPath();
    // Equal sizes are a condition of the first case: otherwise comparing sizes would be enough to
    // notice the exchange.
    ASSERT_EQ(wxFileName::GetSize(foreign), wxFileName::GetSize(cached));
    struct SCase
    {
        const char* name;
        std::function<void()> change;
    };
    const SCase cases[] = {
        {"another whole file of the same size", [&] { ASSERT_TRUE(wxCopyFile(foreign, cached)); }},
        {"payload bytes changed under the same header",
         [&] {
             wxFile file(cached, wxFile::read_write);
             ASSERT_TRUE(file.IsOpened());
             // The middle of a file with 20000 payload bytes lies in the payload, so the header
             // stays as it was.
             const wxFileOffset middle = file.Length() / 2;
             uint8_t byte = 0;
             ASSERT_TRUE(file.Seek(middle) == middle && file.Read(&byte, 1) == 1);
             // Flipping all bits changes the byte whatever its value was.
             byte ^= 0xFF;
             // Reading moved the position on by one, hence the second Seek before writing.
             ASSERT_TRUE(file.Seek(middle) == middle && file.Write(&byte, 1) == 1);
         }},
    };
    ASSERT_NO_FATAL_FAILURE(PutAt7(Bytes(20000, 4)));
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cache holds the instrument's file, and it changes once the cache has found it there.
        ASSERT_TRUE(wxCopyFile(m_dir.GetDir() + "/first/Bright.tsmp", cached));
        // The change is made from within the "Found" report, after the cache has named the file
        // and before the upload is finished. Made any earlier, the lookup itself could miss the
        // file and the case would test nothing.
        owner.onStarted = [&](std::string const& text) {
            if (text == "Found Bright in cache...")
                c.change();
        };
        sim->ClearLog();
        const wxString folder = Folder(c.name);
        const std::string done = Upload(SFileSpec(1, 1, 7), folder);
        // The handler refers to variables of this loop, so it is removed before they go out of
        // scope.
        owner.onStarted = nullptr;
        // Together with the read in the log this shows the whole path: found in the cache,
        // rejected, then read from the instrument.
        ASSERT_TRUE(owner.Has("Started 1 Found Bright in cache..."));
        EXPECT_EQ(done, "Completed 3 0 @1,1,7 Upload completed successfully.");
        EXPECT_TRUE(LoggedRead());
        Brusk::FileStream::CMetaData meta;
        EXPECT_EQ(Payload(folder + "/Bright.tsmp", &meta), Bytes(20000, 4));
        EXPECT_EQ(meta.GetEntry(), 7u);
        EXPECT_EQ(List(folder), std::vector<std::string>{"Bright.tsmp"});
        // The upload also repairs the cache, replacing the changed file with the bytes just read.
        EXPECT_EQ(Payload(cached), Bytes(20000, 4)) << "the cache holds the instrument's file again";
    }
}

TEST_F(CacheUploadTest, UnpluggedWhileTheCacheCopies)
{
    // The round that deletes the file manager must come last, as nothing creates a new one for a
    // further round.
    for (bool deleted : {false, true})
    {
        SCOPED_TRACE(deleted ? "the file manager is deleted at once" : "the file manager stays");
        const wxString folder = Folder(deleted ? "deleted" : "stays");
        // Otherwise the "Found" event of the first round would end the wait of the second at once.
        owner.events.clear();
        ASSERT_EQ(fm->UploadAsync(SFileSpecList{SFileSpec(1, 1, 5)}, ICommand::kFolderModeNone, folder),
                  ICommand::kResult_Success);
        // Pulls the plug only when the engine is busy with the cached file, not while it is still
        // looking for it.
        ASSERT_TRUE(RunUntil([&] { return owner.Has("Started 1 Found Bright in cache..."); }));
        port->Disconnect();
        if (deleted)
            fm.reset();
        // The copy ends and reaches nobody, or a file manager that left the upload behind.
        wxStopWatch clock;
        // Keeps handling events for 300 ms, so that a late completion would have time to arrive
        // and be caught by the next check.
        PumpUntil(*port, [&] { return clock.Time() > 300; }, 1000);
        EXPECT_FALSE(owner.Has("Completed 3 0 @1,1,5 Upload completed successfully."));
        if (!deleted)
        {
            EXPECT_EQ(List(folder), std::vector<std::string>{}) << "no temporary file is left";
            port->Connect();
            // Disconnecting ended the session, so the start-up is repeated to give the second
            // round a working engine.
            ASSERT_NO_FATAL_FAILURE(StartUp());
        }
    }
}
// The folder is the partition's name and the bank's name joined by a slash. A slash inside either
// name becomes an underscore, so "My/Part" with bank "../up" gives "My_Part/.._up", exactly two
// levels. An index out of range yields the text GetSubFolderNameError instead of a path.
TEST_F(UploadTest, SubFolderNames)
{
    Populate();
    const unsigned mine = sim->AddPartition("My/Part", 4096, 4096);
    sim->AddBank(mine, "../up", 4);
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    struct SCase
    {
        const char* name;
        ICommand::EFolderMode mode;
        unsigned partition;
        unsigned bank;
        wxString folder;
    };
    const SCase cases[] = {
        {"by the bank's file-system name", ICommand::kFolderModeBankName, 0, 1, "Program/B"},
        {"by the bank's display name", ICommand::kFolderModeBankDisplayName, 2, 0, "Samp Lib/A"},
        {"names from the instrument become single names", ICommand::kFolderModeBankName, mine, 0, "My_Part/.._up"},
        {"display names too", ICommand::kFolderModeBankDisplayName, mine, 0, "My_Part/.._up"},
        {"a bank beyond the partition's", ICommand::kFolderModeBankName, 0, 2, "GetSubFolderNameError"},
        {"bank 40", ICommand::kFolderModeBankName, 0, 40, "GetSubFolderNameError"},
        {"partition 32", ICommand::kFolderModeBankName, 32, 0, "GetSubFolderNameError"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fm->GetSubFolderName(c.mode, c.partition, c.bank), c.folder);
    }
    // Without a mode and a bank, only the partition's folder is named.
    EXPECT_EQ(fm->GetSubFolderName(mine), "My_Part");
}

TEST_F(UploadTest, BankUpload)
{
    Populate();
    // Puts a file into the second bank, so that uploading one bank and uploading all of them give
    // different results.
    sim->PutFile(1, 1, 2, "Soft", Bytes(10, 1));
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartUp());
    const wxString folder = Folder("F");
    struct SCase
    {
        const char* name;
        unsigned partition;
        unsigned bank;
        wxString folder;
        EResult result;
    };
    // Every row is refused as an argument error. An empty bank counts as one too, so a successful
    // start means there is at least one file to upload.
    const SCase cases[] = {
        {"an empty bank", 3, 0, folder, ICommand::kResult_InputArgument},
        {"no bank", 1, kNone, folder, ICommand::kResult_InputArgument},
        {"no partition", kNone, 0, folder, ICommand::kResult_InputArgument},
        {"no folder", 1, 0, wxString(), ICommand::kResult_InputArgument},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fm->UploadBankAsync(c.partition, c.bank, c.folder, ICommand::kFolderModeBankName), c.result);
    }
    // None of the refused calls left a queue behind that would block the upload below.
    EXPECT_EQ(fm->GetQueue(), nullptr);

    ASSERT_EQ(fm->UploadBankAsync(1, 0, folder, ICommand::kFolderModeBankName), ICommand::kResult_Success);
    EXPECT_EQ(fm->UploadBankAsync(1, 0, folder, ICommand::kFolderModeBankName), ICommand::kResult_NotReady);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(List(folder + "/Piano/A"), (std::vector<std::string>{"Grand.TPRG", "Upright.TPRG"}));
    // Only the requested bank is uploaded, and no folder is made for the other one.
    EXPECT_FALSE(wxDirExists(folder + "/Piano/B"));

    // As a bank, 0xFFFFFFFE takes all banks of the partition, unlike kNone, which is refused
    // above. With kFolderModeNone the files of both banks land directly in the folder, beside the
    // "Piano" folder of the previous upload.
    ASSERT_EQ(fm->UploadBankAsync(1, 0xFFFFFFFE, folder, ICommand::kFolderModeNone), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(List(folder), (std::vector<std::string>{"Grand.TPRG", "Piano", "Soft.TPRG", "Upright.TPRG"}));
}
}  // namespace
}  // namespace EngineFixture
