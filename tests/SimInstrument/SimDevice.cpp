/*
 * Simulates one instrument's USB side with a worker thread that runs from Open to Close. Submit
 * records one transfer per pipe; the worker pairs waiting reads with queued input, and completions
 * go through a queue ordered by due time to the sink. Written bytes pass through Receive to a
 * scripted responder or else to the port, and answers come back through the bulk-in or interrupt
 * queue. State is guarded by m_lock, which is released around sink and responder calls. Close has
 * to come from a thread other than the worker, since it joins it.
 */
#include "tests/SimInstrument/SimDevice.h"

#include "External/Brusk/USB/Result.h"
#include "External/Brusk/USB/USBHandle.h"

#include <algorithm>
#include <cstring>

namespace SimInstrument
{
using namespace Brusk::USB;
using Pellix::USB::Request::SDeviceRequest;

CSimDevice::CSimDevice(SIdentity identity) : m_identity(std::move(identity)) {}

// Close joins the worker; destroying a std::thread that is still joinable would terminate the
// program.
CSimDevice::~CSimDevice() { Close(); }

void CSimDevice::QueueBulkIn(Bytes bytes, std::chrono::milliseconds delay)
{
    {
        std::lock_guard l(m_lock);
        // The delay counts from queueing, not from the read that later takes the frame.
        m_bulkIn.push_back({std::move(bytes), std::chrono::steady_clock::now() + delay});
    }
    Changed();
}

void CSimDevice::QueueInterrupt(Bytes bytes)
{
    {
        std::lock_guard l(m_lock);
        m_interruptIn.push_back(std::move(bytes));
    }
    Changed();
}

void CSimDevice::RegisterResponder(unsigned protocolId, Responder responder)
{
    std::lock_guard l(m_lock);
    m_responders[protocolId] = std::move(responder);
}

void CSimDevice::SetBusyOpens(int count)
{
    std::lock_guard l(m_lock);
    m_busyOpens = count;
}

void CSimDevice::SetNoAccess(bool denied)
{
    std::lock_guard l(m_lock);
    m_noAccess = denied;
}

void CSimDevice::StallVendorRequest(uint8_t code)
{
    std::lock_guard l(m_lock);
    m_stalled[code] = true;
}

void CSimDevice::OverrunVendorRequest(uint8_t code, Bytes answer)
{
    std::lock_guard l(m_lock);
    m_overrun[code] = std::move(answer);
}

void CSimDevice::SetStringDescriptor(uint8_t index, Bytes raw)
{
    std::lock_guard l(m_lock);
    m_rawStrings[index] = std::move(raw);
}

void CSimDevice::SetCompletionDelay(EPipe pipe, std::chrono::milliseconds delay)
{
    std::lock_guard l(m_lock);
    m_delay[pipe] = delay;
}

void CSimDevice::DropCompletions(EPipe pipe, bool drop)
{
    std::lock_guard l(m_lock);
    m_drop[pipe] = drop;
}

// The status applies to the next count transfers that Submit accepts on the pipe, and a new call
// replaces what is left of an earlier one.
void CSimDevice::FailTransfers(EPipe pipe, int status, int count)
{
    std::lock_guard l(m_lock);
    m_failStatus[pipe] = status;
    m_failCount[pipe] = count;
}

void CSimDevice::FailSubmits(EPipe pipe, int status, int count)
{
    std::lock_guard l(m_lock);
    m_failSubmitStatus[pipe] = status;
    m_failSubmitCount[pipe] = count;
}

std::vector<SWrite> CSimDevice::GetWrites() const
{
    std::lock_guard l(m_lock);
    return m_writes;
}

std::vector<Bytes> CSimDevice::GetFrames() const
{
    std::lock_guard l(m_lock);
    std::vector<Bytes> frames;
    for (const auto& w : m_writes)
        if (!w.bytes.empty())
            frames.push_back(w.bytes);
    return frames;
}

std::vector<SDeviceRequest> CSimDevice::GetControlLog() const
{
    std::lock_guard l(m_lock);
    return m_controlLog;
}

void CSimDevice::ClearLogs()
{
    std::lock_guard l(m_lock);
    m_writes.clear();
    // Resetting the total reopens a log that had reached its limit.
    m_writeLogBytes = 0;
    m_controlLog.clear();
}

int CSimDevice::GetOpenAttempts() const
{
    std::lock_guard l(m_lock);
    return m_openAttempts;
}

bool CSimDevice::IsOpen() const
{
    std::lock_guard l(m_lock);
    return m_open;
}

bool CSimDevice::IsAttached() const
{
    std::lock_guard l(m_lock);
    return m_attached;
}

bool CSimDevice::IsReadPending(EPipe pipe) const
{
    std::lock_guard l(m_lock);
    return m_pending[pipe].inFlight;
}

unsigned CSimDevice::GetSubmitCount(EPipe pipe) const
{
    std::lock_guard l(m_lock);
    return m_submitCount[pipe];
}

bool CSimDevice::IsIdle() const
{
    std::lock_guard l(m_lock);
    // Frames still held back by a delay count as waiting. A read with no input does not, nor does
    // a transfer whose completion is dropped.
    return m_delivering == 0 && m_completions.empty() && m_bulkIn.empty() && m_interruptIn.empty();
}

// The predicate is tested before the clock, so a zero timeout still gives it one chance if nothing
// is being delivered. Called from a responder or a sink callback this can only time out, because
// m_delivering stays above zero until that call returns.
bool CSimDevice::WaitUntil(const std::function<bool(const CSimDevice&)>& pred, std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::unique_lock l(m_lock);
    ++m_waiters;
    bool held = false;
    while (!(held = m_delivering == 0 && pred(*this)) && std::chrono::steady_clock::now() < end)
        m_changed.wait_for(l, std::chrono::milliseconds(2));
    --m_waiters;
    return held;
}

void CSimDevice::GetInfo(SDeviceInfo* info, uint32_t locationId) const
{
    std::lock_guard l(m_lock);
    *info = SDeviceInfo();
    info->vendorId = m_identity.vendorId ? m_identity.vendorId : GetMakerVendorID();
    info->productId = m_identity.productId;
    // The indices must match those StringDescriptor answers: 1 manufacturer, 2 product, 3 serial.
    // Index 0 tells the host that there is no such string.
    info->manufacturerIndex = m_identity.manufacturer.empty() ? 0 : 1;
    info->productIndex = m_identity.product.empty() ? 0 : 2;
    info->serialIndex = m_identity.serial.empty() ? 0 : 3;
    info->numConfigurations = 1;
    info->locationId = locationId;
    info->hasInterface = true;
    info->endpoints = {{kBulkIn, 2}, {kBulkOut, 2}, {kInterruptIn, 3}};
}

Bytes CSimDevice::StringDescriptor(uint8_t index) const
{
    // A raw replacement wins over everything, the language list included. An empty one makes
    // ControlIn answer as a stalled pipe.
    if (auto it = m_rawStrings.find(index); it != m_rawStrings.end())
        return it->second;
    if (index == 0)
        return {4, 3, 0x09, 0x04};  // supported languages: English (United States)
    const std::string* text = index == 1   ? &m_identity.manufacturer
                              : index == 2 ? &m_identity.product
                              : index == 3 ? &m_identity.serial
                                           : nullptr;
    if (!text || text->empty())
        return {};
    // The length has to fit in the descriptor's first byte: 126 characters give 2 + 2 * 126 = 254,
    // and one more would give 256, which wraps to 0.
    const size_t chars = std::min<size_t>(text->size(), 126);
    Bytes d{uint8_t(2 + 2 * chars), 3};
    for (size_t i = 0; i < chars; ++i)
    {
        // Each byte becomes one UTF-16 unit, low byte first, so "AB" is sent as 6, 3, 'A', 0, 'B',
        // 0. Text outside Latin-1 is not converted.
        d.push_back(uint8_t((*text)[i]));
        d.push_back(0);
    }
    return d;
}

int CSimDevice::ControlIn(const SDeviceRequest& request, void* data, unsigned* transferred)
{
    std::lock_guard l(m_lock);
    *transferred = 0;
    // Logged before any check, so requests that fail are in the log as well.
    m_controlLog.push_back(request);
    if (!m_attached)
        return eSystem_NoDevice;
    if (m_noAccess)
        return eSystem_Access;
    // Copies no more than the caller asked for. A normal 4-byte answer to a 2-byte request is cut
    // to 2 bytes and succeeds, as a short read of a longer value does; the same answer set as an
    // overrun also delivers 2 bytes but reports eSystem_Overflow.
    auto answer = [&](const Bytes& bytes, bool overrun) {
        const size_t n = std::min<size_t>(bytes.size(), request.length);
        if (n)
            std::memcpy(data, bytes.data(), n);
        *transferred = unsigned(n);
        return overrun && bytes.size() > request.length ? int(eSystem_Overflow) : int(eSystem_Ok);
    };
    // The standard request for a string descriptor: type 3 is in the high byte of value and the
    // index in the low byte, so 0x0302 asks for string 2.
    if (request.requestType == 0x80 && request.request == 6 && (request.value >> 8) == 3)
    {
        const Bytes d = StringDescriptor(uint8_t(request.value & 0xFF));
        return d.empty() ? int(eSystem_Pipe) : answer(d, false);
    }
    // Vendor requests that read from the device (0xC0) or from an interface (0xC1); other request
    // types stall.
    const bool device = request.requestType == 0xC0;
    const bool interface = request.requestType == 0xC1;
    if (!device && !interface)
        return eSystem_Pipe;
    // Faults are keyed by the code alone, so they hit device and interface requests alike, and a
    // stall wins over an overrun for the same code.
    if (m_stalled.count(request.request))
        return eSystem_Pipe;
    if (auto it = m_overrun.find(request.request); it != m_overrun.end())
        return answer(it->second, true);
    // Values go out low byte first: 0xC000 with width 4 becomes 00 C0 00 00.
    auto le = [](uint32_t v, int width) {
        Bytes b;
        for (int i = 0; i < width; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return b;
    };
    using namespace Pellix::USB::Request::Vendor;
    if (interface)
        return request.request == eCode_InterfaceType ? answer(le(m_identity.interfaceType, 2), false)
                                                      : int(eSystem_Pipe);
    switch (request.request)
    {
    case eCode_MaxBulkBufferSize: return answer(le(m_identity.maxBulkBufferSize, 4), false);
    case eCode_SoftwareBuild: return answer(le(m_identity.build, 2), false);
    case eCode_Model: return answer(le(m_identity.model, 2), false);
    case eCode_SoftwareVersion: return answer(le(m_identity.version, 2), false);
    default: return eSystem_Pipe;
    }
}

int CSimDevice::Open(IUSBTransferSink* sink, int reference)
{
    std::lock_guard l(m_lock);
    ++m_openAttempts;
    if (!m_attached)
        return eSystem_NoDevice;
    if (m_noAccess)
        return eSystem_Access;
    // Counted down only once the device is attached and accessible, so opens refused for those
    // reasons do not use up the busy answers.
    if (m_busyOpens > 0)
    {
        --m_busyOpens;
        return eSystem_Busy;
    }
    if (m_open)
        return eSystem_Busy;
    m_open = true;
    m_stop = false;
    m_sink = sink;
    m_reference = reference;
    // Transfers start afresh, but m_bulkIn and m_interruptIn are kept: input queued before the
    // open is delivered to the first reads.
    for (auto& p : m_pending)
        p = SPending();
    m_completions.clear();
    // The new thread waits at m_lock until Open returns. The previous worker has been joined by
    // Close, as assigning to a joinable std::thread would terminate the program.
    m_worker = std::thread([this] { Worker(); });
    return eSystem_Ok;
}

void CSimDevice::Close()
{
    std::unique_lock l(m_lock);
    if (!m_open)
        return;
    // A pulled cable has already ended every transfer with "no device".
    for (int p = 0; p < 4 && m_attached; ++p)
        if (m_pending[p].inFlight)
        {
            // Any completion already queued is replaced, so the transfer ends once, as aborted. A
            // write removed this way takes its bytes along and never reaches Receive.
            std::erase_if(m_completions, [p](const SCompletion& c) { return c.pipe == p; });
            Schedule(EPipe(p), eSystem_Aborted, 0, std::chrono::milliseconds(0));
        }
    // The worker delivers what is left, then ends.
    m_stop = true;
    // The worker needs m_lock to deliver what remains, and the sink may call back into the device,
    // so joining with the lock held would deadlock.
    l.unlock();
    Changed();
    m_worker.join();
    l.lock();
    m_open = false;
    m_sink = nullptr;
    m_completions.clear();
    for (auto& p : m_pending)
        p = SPending();
    NotifyWaiters();
}

void CSimDevice::Changed()
{
    // The worker looks at everything again before it sleeps, so what it
    // changes itself needs no wake-up.
    if (std::this_thread::get_id() != m_workerId.load())
    {
        {
            // The flag outlasts the notification: if the worker has released m_lock but is not yet
            // asleep, it finds m_kicked set and does not wait.
            std::lock_guard w(m_wakeLock);
            m_kicked = true;
        }
        m_wake.notify_one();
    }
    NotifyWaiters();
}

void CSimDevice::NotifyWaiters() const
{
    if (m_waiters.load() != 0)
        m_changed.notify_all();
}

// The caller holds m_lock. Marking the pipe as scheduled stops MatchReads from giving a second
// frame to the same read.
void CSimDevice::Schedule(EPipe pipe, int status, unsigned long bytes, std::chrono::milliseconds delay, Bytes written,
                          bool receive)
{
    m_completions.push_back({std::chrono::steady_clock::now() + delay, pipe, status, bytes, std::move(written), receive});
    m_pending[pipe].scheduled = true;
}

int CSimDevice::Submit(EPipe pipe, void* buffer, unsigned long size)
{
    std::unique_lock l(m_lock);
    if (!m_open || m_stop || !m_attached)
        return eSystem_NoDevice;
    // A refused submit leaves the pending transfer alone and is not counted in m_submitCount.
    if (m_failSubmitCount[pipe] > 0)
    {
        --m_failSubmitCount[pipe];
        return m_failSubmitStatus[pipe];
    }
    SPending& p = m_pending[pipe];
    if (p.inFlight)
        return eSystem_Busy;
    p = SPending{true, buffer, size, false};
    ++m_submitCount[pipe];
    // Checked before dropping, so a failure still completes on a pipe that drops. A failed write
    // carries no bytes, so the instrument does not receive it.
    if (m_failCount[pipe] > 0)
    {
        --m_failCount[pipe];
        Schedule(pipe, m_failStatus[pipe], 0, m_delay[pipe]);
        l.unlock();
        Changed();
        return eSystem_Ok;
    }
    // The transfer stays in flight until Abort, Close or Disconnect ends it; a dropped write does
    // not reach the instrument either.
    if (m_drop[pipe])
        return eSystem_Ok;
    if (pipe == ePipe_BulkOut || pipe == ePipe_ZeroLength)
    {
        const auto* b = static_cast<const uint8_t*>(buffer);
        // The bytes are copied now but received when the completion falls due. A null buffer gives
        // an empty write, the zero-length packet. Reads schedule nothing here and wait for
        // MatchReads.
        Schedule(pipe, eSystem_Ok, size, m_delay[pipe], Bytes(b, b + (b ? size : 0)), true);
    }
    // Woken after the lock is free, so that the worker does not wake only to wait for it.
    l.unlock();
    Changed();
    return eSystem_Ok;
}

// Runs on the worker with m_lock held and gives each read pipe at most one frame per pass.
void CSimDevice::MatchReads()
{
    const auto now = std::chrono::steady_clock::now();
    auto match = [this](EPipe pipe, Bytes bytes) {
        SPending& p = m_pending[pipe];
        // A frame longer than the read is cut and its rest lost: 100 bytes into a 64-byte buffer
        // copy 64 and end with eSystem_Overflow.
        const size_t n = std::min<size_t>(bytes.size(), p.size);
        if (n)
            std::memcpy(p.buffer, bytes.data(), n);
        Schedule(pipe, bytes.size() > p.size ? int(eSystem_Overflow) : int(eSystem_Ok), n, m_delay[pipe]);
    };
    auto waiting = [this](EPipe pipe) {
        const SPending& p = m_pending[pipe];
        return p.inFlight && !p.scheduled && !m_drop[pipe];
    };
    // Just the front frame is examined, which keeps the order: a delayed frame holds back those
    // behind it.
    if (waiting(ePipe_BulkIn) && !m_bulkIn.empty() && m_bulkIn.front().due <= now)
    {
        Bytes bytes = std::move(m_bulkIn.front().bytes);
        m_bulkIn.pop_front();
        match(ePipe_BulkIn, std::move(bytes));
    }
    if (waiting(ePipe_Interrupt) && !m_interruptIn.empty())
    {
        Bytes bytes = std::move(m_interruptIn.front());
        m_interruptIn.pop_front();
        match(ePipe_Interrupt, std::move(bytes));
    }
}

void CSimDevice::Worker()
{
    using Clock = std::chrono::steady_clock;
    m_workerId = std::this_thread::get_id();
    std::unique_lock l(m_lock);
    for (;;)
    {
        // Stopping waits until the completion queue is empty, so each transfer ended by Close or
        // Disconnect is still reported to the sink.
        if (m_stop && m_completions.empty())
        {
            // The system may give this id to a later thread, which Changed would then mistake for
            // the worker.
            m_workerId = std::thread::id();
            return;
        }
        if (!m_stop)
            MatchReads();
        const Clock::time_point now = Clock::now();
        // A held-back frame wakes the worker when it is due.
        Clock::time_point wake = Clock::time_point::max();
        if (!m_stop && !m_bulkIn.empty() && m_bulkIn.front().due > now)
            wake = m_bulkIn.front().due;
        // The earliest due time goes first, whatever the pipe; for equal times min_element picks
        // the one queued first.
        auto next = std::min_element(m_completions.begin(), m_completions.end(),
                                     [](const SCompletion& a, const SCompletion& b) { return a.due < b.due; });
        if (next == m_completions.end() || next->due > now)
        {
            if (next != m_completions.end())
                wake = std::min(wake, next->due);
            // Released before sleeping so that other threads can use the device; a change made in
            // between is remembered in m_kicked.
            l.unlock();
            {
                std::unique_lock w(m_wakeLock);
                if (wake == Clock::time_point::max())
                    m_wake.wait(w, [this] { return m_kicked; });
                else
                    m_wake.wait_until(w, wake, [this] { return m_kicked; });
                m_kicked = false;
            }
            l.lock();
            continue;
        }
        SCompletion c = std::move(*next);
        m_completions.erase(next);
        // Cleared before the sink is called, so that the sink can submit the next transfer on this
        // pipe from its callback.
        m_pending[c.pipe] = SPending();
        IUSBTransferSink* sink = m_sink;
        const int reference = m_reference;
        // Keeps IsIdle and WaitUntil from reporting a settled state while the callbacks below run
        // without the lock.
        ++m_delivering;
        l.unlock();
        // The instrument gets the bytes before the program hears that the write ended. An answer
        // queued here completes a pending read only later, because this same thread delivers it.
        if (c.receive)
            Receive(c.written, false);
        if (sink)
            sink->Backend_TransferCompleted(reference, c.pipe, c.status, c.bytes);
        l.lock();
        --m_delivering;
        NotifyWaiters();
    }
}

void CSimDevice::Receive(const Bytes& bytes, bool sync)
{
    std::lock_guard receiving(m_receiveLock);
    // Copied so that it can be called without m_lock, and so that registering a replacement during
    // the call does not destroy the function being run.
    Responder responder;
    {
        std::lock_guard l(m_lock);
        // Once a write does not fit, the log ends there: it never skips one
        // write and keeps a later one.
        if (m_writeLogBytes + bytes.size() <= kWriteLogLimit)
            m_writes.push_back({bytes, sync});
        // Added even when the write was not kept, which is what closes the log: after 3 MiB kept
        // and 2 MiB refused the total is 5 MiB, and even an empty write no longer fits.
        m_writeLogBytes += bytes.size();
        // The protocol id is in bytes 4 to 7, high byte first: 00 00 01 02 is 0x102. Shorter
        // frames skip the scripted responders.
        if (bytes.size() >= 8)
        {
            const unsigned protocol = (unsigned(bytes[4]) << 24) | (unsigned(bytes[5]) << 16) |
                                      (unsigned(bytes[6]) << 8) | bytes[7];
            if (auto it = m_responders.find(protocol); it != m_responders.end())
                responder = it->second;
        }
        NotifyWaiters();
    }
    if (responder)
    {
        responder(*this, bytes);
        return;
    }
    // A zero-length packet is logged but not passed to the port, so the last receive result stays
    // as it was.
    if (bytes.empty())
        return;
    // The stream's length is given in bits: 12 bytes make 96.
    const int result = m_port.OnReceive(Pellix::CBitStreamI(bytes.data(), unsigned(bytes.size() * 8)));
    std::lock_guard l(m_lock);
    m_lastReceiveResult = result;
}

int CSimDevice::GetLastReceiveResult() const
{
    std::lock_guard l(m_lock);
    return m_lastReceiveResult;
}

// Runs entirely on the caller's thread, past the pending slots, so delays, drops and failures set
// for a pipe do not affect it.
int CSimDevice::TransferSync(uint8_t endpoint, void* buffer, unsigned long size, unsigned long* transferred)
{
    *transferred = 0;
    std::unique_lock l(m_lock);
    if (!m_open || !m_attached)
        return eSystem_NoDevice;
    if (endpoint == kBulkOut)
    {
        const auto* b = static_cast<const uint8_t*>(buffer);
        Bytes bytes(b, b + (b ? size : 0));
        ++m_delivering;
        // Receive takes m_receiveLock before m_lock; holding m_lock here would reverse that order
        // and could deadlock with the worker.
        l.unlock();
        Receive(bytes, true);
        l.lock();
        --m_delivering;
        NotifyWaiters();
        *transferred = size;
        return eSystem_Ok;
    }
    // There is no real waiting: without a frame that is already due, the read times out at once.
    if (endpoint != kBulkIn || m_bulkIn.empty() || m_bulkIn.front().due > std::chrono::steady_clock::now())
        return eSystem_Timeout;
    Bytes bytes = std::move(m_bulkIn.front().bytes);
    m_bulkIn.pop_front();
    const size_t n = std::min<size_t>(bytes.size(), size);
    if (n)
        std::memcpy(buffer, bytes.data(), n);
    *transferred = n;
    return bytes.size() > size ? int(eSystem_Overflow) : int(eSystem_Ok);
}

void CSimDevice::Abort(EPipe pipe)
{
    {
        std::lock_guard l(m_lock);
        // Nothing is in flight if the worker has already taken the completion, so the transfer is
        // not reported a second time.
        if (!m_pending[pipe].inFlight)
            return;
        // A result that was scheduled but not delivered gives way to the abort, so the transfer
        // still ends just once.
        std::erase_if(m_completions, [pipe](const SCompletion& c) { return c.pipe == pipe; });
        Schedule(pipe, eSystem_Aborted, 0, std::chrono::milliseconds(0));
    }
    Changed();
}

void CSimDevice::Disconnect()
{
    {
        std::lock_guard l(m_lock);
        // Later submits are refused, but the worker keeps running and m_open stays set: Close is
        // still needed to end the thread after the last completions.
        m_attached = false;
        for (int p = 0; p < 4; ++p)
            if (m_pending[p].inFlight)
            {
                std::erase_if(m_completions, [p](const SCompletion& c) { return c.pipe == p; });
                Schedule(EPipe(p), eSystem_NoDevice, 0, std::chrono::milliseconds(0));
            }
    }
    Changed();
}
}  // namespace SimInstrument
