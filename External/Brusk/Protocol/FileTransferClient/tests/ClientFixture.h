// A file-transfer client wired to the simulated instrument's file system
// through a loop port, a listener that writes down every callback, and an
// event loop that runs the client's timers while the port is pumped.
#pragma once

#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"
#include "instrument-protocol/CRC/CRC.h"
#include "tests/SimInstrument/FileSystem/LoopPort.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace FtClientFixture
{
using namespace Brusk::Protocol::FileTransfer;
using namespace SimInstrument;
namespace PFT = Pellix::Protocol::FileTransfer;
using Bytes = std::vector<uint8_t>;

// Gives "partition,bank,location", for example "0,0,4". Tests compare whole event lines, so this
// format is part of what they expect.
inline std::string Addr(const SFileSpec& s)
{
    return std::to_string(s.partition) + "," + std::to_string(s.bank) + "," + std::to_string(s.location);
}

// Writes every callback as one line of text, and keeps the values a test
// looks at more closely.
class CListener : public IFileTransfer
{
public:
    // Every callback adds its line here in the order of arrival, so tests can check the order of
    // callbacks as well as their content.
    std::vector<std::string> events;
    // Shared by download, upload and erase, and not cleared between commands. Its size before a
    // push is the index that cancelAtProgress is compared with.
    std::vector<double> progress;
    std::vector<double> rates;
    int cancelAtProgress = -1;  // the progress call (0-based) that answers 1
    std::function<void()> onCompleted;  // run inside every completion
    std::function<void()> onProgress;   // run inside every progress report
    std::vector<CPartInfo> partitions;
    std::vector<CFile> files;
    CFile file;
    std::vector<SDepSpec> deps;
    SFileSpec lastSpec;
    // Set by OnEraseCompleted and by no other callback.
    unsigned erasedBlocks = 0, totalBlocks = 0;
    // Raised in Done alone. Started, progress, error, connect and invalidate notifications leave
    // it as it is, so they can't end a wait in Complete().
    int completions = 0;

    // The event line holds the percentage cut to a whole number, so 33.9 is written as 33, while
    // progress keeps the exact value.
    int Progress(const char* what, double percent, double rate)
    {
        events.push_back(std::string(what) + " " + std::to_string(int(percent)));
        // Taken before the push, so the first report has index 0. With cancelAtProgress at 2 the
        // third report answers 1, and the default of -1 matches no call.
        const int call = int(progress.size());
        progress.push_back(percent);
        rates.push_back(rate);
        if (onProgress)
            onProgress();
        // Compared after onProgress has run, so that hook can still set cancelAtProgress for the
        // report it is called from.
        return call == cancelAtProgress ? 1 : 0;
    }
    // Common end of the completion callbacks. The line and the count are in place before
    // onCompleted runs, so the hook already sees this completion through Last() and completions.
    void Done(const std::string& line)
    {
        events.push_back(line);
        ++completions;
        if (onCompleted)
            onCompleted();
    }
    // Puts the numeric result before the text, as in "0 Success", so a test checks both with one
    // comparison.
    static std::string R(EResult r, const wxString& text)
    {
        return std::to_string(int(r)) + " " + text.ToStdString();
    }

    void OnDownloadStarted() override { events.push_back("DownloadStarted"); }
    int OnDownloadProgress(double p, double r) override { return Progress("DownloadProgress", p, r); }
    void OnDownloadFileCreateLocationChange(const SFileSpec& a, const SFileSpec& b) override
    {
        events.push_back("LocationChange " + Addr(a) + " -> " + Addr(b));
    }
    void OnDownloadCompleted(EResult r, const SFileSpec& f, double, const wxString& t) override
    {
        // Stored before Done, because Done runs onCompleted and the hook may look at lastSpec. The
        // other callbacks that keep values do the same.
        lastSpec = f;
        Done("DownloadCompleted " + R(r, t) + " @" + Addr(f));
    }
    void OnUploadStarted() override { events.push_back("UploadStarted"); }
    int OnUploadProgress(double p, double r) override { return Progress("UploadProgress", p, r); }
    void OnUploadCompleted(EResult r, const SFileSpec& f, double, const wxString& t) override
    {
        lastSpec = f;
        Done("UploadCompleted " + R(r, t));
    }
    void OnDeleteStarted() override { events.push_back("DeleteStarted"); }
    void OnDeleteCompleted(EResult r, const wxString& t) override { Done("DeleteCompleted " + R(r, t)); }
    void OnConvertStarted() override { events.push_back("ConvertStarted"); }
    void OnConvertCompleted(EResult r, const SFileSpec& f, const wxString& t) override
    {
        lastSpec = f;
        Done("ConvertCompleted " + R(r, t));
    }
    void OnEraseStarted() override { events.push_back("EraseStarted"); }
    int OnEraseProgress(double p, double r) override { return Progress("EraseProgress", p, r); }
    void OnEraseCompleted(EResult r, unsigned total, unsigned erased, double, const wxString& t) override
    {
        totalBlocks = total;
        erasedBlocks = erased;
        Done("EraseCompleted " + R(r, t));
    }
    void OnResetSent(EResult r, const wxString& t) override { Done("ResetSent " + R(r, t)); }
    void OnContentVersion(unsigned v) override { Done("ContentVersion " + std::to_string(v)); }
    void OnBeginSent(EResult r, unsigned p, const wxString& t) override
    {
        Done("BeginSent " + R(r, t) + " p" + std::to_string(p));
    }
    void OnEndSent(EResult r, unsigned p, const wxString& t) override
    {
        Done("EndSent " + R(r, t) + " p" + std::to_string(p));
    }
    void OnMoveCompleted(EResult r, const SFileSpec& d, const wxString& t) override
    {
        lastSpec = d;
        Done("MoveCompleted " + R(r, t));
    }
    void OnRenameCompleted(EResult r, const SFileSpec& f, const wxString& t) override
    {
        lastSpec = f;
        Done("RenameCompleted " + R(r, t));
    }
    void OnSwapCompleted(EResult r, const wxString& t) override { Done("SwapCompleted " + R(r, t)); }
    void OnCopyCompleted(EResult r, const SFileSpec& d, const wxString& t) override
    {
        lastSpec = d;
        Done("CopyCompleted " + R(r, t));
    }
    void OnPartitionList(EResult r, const CPartInfo* table, int count, const wxString& t) override
    {
        // A count of zero or below gives an empty range, so the table is not read then. The event
        // line below still shows the count as it was received.
        partitions.assign(table, table + (count > 0 ? count : 0));
        Done("PartitionList " + R(r, t) + " n" + std::to_string(count));
    }
    void OnPartitionState(EResult r, const CPartInfo& p, const wxString& t) override
    {
        partitions.assign(1, p);
        Done("PartitionState " + R(r, t));
    }
    // The overload that also brings the files. Its line begins with "PartitionStateList", so a
    // test can tell it from the plain state reply above.
    void OnPartitionState(EResult r, const CFilePtrList& list, const CPartInfo& p, const wxString& t) override
    {
        partitions.assign(1, p);
        // The entries point to files owned elsewhere. They are copied by value, so a test can look
        // at them after the callback has returned, and the files of an earlier reply are dropped
        // first.
        files.clear();
        for (auto it = list.Begin(); it != list.End(); ++it)
            files.push_back(*it->second);
        Done("PartitionStateList " + R(r, t) + " n" + std::to_string(list.GetCnt()));
    }
    void OnFileInfoCompleted(EResult r, const CFile& f, const wxString& t) override
    {
        file = f;
        Done("FileInfo " + R(r, t));
    }
    void OnGetDependency(EResult r, const SFileSpec& f, const std::vector<SDepSpec>& d, const wxString& t) override
    {
        lastSpec = f;
        deps = d;
        Done("GetDependency " + R(r, t));
    }
    void OnSetDependency(EResult r, const SFileSpec& f, const wxString& t) override
    {
        lastSpec = f;
        Done("SetDependency " + R(r, t));
    }
    // An error is an event but not a completion: a test that expects one has to wait with RunUntil
    // on the event text, since Complete() would run into its time limit.
    void OnError(const wxString& text, const wxString& detail) override
    {
        // The detail is added only when it differs from the text. Equal strings give "Error Send
        // failed", different ones "Error text | detail".
        events.push_back("Error " + text.ToStdString() + (text == detail ? "" : " | " + detail.ToStdString()));
        if (onError)
            onError();
    }
    // Run inside every error report, after its line has been stored.
    std::function<void()> onError;
    void OnDeviceConnect() override { events.push_back("Connect"); }
    void OnDeviceDisconnect() override { events.push_back("Disconnect"); }
    // This callback brings no text, so the line holds just the number and the partition, as in
    // "InvalidateEnable 0 p0".
    void OnInvalidateEnableCompleted(EResult r, unsigned p) override
    {
        Done("InvalidateEnable " + std::to_string(int(r)) + " p" + std::to_string(p));
    }
    // The three invalidate notifications bypass Done, since they can arrive in the middle of a
    // command and must not be counted as its completion.
    void OnInvalidatePartition(unsigned p) override { events.push_back("InvalidatePartition " + std::to_string(p)); }
    void OnInvalidateBank(unsigned p, unsigned b) override
    {
        events.push_back("InvalidateBank " + std::to_string(p) + "," + std::to_string(b));
    }
    void OnInvalidateFile(unsigned p, unsigned b, unsigned l) override
    {
        events.push_back("InvalidateFile " + std::to_string(p) + "," + std::to_string(b) + "," + std::to_string(l));
    }
    void OnSetFocusCompleted(EResult r, const wxString& t) override { Done("SetFocus " + R(r, t)); }
    void OnSetCategoryCompleted(EResult r, const wxString& t) override { Done("SetCategory " + R(r, t)); }
    void OnGetFocusCompleted(EResult r, const SFileSpec& f, const wxString& t) override
    {
        lastSpec = f;
        Done("GetFocus " + R(r, t));
    }

    // The last event, or "" when there is none.
    std::string Last() const { return events.empty() ? std::string() : events.back(); }
    // Compares whole lines, at any place in the list. A part of a line does not match.
    bool Has(const std::string& line) const
    {
        for (const auto& e : events)
            if (e == line)
                return true;
        return false;
    }
};

// A byte source over memory that can stop delivering after a number of bytes.
class CMemInput : public Brusk::Stream::IInput
{
public:
    // The default limit is the largest size_t, so the size of the data decides.
    explicit CMemInput(Bytes data, size_t deliverAtMost = size_t(-1)) : m_data(std::move(data)), m_limit(deliverAtMost) {}
    bool IsOk() const override { return true; }
    IInput& Read(void* buffer, size_t count) override
    {
        // The readable end is the smaller of data size and limit, and the position is clamped to
        // it so that the unsigned subtraction can't wrap. With 100 bytes, a limit of 60 and
        // position 50, a request for 20 gets 10 and the next one gets 0.
        const size_t left = std::min(m_data.size(), m_limit) - std::min(m_pos, std::min(m_data.size(), m_limit));
        m_last = std::min(count, left);
        std::memcpy(buffer, m_data.data() + m_pos, m_last);
        m_pos += m_last;
        return *this;
    }
    // The sign of a short read: IsOk stays true even when nothing more is delivered.
    size_t LastRead() const override { return m_last; }
    long long SetPos(long long p) override { return m_pos = size_t(p); }
    long long GetPos() const override { return (long long)m_pos; }
    // The full size, whatever the limit, so a limited source delivers less than it announces.
    long long GetSize() const override { return (long long)m_data.size(); }

private:
    Bytes m_data;
    size_t m_limit;
    size_t m_pos = 0;
    size_t m_last = 0;
};

// A byte sink in memory that can stop accepting after a number of bytes. It only appends, and a
// refusal shows in LastWrite while IsOk stays true.
class CMemOutput : public Brusk::Stream::IOutput
{
public:
    Bytes data;
    size_t acceptAtMost = size_t(-1);  // total bytes it takes before it refuses

    bool IsOk() const override { return true; }
    IOutput& Write(void const* buffer, size_t count) override
    {
        // Takes what still fits. With acceptAtMost at 10 and 8 bytes held, a write of 5 stores 2
        // and the next stores 0. The inner min keeps the subtraction from wrapping if a test
        // lowers the limit below what is already held.
        m_last = std::min(count, acceptAtMost - std::min(acceptAtMost, data.size()));
        const auto* p = static_cast<const uint8_t*>(buffer);
        data.insert(data.end(), p, p + m_last);
        return *this;
    }
    size_t LastWrite() const override { return m_last; }
    // Seeking is refused with -1, so the position is the end of the data throughout.
    long long SetPos(long long) override { return -1; }
    long long GetPos() const override { return (long long)data.size(); }
    long long GetSize() const override { return (long long)data.size(); }
    bool Close() override { return true; }

private:
    size_t m_last = 0;
};

// Repeatable test data from a linear congruential generator: the same seed gives the same bytes,
// and a shorter pattern is the beginning of a longer one.
inline Bytes Pattern(size_t n, unsigned seed = 1)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i)
    {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of a generator modulo a power of two repeat
        // after very few steps.
        b[i] = uint8_t(x >> 16);
    }
    return b;
}

// Owns the simulated instrument, the port and the client. A test fills sim first, then calls
// Connect, then starts commands and pumps with RunUntil or Complete.
class CClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The intervals are static and outlive a test, so they are set back both here and in
        // TearDown. A test that wants short ones must set them after SetUp.
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        // Matters for tests that call TearDown and SetUp between table cases: events, counts, the
        // progress index and the hooks all start afresh.
        listener = CListener();
        sim = std::make_unique<CSimFileTransfer>(PFT::eVersionMax);
    }
    void TearDown() override
    {
        // The client was given pointers to the port and the listener, and the port was built on
        // sim, so they go in the reverse order of their creation.
        client.reset();
        port.reset();
        sim.reset();
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        CFileTransfer::S_SetClockForTests(nullptr);
    }

    // Connects a client of the given version (the instrument speaks it too).
    void Connect(unsigned version = PFT::eVersionMax, unsigned peerBuffer = 0xC000)
    {
        // The port comes first because the client takes its pointer. Call Connect once per SetUp:
        // a second call would destroy the port while the previous client still points to it.
        port = std::make_unique<CLoopPort>(*sim, peerBuffer);
        client = std::make_unique<CFileTransfer>(port.get(), &listener);
        client->SetProtocolVersion(int(version));
        port->Connect();
    }

    // Runs the event loop and the port until done holds or timeoutMs passed.
    bool RunUntil(const std::function<bool()>& done, long timeoutMs = 20000)
    {
        return PumpUntil(*port, done, timeoutMs);
    }
    // Runs until the listener has count more completions.
    bool Complete(int count = 1, long timeoutMs = 20000)
    {
        // Counted from now, so a completion that came before this call does not satisfy it. Start
        // the command, then call Complete() before pumping in any other way.
        const int target = listener.completions + count;
        return RunUntil([&] { return listener.completions >= target; }, timeoutMs);
    }

    // A typical instrument: partition 0 "Program" with banks A, B and C.
    void Populate()
    {
        // The banks below are added to partition 0 by number, so this has to be the first
        // partition added to sim.
        sim->AddPartition("Program", 1024, 8192);
        sim->AddBank(0, "A", 16);
        sim->AddBank(0, "B", 16);
        sim->AddBank(0, "C", 16);
    }
    // Reads the partition list and opens partition p.
    void ListAndBegin(unsigned p = 0)
    {
        // A failing ASSERT leaves this helper but not the test that called it. Callers that must
        // stop then have to check HasFatalFailure.
        ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
        ASSERT_TRUE(Complete());
        ASSERT_EQ(client->SendBeginAsync(p), eResultSuccess);
        ASSERT_TRUE(Complete());
        ASSERT_EQ(client->GetCurrentPartition(), p);
    }

    // Members are destroyed in reverse order of declaration, which gives the same order as
    // TearDown: client, port, sim, listener.
    CListener listener;
    std::unique_ptr<CSimFileTransfer> sim;
    std::unique_ptr<CLoopPort> port;
    std::unique_ptr<CFileTransfer> client;
};
}  // namespace FtClientFixture
