/*
 * Checks the file request entries against an engine that logs each request as text and returns a
 * scripted result. One table covers the kinds that share a pattern: the call made, the partition
 * reported and the error texts on failure. Separate tests cover the content version answered at
 * once, an empty file list and the entry that releases the queue lock. The last test puts two
 * entries into a real processor to show when a run goes on and when it waits. No real engine or
 * file transfer is involved.
 */
#include "External/Brusk/FileManager/Command/Engine.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileStream/Stream.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/ProtocolManager/FileRequests.h"
#include "External/Brusk/ProtocolManager/QueueProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Brusk::ProtocolManager;
using Brusk::FileManager::CLocalFileCollection;
using Brusk::FileManager::ICallback;
using Brusk::FileManager::ICommand;
using Brusk::FileManager::IEngine;
using Pellix::Protocol::FileTransfer::SDepSpec;
using Pellix::Protocol::FileTransfer::SFileSpec;
using SpecList = Brusk::FileManager::SFileSpecList;

namespace FileRequestsTests
{
// Partition, bank and location with dots between: SFileSpec(1, 2, 3) gives "1.2.3".
std::string Str(const SFileSpec& s)
{
    return std::to_string(s.partition) + "." + std::to_string(s.bank) + "." + std::to_string(s.location);
}

// Two files give "[1.2.3 4.5.6]" and an empty list gives "[]".
std::string Str(const SpecList& list)
{
    std::string out = "[";
    // The text is longer than 1 only once something follows the bracket, so the first file gets no
    // leading space.
    for (const SFileSpec& s : list)
        out += (out.size() > 1 ? " " : "") + Str(s);
    return out + "]";
}

std::string Str(const wxString& s)
{
    return std::string(s.utf8_str());
}

// Logs every call with its arguments and answers with the scripted result;
// idleAfter is what IsReady says once a call was made.
class CScriptedEngine : public IEngine
{
public:
    // Common end of the scripted calls. Calls are joined with "; ", so their number and order can
    // be compared in one string. Setting ready here imitates an engine that either took up work or
    // finished it inside the call.
    EResult Log(std::string call)
    {
        calls += (calls.empty() ? "" : "; ") + call;
        ready = idleAfter;
        return answer;
    }

    EResult RegisterCallback(unsigned, ICallback*) override { return Log("RegisterCallback"); }
    // Logs its bare name, so an entry that used this call in place of the strict one would not
    // match its row.
    EResult DownloadAsyncEx(SDownloadSpec const&, CLocalFileCollection const&, EReplace) override
    {
        return Log("DownloadAsyncEx");
    }
    EResult DownloadAsyncStrict(SDownloadSpec const& t, CLocalFileCollection const& files, EReplace replace) override
    {
        // Location, replace mode and the other-bank flag are all printed as numbers; the files
        // appear only as a count.
        return Log("DownloadAsyncStrict(" + Str(SFileSpec(t.partition, t.bank, t.location)) + " other " +
                   std::to_string(t.allowOtherBank) + ", " + std::to_string(files.GetCnt()) + " files, " +
                   std::to_string(replace) + ")");
    }
    EResult UploadAsync(SpecList const& files, EFolderMode mode, Brusk::FileSystem::CFolder const& folder) override
    {
        // Mode comes before the folder here and after it in UploadBankAsync. The logs follow each
        // signature, so the expected texts differ in order as well.
        return Log("UploadAsync(" + Str(files) + ", " + std::to_string(mode) + ", " + Str(folder.GetFullPath()) + ")");
    }
    EResult UploadStreamAsync(SFileSpec const& file, Brusk::Stream::IOutput* stream) override
    {
        // Only the address is compared. A "?" in the log means that the entry passed on some other
        // stream.
        return Log("UploadStreamAsync(" + Str(file) + (stream == expectedStream ? ", the stream)" : ", ?)"));
    }
    EResult DeleteAsync(SpecList const& f) override { return Log("DeleteAsync(" + Str(f) + ")"); }
    EResult SwapAsync(SpecList const& a, SpecList const& b) override
    {
        return Log("SwapAsync(" + Str(a) + ", " + Str(b) + ")");
    }
    EResult MoveAsync(SpecList const& a, SpecList const& b) override
    {
        return Log("MoveAsync(" + Str(a) + ", " + Str(b) + ")");
    }
    EResult CopyAsync(SpecList const& a, SpecList const& b) override
    {
        return Log("CopyAsync(" + Str(a) + ", " + Str(b) + ")");
    }
    EResult SetFilePropsAsync(uint32_t props, SpecList const& files, wxArrayString const& names,
                              std::vector<unsigned> const& categories) override
    {
        // Only the first category is logged, 12 out of {12, 13}. An empty list would make at()
        // throw instead of reading past the end.
        return Log("SetFilePropsAsync(" + std::to_string(props) + ", " + Str(files) + ", " +
                   Str(wxJoin(names, ',')) + ", " + std::to_string(categories.at(0)) + ")");
    }
    EResult ConvertAsync(SpecList const& f) override { return Log("ConvertAsync(" + Str(f) + ")"); }
    EResult EraseDeletedBlocksAsync(unsigned p) override { return Log("EraseDeletedBlocksAsync(" + std::to_string(p) + ")"); }
    EResult FormatAsync(unsigned p) override { return Log("FormatAsync(" + std::to_string(p) + ")"); }
    EResult GetDependencyAsync(SpecList const& f) override { return Log("GetDependencyAsync(" + Str(f) + ")"); }
    EResult SetDependencyAsync(SFileSpec const& file, std::vector<SDepSpec> const& deps) override
    {
        // Logs the count and the first name, as in "1 Grand"; at() throws if the list is empty.
        return Log("SetDependencyAsync(" + Str(file) + ", " + std::to_string(deps.size()) + " " + deps.at(0).name + ")");
    }
    EResult GetPartitionStateAndFileListAsync(unsigned p) override
    {
        return Log("GetPartitionStateAndFileListAsync(" + std::to_string(p) + ")");
    }
    EResult SetFocusAsync(SFileSpec const& f) override { return Log("SetFocusAsync(" + Str(f) + ")"); }
    EResult GetFocusAsync(unsigned p) override { return Log("GetFocusAsync(" + std::to_string(p) + ")"); }
    // The percent marks must reach the error detail unchanged, which would not happen if the text
    // were used as a format string.
    wxString GetDetailedErrorString() const override { return "detail %s %d"; }

    bool IsConnected() const override { return true; }
    unsigned GetPartitionCnt() const override { return 0; }
    wxString GetSubFolderName(EFolderMode, unsigned, unsigned) const override { return {}; }
    wxString GetWorkingDir() const override { return {}; }
    void SetWorkingDir(wxString const&) override {}
    Brusk::FileManager::CPartition* GetPartition(unsigned) override { return nullptr; }
    Brusk::FileManager::CPartition const* GetPartitionConst(unsigned) const override { return nullptr; }
    EResult GetPartitionStatesAndFileListsAsync() override { return Log("GetPartitionStatesAndFileListsAsync"); }
    bool IsCancelSupported(ICallback::ECommand) const override { return false; }
    bool Queue_IsLocked() const override { return false; }
    bool Queue_Lock() override { return false; }
    // Turns the scripted result into the bool this call returns: anything but kResult_Success
    // reads as a refused unlock.
    bool Queue_UnLock() override { return Log("Queue_UnLock") == kResult_Success; }
    bool Queue_Abort() override { return false; }
    bool PreDownload_IsExtsOk(unsigned, CLocalFileCollection const&, wxString&) const override { return true; }
    EResult DownloadBankAsync(CLocalFileCollection const& files, unsigned p, unsigned bank) override
    {
        return Log("DownloadBankAsync(" + std::to_string(files.GetCnt()) + " files, " + std::to_string(p) + ", " +
                   std::to_string(bank) + ")");
    }

    // Reports what the last logged call left behind, so idleAfter has no effect until a call is
    // made.
    bool IsReady() const override { return ready; }
    EResult Init_GetPartitionListAsync() override { return Log("Init_GetPartitionListAsync"); }
    EResult Init_GetContentVersionAsync() override { return Log("Init_GetContentVersionAsync"); }
    EResult Init_InvalidateEnableAsync() override { return Log("Init_InvalidateEnableAsync"); }
    EResult Shutdown_InvalidateDisableAsync() override { return Log("Shutdown_InvalidateDisableAsync"); }
    // Shares its logged name with the overload below; the argument tells them apart, a bare number
    // here and a bracketed list there.
    EResult InvalidateAsync(unsigned p) override { return Log("InvalidateAsync(" + std::to_string(p) + ")"); }
    EResult InvalidateAsync(SpecList const& f) override { return Log("InvalidateAsync(" + Str(f) + ")"); }
    EResult UploadBankAsync(unsigned p, unsigned bank, Brusk::FileSystem::CFolder const& folder,
                            EFolderMode mode) override
    {
        return Log("UploadBankAsync(" + std::to_string(p) + ", " + std::to_string(bank) + ", " +
                   Str(folder.GetFullPath()) + ", " + std::to_string(mode) + ")");
    }

    std::string calls;
    // Returned by each logged call until a test changes it.
    EResult answer = kResult_Success;
    // By default a call leaves the engine busy, which is the case in which an entry has to wait.
    bool idleAfter = false;
    // Idle at the start, so an engine that was never called reads as ready.
    bool ready = true;
    // Set by the factory of the stream row; while it is null, any real stream is logged as "?".
    Brusk::Stream::IOutput* expectedStream = nullptr;
};

// A stream the entry only hands on; it is never written.
class CUnusedOutput : public Brusk::Stream::IOutput
{
public:
    bool IsOk() const override { return true; }
    IOutput& Write(void const*, size_t) override { return *this; }
    size_t LastWrite() const override { return 0; }
    long long SetPos(long long) override { return 0; }
    long long GetPos() const override { return 0; }
    long long GetSize() const override { return 0; }
    bool Close() override { return true; }
};

using Make = std::function<std::unique_ptr<CFTBaseQueueEntry>(CScriptedEngine*)>;

// One request kind with everything expected of it. The row holds a factory instead of an entry
// because the test builds the entry twice, each time on a new engine.
struct SKindRow
{
    const char* name;
    Make make;
    std::string call;
    // Entries built from a file list mostly expect kNone even though their files have partitions:
    // deleting 1.2.3 and 4.5.6 gives kNone. Invalidating the same two files gives 1, the partition
    // of the first.
    uint32_t partition;
    const char* messageFormat;  // %s: the result's text
    // Empty for the kinds that give their error dialog no heading; in this table those are also
    // the ones without detail.
    const char* title;
    // True when a failure must carry the engine's detailed text, false when the detail must stay
    // empty.
    bool detail;
    bool download;
};

// All 32 bits set, 4294967295: the value GetPartition returns when an entry names no single
// partition.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Only the number of files reaches the log, so the paths serve as mere names.
CLocalFileCollection TwoFiles()
{
    CLocalFileCollection files;
    files.Add(wxString("/nowhere/a.prg"));
    files.Add(wxString("/nowhere/b.prg"));
    return files;
}
}  // namespace FileRequestsTests

using namespace FileRequestsTests;

// Each row runs twice. The first pass lets the call succeed and checks the call, the state before
// and after it and the need to wait. The second refuses it and checks the result and the three
// error texts.
TEST(FileRequests, EveryKindMakesItsCallAndFailsWithItsTexts)
{
    // The two files lie in different partitions, so a row can tell whether an entry takes its
    // partition from the first file or from none.
    const SpecList ab = {SFileSpec(1, 2, 3), SFileSpec(4, 5, 6)};
    const SpecList c = {SFileSpec(7, 0, 1)};
    // The location is not set; the download row expects 4294967295 in its place, next to partition
    // 2 and bank 3.
    ICommand::SDownloadSpec target;
    target.partition = 2;
    target.bank = 3;
    target.allowOtherBank = 1;
    SDepSpec dep;
    Pellix::Protocol::FileTransfer::CopyText(dep.name, "Grand");
    CUnusedOutput output;
    // Held as a pointer to the interface so that the row can give the same address to the entry
    // and to the engine's check.
    Brusk::Stream::IOutput* const stream = &output;
    wxArrayString names;
    names.Add("One");
    names.Add("Two");

    // clang-format off
    const SKindRow rows[] = {
        {"partition list", [](auto* fm) { return std::make_unique<CFTReqPartList>(fm); },
         "Init_GetPartitionListAsync", kNone, "GetPartitionList failed: %s", "File Listing Failed", true, false},
        {"content version", [](auto* fm) { return std::make_unique<CFTQryContentVersion>(fm); },
         "Init_GetContentVersionAsync", kNone, "GetContentVersion failed: %s", "Get Content Version Failed", true, false},
        {"reports on", [](auto* fm) { return std::make_unique<CFTReqInvalidateEnable>(fm, true); },
         "Init_InvalidateEnableAsync", kNone, "InvalidateEnable failed: %s", "", false, false},
        {"reports off", [](auto* fm) { return std::make_unique<CFTReqInvalidateEnable>(fm, false); },
         "Shutdown_InvalidateDisableAsync", kNone, "InvalidateEnable failed: %s", "", false, false},
        {"all partition states", [](auto* fm) { return std::make_unique<CFTReqPartStates>(fm); },
         "GetPartitionStatesAndFileListsAsync", kNone, "GetPartitionStatesAndFileLists failed: %s", "File Listing Failed", true, false},
        {"one partition state", [](auto* fm) { return std::make_unique<CFTReqPartitionState>(fm, 5u); },
         "GetPartitionStateAndFileListAsync(5)", 5, "GetPartitionStateAndFileList failed: %s", "File Listing Failed", true, false},
        {"invalidate partition", [](auto* fm) { return std::make_unique<CFTReqInvalidate>(fm, 6u); },
         "InvalidateAsync(6)", 6, "InvalidatePartition failed: %s", "", false, false},
        {"invalidate files", [&](auto* fm) { return std::make_unique<CFTReqInvalidateFile>(fm, ab); },
         "InvalidateAsync([1.2.3 4.5.6])", 1, "InvalidateFile failed: %s", "", false, false},
        {"download", [&](auto* fm) { return std::make_unique<CFTReqDownload>(fm, target, TwoFiles(), ICommand::kReplaceIfDifferent); },
         "DownloadAsyncStrict(2.3.4294967295 other 1, 2 files, 2)", 2, "Unable to download: %s", "Download Failed", true, true},
        {"bank download", [](auto* fm) { return std::make_unique<CFTReqDownloadBank>(fm, TwoFiles(), 3u, 9u); },
         "DownloadBankAsync(2 files, 3, 9)", 3, "Unable to download: %s", "Download Failed", true, true},
        {"upload", [&](auto* fm) { return std::make_unique<CFTReqUpload>(fm, ab, ICommand::kFolderModeBankName, "/home/u/Up %s"); },
         "UploadAsync([1.2.3 4.5.6], 1, /home/u/Up %s)", kNone, "Unable to upload: %s", "Upload Failed", true, false},
        {"upload to a stream", [&](auto* fm) { fm->expectedStream = stream; return std::make_unique<CFTReqUploadStream>(fm, SFileSpec(1, 0, 2), stream); },
         "UploadStreamAsync(1.0.2, the stream)", kNone, "Unable to upload: %s", "Upload Failed", true, false},
        {"bank upload", [](auto* fm) { return std::make_unique<CFTReqUploadBank>(fm, 4u, 7u, "/home/u/Bank", ICommand::kFolderModeBankDisplayName); },
         "UploadBankAsync(4, 7, /home/u/Bank, 2)", 4, "Unable to upload: %s", "Upload Failed", true, false},
        {"delete", [&](auto* fm) { return std::make_unique<CFTReqDelete>(fm, ab); },
         "DeleteAsync([1.2.3 4.5.6])", kNone, "Unable to delete: %s", "Delete Failed", true, false},
        {"convert", [&](auto* fm) { return std::make_unique<CFTReqConvert>(fm, c); },
         "ConvertAsync([7.0.1])", kNone, "Unable to convert: %s", "Convert Failed", true, false},
        {"swap", [&](auto* fm) { return std::make_unique<CFTReqSwap>(fm, ab, c); },
         "SwapAsync([1.2.3 4.5.6], [7.0.1])", kNone, "Unable to swap: %s", "Swap Failed", true, false},
        {"move", [&](auto* fm) { return std::make_unique<CFTReqMove>(fm, c, ab); },
         "MoveAsync([7.0.1], [1.2.3 4.5.6])", kNone, "Unable to move: %s", "Move Failed", true, false},
        {"copy", [&](auto* fm) { return std::make_unique<CFTReqCopy>(fm, ab, c); },
         "CopyAsync([1.2.3 4.5.6], [7.0.1])", kNone, "Unable to duplicate: %s", "Duplicate Failed", true, false},
        {"rename", [&](auto* fm) { return std::make_unique<CFTReqSetFileProps>(fm, 3u, ab, names, std::vector<uint32_t>{12, 13}); },
         "SetFilePropsAsync(3, [1.2.3 4.5.6], One,Two, 12)", kNone, "Unable to rename: %s", "Rename Failed", true, false},
        {"clean", [](auto* fm) { return std::make_unique<CFTReqErase>(fm, 8u); },
         "EraseDeletedBlocksAsync(8)", 8, "Clean failed: %s", "Clean Failed", true, false},
        {"format", [](auto* fm) { return std::make_unique<CFTReqFormat>(fm, 9u); },
         "FormatAsync(9)", 9, "Format failed: %s", "Format Failed", true, false},
        {"get dependency", [&](auto* fm) { return std::make_unique<CFTReqGetDependency>(fm, c); },
         "GetDependencyAsync([7.0.1])", kNone, "GetDependency failed: %s", "", false, false},
        {"set dependency", [&](auto* fm) { return std::make_unique<CFTReqSetDependency>(fm, SFileSpec(1, 1, 1), std::vector<SDepSpec>{dep}); },
         "SetDependencyAsync(1.1.1, 1 Grand)", kNone, "SetDependency failed: %s", "Relink Failed", true, false},
        {"set focus", [](auto* fm) { return std::make_unique<CFTReqSetFocus>(fm, SFileSpec(2, 0, 5)); },
         "SetFocusAsync(2.0.5)", kNone, "Unable to set focus: %s", "", false, false},
        {"get focus", [](auto* fm) { return std::make_unique<CFTReqGetFocus>(fm, 10u); },
         "GetFocusAsync(10)", 10, "Unable to get focus: %s", "", false, false},
    };
    // clang-format on
    for (const SKindRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        {
            CScriptedEngine fm;
            std::unique_ptr<CFTBaseQueueEntry> entry = r.make(&fm);
            // An entry starts with an error as its result, so one that has not run cannot be taken
            // for a success.
            EXPECT_EQ(entry->GetResult(), ICommand::kResult_GenericError);
            EXPECT_EQ(entry->GetPartition(), r.partition);
            EXPECT_EQ(entry->IsDownload(), r.download);
            EXPECT_EQ(fm.calls, "");  // nothing runs before Execute
            EXPECT_EQ(entry->Execute(), 0);
            EXPECT_EQ(fm.calls, r.call);
            // The result now comes from the engine's answer and replaces the starting error.
            EXPECT_EQ(entry->GetResult(), ICommand::kResult_Success);
            // idleAfter is false here, so the engine reads as busy after the call and the entry
            // has to wait for it.
            EXPECT_FALSE(entry->WasSynchronous());
            EXPECT_TRUE(entry->GetError().message.empty());
        }
        {
            CScriptedEngine fm;
            // A result other than the starting GenericError, so the check below can tell a stored
            // answer from an untouched one.
            fm.answer = ICommand::kResult_FileSystemFull;
            // Declared after the engine and therefore destroyed before it, so the entry's pointer
            // to the engine stays valid for its whole life.
            std::unique_ptr<CFTBaseQueueEntry> entry = r.make(&fm);
            EXPECT_EQ(entry->Execute(), 1);
            EXPECT_EQ(entry->GetResult(), ICommand::kResult_FileSystemFull);
            // The row supplies the words around the result's text: for the delete row this gives
            // "Unable to delete: File system is full".
            EXPECT_EQ(entry->GetError().message, wxString::Format(r.messageFormat, "File system is full"));
            EXPECT_EQ(entry->GetError().title, r.title);
            // The percent marks are expected as they stand, since the engine's text is data and
            // not a format.
            EXPECT_EQ(entry->GetError().detail, r.detail ? "detail %s %d" : "");
        }
    }
}

// A content version query can have three outcomes: sent and waiting, already answered, or refused.
// The middle one is a non-zero result that still counts as success, so the usual rule of zero or
// failure does not hold for this entry.
TEST(FileRequests, ContentVersionAnsweredAtOnceGoesStraightOn)
{
    struct SRow
    {
        const char* name;
        // A plain number, cast to the engine's result type below.
        uint32_t answer;
        int executed;
        bool synchronous;
        const char* message;
    } rows[] = {
        {"query sent", 0, 0, false, ""},
        {"answered at once", 20, 0, true, ""},
        {"refused", 4, 1, false, "GetContentVersion failed: Generic error"},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        CScriptedEngine fm;
        fm.answer = ICommand::EResult(r.answer);
        CFTQryContentVersion entry(&fm);
        EXPECT_EQ(entry.Execute(), r.executed);
        // The engine's answer is kept as it came: the row answered at once still reads 20 here,
        // although Execute returned 0.
        EXPECT_EQ(unsigned(entry.GetResult()), r.answer);
        // WasSynchronous has a meaning only after Execute returned 0, so the refused row skips the
        // check.
        if (r.executed == 0)
        {
            // The engine reads as busy after the call in both rows, because idleAfter is false.
            // Only the answer differs, so it must be the 20 that lets the queue go on.
            EXPECT_EQ(entry.WasSynchronous(), r.synchronous);
        }
        EXPECT_EQ(entry.GetError().message, r.message);
    }
}

// With no file there is nothing to take a partition from and nothing to send, so the entry fails
// by itself.
TEST(FileRequests, EmptyFileInvalidationFailsWithoutACall)
{
    CScriptedEngine fm;
    // The braces make an empty file list.
    CFTReqInvalidateFile entry(&fm, {});
    EXPECT_EQ(entry.GetPartition(), kNone);
    EXPECT_EQ(entry.Execute(), 1);
    // The failure has to come before the engine is reached; an empty log proves that no call was
    // made.
    EXPECT_EQ(fm.calls, "");
    // The message has the same form as for a refused call, with the text for a bad argument in
    // place of an engine result.
    EXPECT_EQ(entry.GetError().message, "InvalidateFile failed: Input argument error");
}

// Unlike the other kinds, this entry calls a function that returns a bool. A refusal therefore
// carries no result code, and the message is a fixed sentence.
TEST(FileRequests, QueuePostReleasesTheLockOrFails)
{
    CScriptedEngine fm;
    CFTQueuePost released(&fm);
    EXPECT_EQ(released.Execute(), 0);
    EXPECT_EQ(fm.calls, "Queue_UnLock");
    // Releasing the lock leaves the engine busy here, so the entry waits like a request that was
    // sent.
    EXPECT_FALSE(released.WasSynchronous());
    EXPECT_FALSE(released.IsDownload());

    // Makes Queue_UnLock return false; the code itself does not get through to the entry.
    fm.answer = ICommand::kResult_NotReady;
    CFTQueuePost refused(&fm);
    EXPECT_EQ(refused.Execute(), 1);
    EXPECT_EQ(refused.GetError().message, "Unable to start processing.");
    EXPECT_EQ(refused.GetError().title, "Restore Failed");
    EXPECT_EQ(refused.GetError().detail, "detail %s %d");
    // Still the starting value and not kResult_NotReady, because a bool brings no code to store.
    EXPECT_EQ(refused.GetResult(), ICommand::kResult_GenericError);
}

// A call whose work ended inside it leaves the file manager idle: no Ready
// report will follow, so the queue must not wait for one.
TEST(FileRequests, CallThatEndsIdleGoesOnAndABusyOneWaits)
{
    // The same two entries run under both settings, and only the engine's state after the first
    // call differs.
    for (bool idleAfter : {true, false})
    {
        SCOPED_TRACE(idleAfter ? "ends idle" : "leaves the engine busy");
        CScriptedEngine fm;
        fm.idleAfter = idleAfter;
        std::string log;
        // Writes the end of the run and any failure into one string, so the final check covers
        // both. eDone appears as " end 0".
        struct CReceiver : IQueueProcessor
        {
            explicit CReceiver(std::string& l) : log(l) {}
            void OnQueueProcessed(EResult r) override { log += " end " + std::to_string(r); }
            void OnQueueEntryFailed(EResult, const SQueueError&) override { log += " failed"; }
            // A reference to the string above, which is declared earlier and so outlives the
            // receiver.
            std::string& log;
        } receiver(log);
        auto queue = std::make_unique<CQueue>();
        queue->Enqueue(std::make_unique<CFTReqPartStates>(&fm));
        queue->Enqueue(std::make_unique<CFTQueuePost>(&fm));
        // Created last and so destroyed first: a run still waiting is dropped without a report
        // while the receiver is alive.
        CQueueProcessor processor(std::move(queue), &receiver);
        // Called once only. Nothing resumes the run afterwards, so whatever follows the first
        // entry ran because that entry counted as finished.
        processor.QueueProcess();
        // Idle after the first call, the run goes on to release the lock. Busy, it stops there and
        // the second entry stays in the queue.
        EXPECT_EQ(fm.calls, idleAfter ? "GetPartitionStatesAndFileListsAsync; Queue_UnLock" : "GetPartitionStatesAndFileListsAsync");
        // The idle run gets through both entries and ends with 0. The busy one must report neither
        // an end nor a failure, since it is still waiting.
        EXPECT_EQ(log, idleAfter ? " end 0" : "");
    }
}
