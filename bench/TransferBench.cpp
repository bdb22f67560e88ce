// Download and upload of 256 MiB through the whole program stack: file-transfer
// client, messages, framing and CRC, USB message port, USB manager and the
// simulated device with the instrument's file system behind it. Printed beside
// a plain memory copy of the same data. The CPU figure is the whole process
// (the simulated instrument's thread included).
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"
#include "External/Brusk/USB/Factory.h"
#include "External/Brusk/USB/USBMan.h"
#include "bench/BestTime.h"
#include "tests/SimInstrument/FileSystem/DeviceLink.h"
#include "tests/SimInstrument/FileSystem/LoopPort.h"
#include "tests/SimInstrument/SimBackend.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace TransferBench
{
using namespace Brusk::Protocol::FileTransfer;
namespace PFT = Pellix::Protocol::FileTransfer;
using Bytes = std::vector<uint8_t>;

// 256u << 20 is 268435456 bytes. It fits the unsigned file size passed to CFile, and it is a
// multiple of 4, which the fill loop in Main needs because it writes four bytes per step.
constexpr size_t kSize = 256u << 20;

// Adds user and system time of all threads of the process since its start, so only the difference
// of two calls means anything. With several threads at work that difference can exceed the wall
// time.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads the steady clock, whose zero point is arbitrary: use only differences. Clock adjustments
// during a transfer do not disturb them.
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Serves a byte vector as the input stream of a download. The vector is held by reference and not
// copied, so it must outlive the stream. The position moves on with each read, so every transfer
// needs a new object or a SetPos back to 0.
class CInput : public Brusk::Stream::IInput
{
public:
    explicit CInput(const Bytes& data) : m_data(data) {}
    bool IsOk() const override { return true; }
    IInput& Read(void* buffer, size_t count) override
    {
        // A read near the end is cut to what is left: with 100 bytes remaining and a count of 512,
        // 100 are copied and LastRead gives 100. The next read copies nothing and LastRead gives
        // 0.
        m_last = std::min(count, m_data.size() - m_pos);
        std::memcpy(buffer, m_data.data() + m_pos, m_last);
        m_pos += m_last;
        return *this;
    }
    size_t LastRead() const override { return m_last; }
    long long SetPos(long long p) override { return (long long)(m_pos = size_t(p)); }
    long long GetPos() const override { return (long long)m_pos; }
    long long GetSize() const override { return (long long)m_data.size(); }

private:
    const Bytes& m_data;
    size_t m_pos = 0;
    size_t m_last = 0;
};

// Collects an upload in a vector that the caller has already sized. Write overwrites the bytes in
// place and never grows the vector, so no allocation falls into the timed part. An empty vector
// would take nothing.
class COutput : public Brusk::Stream::IOutput
{
public:
    explicit COutput(Bytes& data) : m_data(data) {}
    bool IsOk() const override { return true; }
    IOutput& Write(void const* buffer, size_t count) override
    {
        // What does not fit is dropped, and LastWrite then reports fewer bytes than were asked
        // for.
        m_last = std::min(count, m_data.size() - m_pos);
        std::memcpy(m_data.data() + m_pos, buffer, m_last);
        m_pos += m_last;
        return *this;
    }
    size_t LastWrite() const override { return m_last; }
    long long SetPos(long long p) override { return (long long)(m_pos = size_t(p)); }
    long long GetPos() const override { return (long long)m_pos; }
    // The size is the position reached so far, not the size of the buffer behind it: 0 before the
    // first write, although the vector already has its full length.
    long long GetSize() const override { return (long long)m_pos; }
    bool Close() override { return true; }

private:
    Bytes& m_data;
    size_t m_pos = 0;
    size_t m_last = 0;
};

// Counts completions and keeps the last text; progress never cancels.
class CListener : public IFileTransfer
{
public:
    // Only ever counts up. A command notes the value before it starts and waits for one more, so
    // the counter needs no reset between commands.
    int done = 0;
    bool connected = false;
    EResult result = eResultSuccess;
    wxString text;

    // Common end of the completion callbacks. It replaces the result and text of the previous
    // completion and then raises the count the waiting loops look at, so a waiter that sees the
    // new count finds the matching result.
    void Completed(EResult r, const wxString& t)
    {
        result = r;
        text = t;
        ++done;
    }
    void OnDownloadStarted() override {}
    int OnDownloadProgress(double, double) override { return 0; }
    void OnDownloadFileCreateLocationChange(const SFileSpec&, const SFileSpec&) override {}
    void OnDownloadCompleted(EResult r, const SFileSpec&, double, const wxString& t) override { Completed(r, t); }
    void OnUploadStarted() override {}
    int OnUploadProgress(double, double) override { return 0; }
    void OnUploadCompleted(EResult r, const SFileSpec&, double, const wxString& t) override { Completed(r, t); }
    void OnDeleteStarted() override {}
    void OnDeleteCompleted(EResult r, const wxString& t) override { Completed(r, t); }
    void OnConvertStarted() override {}
    void OnConvertCompleted(EResult r, const SFileSpec&, const wxString& t) override { Completed(r, t); }
    void OnEraseStarted() override {}
    int OnEraseProgress(double, double) override { return 0; }
    void OnEraseCompleted(EResult r, unsigned, unsigned, double, const wxString& t) override { Completed(r, t); }
    void OnResetSent(EResult r, const wxString& t) override { Completed(r, t); }
    void OnContentVersion(unsigned) override { Completed(eResultSuccess, "Success"); }
    void OnBeginSent(EResult r, unsigned, const wxString& t) override { Completed(r, t); }
    void OnEndSent(EResult r, unsigned, const wxString& t) override { Completed(r, t); }
    void OnMoveCompleted(EResult r, const SFileSpec&, const wxString& t) override { Completed(r, t); }
    void OnRenameCompleted(EResult r, const SFileSpec&, const wxString& t) override { Completed(r, t); }
    void OnSwapCompleted(EResult r, const wxString& t) override { Completed(r, t); }
    void OnCopyCompleted(EResult r, const SFileSpec&, const wxString& t) override { Completed(r, t); }
    void OnPartitionList(EResult r, const CPartInfo*, int, const wxString& t) override { Completed(r, t); }
    void OnPartitionState(EResult r, const CPartInfo&, const wxString& t) override { Completed(r, t); }
    void OnPartitionState(EResult r, const CFilePtrList&, const CPartInfo&, const wxString& t) override
    {
        Completed(r, t);
    }
    void OnFileInfoCompleted(EResult r, const CFile&, const wxString& t) override { Completed(r, t); }
    void OnGetDependency(EResult r, const SFileSpec&, const std::vector<SDepSpec>&, const wxString& t) override
    {
        Completed(r, t);
    }
    void OnSetDependency(EResult r, const SFileSpec&, const wxString& t) override { Completed(r, t); }
    // An error counts as a completion too. Otherwise a command that ends in an error would keep
    // its waiter in the loop until the timeout.
    void OnError(const wxString& t, const wxString&) override { Completed(eResultError, t); }
    // Connecting is kept apart from the completion count: Main waits for this flag before it sends
    // the first command.
    void OnDeviceConnect() override { connected = true; }
    void OnDeviceDisconnect() override { connected = false; }
    void OnInvalidateEnableCompleted(EResult r, unsigned) override { Completed(r, "Success"); }
    void OnInvalidatePartition(unsigned) override {}
    void OnInvalidateBank(unsigned, unsigned) override {}
    void OnInvalidateFile(unsigned, unsigned, unsigned) override {}
    void OnSetFocusCompleted(EResult r, const wxString& t) override { Completed(r, t); }
    void OnSetCategoryCompleted(EResult r, const wxString& t) override { Completed(r, t); }
    void OnGetFocusCompleted(EResult r, const SFileSpec&, const wxString& t) override { Completed(r, t); }
};

// Receives the events of the USB manager and the port. The opened flag is set by the port's event
// and is not cleared again; Main waits for it before it creates the client.
class COwner : public wxEvtHandler
{
public:
    COwner()
    {
        Bind(Brusk::Port::EVT_PORTUSB_OPENED, [this](Brusk::Port::CPortUSBEvent&) { opened = true; });
        Bind(Brusk::USB::EVT_USB_DEVICE_ADDED, [](Brusk::USB::CEvent&) {});
        Bind(Brusk::USB::EVT_USB_DEVICE_REMOVED, [](Brusk::USB::CEvent&) {});
    }
    bool opened = false;
};

// Drives the event loop by hand until the condition holds, and returns false once the timeout has
// passed. The condition is tested first, so one that already holds returns true without handling
// any event. The deadline is looked at only between dispatches, so a long event handler can
// overrun it.
bool Run(wxEventLoopBase& loop, const std::function<bool()>& done, double timeoutS = 120)
{
    const double end = WallSeconds() + timeoutS;
    while (!done())
    {
        if (WallSeconds() > end)
            return false;
        // Waits at most one millisecond for an event, so that the condition and the deadline are
        // looked at again even when nothing arrives.
        loop.DispatchTimeout(1);
        // Events queued for handlers wait in the application's pending list. As no ordinary main
        // loop runs here, they have to be delivered explicitly, or the flags and counts waited for
        // might not change.
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}

// The MB/s it printed.
double Print(const char* what, double seconds, double cpu)
{
    // Decimal megabytes: the transfer is 268.435456 MB. Half a second gives 536.9 MB/s, and 0.6
    // CPU seconds over it give 0.224 CPU seconds per 100 MB.
    const double mb = double(kSize) / 1e6;
    std::printf("%-44s %9.1f MB/s   %7.3f CPU s per 100 MB\n", what, mb / seconds, cpu / mb * 100.0);
    return mb / seconds;
}

// The same transfers with the USB layers left out: client, messages, framing,
// CRC and the instrument side, handed frames directly. This is the share of
// the program's own file-transfer stack.
int LoopOnly(const Bytes& data, SimInstrument::CSimFileTransfer& fs)
{
    // The same 0xC000 (49152) that Main sets as the simulated device's maximum bulk buffer size.
    SimInstrument::CLoopPort port(fs, 0xC000);
    CListener listener;
    CFileTransfer client(&port, &listener);
    client.SetProtocolVersion(PFT::eVersionMax);
    port.Connect();
    // Starts one request and pumps the port until its completion has been counted. It does the job
    // of the command in Main, but without the event loop and without a time limit.
    auto command = [&](const std::function<EResult()>& start) {
        // Taken before the start, so that a completion arriving during the start call itself is
        // counted as well.
        const int target = listener.done + 1;
        if (start() != eResultSuccess)
            return false;
        // The loop also ends when Pump has nothing more to do. A request that gets no answer then
        // fails in the check below instead of hanging.
        while (listener.done < target && port.Pump() > 0)
        {
        }
        return listener.done >= target && listener.result == eResultSuccess;
    };
    if (!command([&] { return client.GetPartitionListAsync(); }) || !command([&] { return client.SendBeginAsync(0); }))
    {
        std::printf("bench_transfer: loop command failed: %s\n", listener.text.utf8_str().data());
        return 1;
    }
    // Slot 3 is used by this function alone. The upload below reads the same slot back, so it must
    // follow the download, and comparing its bytes with the source covers both directions.
    CFile file(SFileSpec(0, 0, 3), "Loop copy", 0, unsigned(kSize), Brusk::FileSystem::CFileType("TSMP"),
               wxDateTime::Now(), 1, 0, 0, PFT::eFileStatusOK);
    CInput input(data);
    double c0 = CpuSeconds(), w0 = WallSeconds();
    if (!command([&] { return client.DownloadAsync(file, input); }))
    {
        std::printf("bench_transfer: loop download failed: %s\n", listener.text.utf8_str().data());
        return 1;
    }
    Print("download, USB layers left out", WallSeconds() - w0, CpuSeconds() - c0);
    // The vector is zeroed as it is created, so its pages have been touched before the clock
    // starts.
    Bytes received(kSize);
    COutput output(received);
    CFile target;
    c0 = CpuSeconds();
    w0 = WallSeconds();
    if (!command([&] { return client.UploadAsync(SFileSpec(0, 0, 3), &target, &output); }))
        return 1;
    Print("upload, USB layers left out", WallSeconds() - w0, CpuSeconds() - c0);
    if (received != data)
        std::printf("bench_transfer: the uploaded bytes differ\n");
    return 0;
}

// Builds the simulated instrument and the USB stack on top of it, then times downloads and uploads
// through all layers. Afterwards it takes the stack down and repeats the transfers through
// LoopOnly on the same file system. The objects are made from the bottom layer up, each waiting
// for the one beneath to be ready: device, factory, opened port, client, connection.
int Main()
{
    Bytes data(kSize);
    // A fixed start value gives the same bytes on every run. The arithmetic wraps at 32 bits; the
    // first word is 3554416254.
    uint32_t x = 12345;
    for (size_t i = 0; i < kSize; i += 4)
    {
        x = x * 1103515245u + 12345u;
        std::memcpy(&data[i], &x, 4);
    }

    // The reference: one plain copy of the same bytes.
    Bytes copy(kSize);
    // The destination was zeroed when it was created, so the copy is timed on pages already in
    // memory.
    double c0 = CpuSeconds(), w0 = WallSeconds();
    std::memcpy(copy.data(), data.data(), kSize);
    Print("memory copy (reference)", WallSeconds() - w0, CpuSeconds() - c0);

    auto backend = std::make_shared<SimInstrument::CSimBackend>();
    // Set before the factory below is created, so that the simulated backend is in place when the
    // manager comes to need one. The lambda holds its own reference to the backend.
    Brusk::USB::CUSBMan::S_SetBackendFactory([backend] { return backend; });
    SimInstrument::SIdentity identity;
    // Must equal the instrument id in the port's filter below.
    identity.productId = 3;
    identity.product = "Vorta 4";
    identity.maxBulkBufferSize = 0xC000;
    auto device = std::make_shared<SimInstrument::CSimDevice>(identity);
    SimInstrument::CSimFileTransfer fs(PFT::eVersionMax);
    // Room for the file, the warm-up and every timed download of every try:
    // a deleted file's blocks stay taken, as on the instrument.
    fs.AddPartition("Samp Lib", 4096, 0xC0000);
    fs.AddBank(0, "User", 16);
    // Slot 1 is the source of the timed uploads, so these do not depend on a download. Slot 2
    // takes the timed downloads, slot 3 belongs to LoopOnly and slot 4 to the warm-up.
    fs.PutFile(0, 0, 1, "Big", data);
    SimInstrument::AttachFileSystem(fs, device);
    backend->Plug(device);

    // No application main loop is running, so one is created here and made the active one for the
    // rest of the function. Run dispatches it.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator active(loop.get());
    // Declared before the factory and the port, which hold a pointer to it, so it is still there
    // when they are destroyed on an early return.
    COwner owner;
    auto factory = std::make_unique<Brusk::USB::CFactory>(&owner, -1);
    factory->GetManager()->UpdateDeviceDriverList();
    // The condition never holds, so this simply handles events for 50 ms before the port is
    // created. The false result is expected and ignored.
    Run(*loop, [] { return false; }, 0.05);
    const Brusk::USB::CDeviceSpec filter(Pellix::EInstrumentId(3), Pellix::USB::eInterfaceType_Main);
    auto port = std::make_unique<Brusk::Port::CPortUSB>(factory.get(), filter, &owner, Brusk::USB::ePendingMode_Wait);
    // The client comes once the port has opened, as the connection creates it.
    if (!Run(*loop, [&] { return owner.opened; }, 10))
    {
        std::printf("bench_transfer: the port did not open\n");
        return 1;
    }
    CListener listener;
    auto client = std::make_unique<CFileTransfer>(port.get(), &listener);
    client->SetProtocolVersion(PFT::eVersionMax);
    if (!Run(*loop, [&] { return listener.connected; }, 10))
    {
        std::printf("bench_transfer: the simulated instrument did not connect\n");
        return 1;
    }
    // Starts a request and runs the event loop until one more completion has been counted, for at
    // most the 120 seconds of Run. The result is looked at only after that completion, because
    // until then it belongs to the command before.
    auto command = [&](const std::function<EResult()>& start) {
        const int target = listener.done + 1;
        if (start() != eResultSuccess || !Run(*loop, [&] { return listener.done >= target; }) ||
            listener.result != eResultSuccess)
        {
            std::printf("bench_transfer: command failed: %s\n", listener.text.utf8_str().data());
            return false;
        }
        return true;
    };
    if (!command([&] { return client->GetPartitionListAsync(); }) || !command([&] { return client->SendBeginAsync(0); }))
        return 1;
    std::printf("chunk size %u bytes\n", client->GetMaxChunkSize());

    // First writes to fresh memory cost far more than the copies of the
    // stack itself on some machines (each page is faulted in and cleared).
    // The upload's destination is allocated and cleared before its timing;
    // likewise the instrument stores the timed download in the storage of
    // an untimed one it has deleted again.
    CFile warm(SFileSpec(0, 0, 4), "Warm-up", 0, unsigned(kSize), Brusk::FileSystem::CFileType("TSMP"),
               wxDateTime::Now(), 1, 0, 0, PFT::eFileStatusOK);
    CInput warmInput(data);
    if (!command([&] { return client->DownloadAsync(warm, warmInput); }) ||
        !command([&] { return client->DeleteAsync(SFileSpec(0, 0, 4)); }))
        return 1;

    // Each way runs a few times and the fastest counts: one transfer of a
    // shared machine can lose a scheduling period or two to other work, and
    // the figure is the stack's, not the machine's. Every download lands in
    // the storage of the one deleted before it.
    constexpr int kTransfers = 3;
    CFile file(SFileSpec(0, 0, 2), "Big copy", 0, unsigned(kSize), Brusk::FileSystem::CFileType("TSMP"),
               wxDateTime::Now(), 1, 0, 0, PFT::eFileStatusOK);
    // Both live outside the measuring lambda because it can run more than once. A new try must
    // know that slot 2 is still filled from the last one, and a mismatch found in one try must not
    // be forgotten in the next.
    bool same = true, downloaded = false;
    const bool fast = BenchSupport::MeasureUntilMet("bench_transfer", [&](BenchSupport::CGoals& goals) {
        // Larger than any real run, so the first transfer always replaces it. The CPU time kept is
        // that of the fastest transfer, not the lowest one seen.
        double downS = 1e9, downCpu = 0;
        for (int i = 0; i < kTransfers; ++i)
        {
            // Empties the slot before the clock starts, so the deletion is not timed. Only the
            // very first download finds nothing to delete.
            if (downloaded && !command([&] { return client->DeleteAsync(SFileSpec(0, 0, 2)); }))
            {
                goals.Fail();
                return;
            }
            CInput input(data);
            c0 = CpuSeconds();
            w0 = WallSeconds();
            if (!command([&] { return client->DownloadAsync(file, input); }))
            {
                goals.Fail();
                return;
            }
            downloaded = true;
            // Both clocks are read before the comparison below, which goes through all 256 MiB and
            // must not count as transfer time.
            const double wall = WallSeconds() - w0, cpu = CpuSeconds() - c0;
            if (wall < downS)
                downS = wall, downCpu = cpu;
            // Looks straight into the instrument's storage, so a download is checked without
            // relying on an upload. A file that is not found counts as a difference.
            const SimInstrument::SSimFile* stored = fs.FindFile(0, 0, 2);
            if (same && (!stored || stored->data != data))
            {
                std::printf("bench_transfer: the stored file differs\n");
                same = false;
            }
        }
        const double down = Print("download through the whole stack", downS, downCpu);

        Bytes received(kSize);
        double upS = 1e9, upCpu = 0;
        for (int i = 0; i < kTransfers; ++i)
        {
            // Clears the bytes of the previous upload. Without this, an upload that delivered too
            // little could still compare equal.
            std::fill(received.begin(), received.end(), 0);
            COutput output(received);
            CFile target;
            c0 = CpuSeconds();
            w0 = WallSeconds();
            if (!command([&] { return client->UploadAsync(SFileSpec(0, 0, 1), &target, &output); }))
            {
                goals.Fail();
                return;
            }
            const double wall = WallSeconds() - w0, cpu = CpuSeconds() - c0;
            if (wall < upS)
                upS = wall, upCpu = cpu;
            if (same && received != data)
            {
                std::printf("bench_transfer: the uploaded bytes differ\n");
                same = false;
            }
        }
        const double up = Print("upload through the whole stack", upS, upCpu);
        // 400 MB/s means that the 268.4 MB must pass in about 0.67 seconds. Each direction is
        // judged by its fastest transfer.
        std::printf("goal: at least 400 MB/s each way%s\n", down >= 400 && up >= 400 ? "" : "  MISSED");
        goals.Judge("download", down >= 400);
        goals.Judge("upload", up >= 400);
    });
    // The loop run below stores its download in this file's storage.
    if (!command([&] { return client->DeleteAsync(SFileSpec(0, 0, 2)); }))
        return 1;

    // Taken down in reverse order of creation: the client uses the port, and the port uses the
    // factory. Clearing the backend factory afterwards also releases the backend reference held by
    // its lambda.
    client.reset();
    port.reset();
    factory.reset();
    Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    const int loopOnly = LoopOnly(data, fs);
    // A failure in LoopOnly decides the exit code first. Otherwise it is 0 only if the checked
    // bytes agreed and the speed goals were met: correct but slow transfers give 1.
    return loopOnly != 0 ? loopOnly : same && fast ? 0 : 1;
}
}  // namespace TransferBench

int main(int argc, char** argv)
{
    // Has to live until Main returns, because Main and Run work with wxTheApp.
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        std::fprintf(stderr, "wxWidgets could not be initialised\n");
        return 1;
    }
    return TransferBench::Main();
}
