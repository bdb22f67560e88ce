// One simulated instrument on the USB bus: its identity, its endpoints and
// what it does with the bytes the program writes.
//
// Responders, one per protocol id, answer the frames the program writes.
// Two forms, looked up in this order for each frame:
// - Protocol responders (the normal form): a Pellix::Port::CProtocolBase
//   built on GetPort() and registered there for its protocol id, exactly as a
//   client registers on the program's port. The instrument's port checks each
//   frame (length, CRC, protocol id) and calls the protocol's OnReceive; the
//   protocol answers by writing a message class and calling its own Send,
//   which queues the frame on the bulk-in pipe.
// - Scripted replies: RegisterResponder (protocolId, fn) gets the raw bytes of
//   every frame whose protocol id field matches and answers with QueueBulkIn
//   (one call = one bulk transfer = one frame) or QueueInterrupt.
// A later registration for the same id replaces an earlier one. Responders
// run on the device's I/O thread (asynchronous writes) or on the writer's
// thread (synchronous writes), one frame at a time, never under the device's
// lock, so they may call any public member.
#pragma once

#include "External/Brusk/USB/Request.h"
#include "External/Brusk/USB/USBBackend.h"
#include "tests/SimInstrument/SimPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SimInstrument
{
using Bytes = std::vector<uint8_t>;

struct SIdentity
{
    uint16_t vendorId = 0;  // 0: the maker's vendor id of this build
    uint16_t productId = 0;
    uint16_t model = 0;
    uint16_t version = 0;   // OS version in hundredths
    uint16_t build = 0;
    uint32_t maxBulkBufferSize = 0xC000;
    uint16_t interfaceType = 0;
    std::string product;       // empty: no string descriptor (index 0)
    std::string manufacturer;
    std::string serial;
};

// One bulk-out transfer as the instrument saw it; a zero-length packet is a
// write with no bytes.
struct SWrite
{
    Bytes bytes;
    bool sync = false;
};

class CSimDevice
{
    friend class CSimPort;

public:
    using Responder = std::function<void(CSimDevice& device, const Bytes& frame)>;

    static constexpr uint8_t kBulkIn = 0x81;
    static constexpr uint8_t kBulkOut = 0x02;
    static constexpr uint8_t kInterruptIn = 0x83;

    explicit CSimDevice(SIdentity identity);
    ~CSimDevice();
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    const SIdentity& GetIdentity() const { return m_identity; }

    // Traffic from the instrument. A delayed frame is held back, and the
    // frames queued after it behind it, until its delay has passed.
    void QueueBulkIn(Bytes bytes, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void QueueInterrupt(Bytes bytes);
    void RegisterResponder(unsigned protocolId, Responder responder);
    // The instrument's message port, where protocol responders register.
    CSimPort& GetPort() { return m_port; }
    // Result of the port's check of the last frame that had no scripted responder (0 accepted).
    int GetLastReceiveResult() const;

    // Faults.
    void SetBusyOpens(int count);                       // the next count opens answer busy
    void SetNoAccess(bool denied);                      // the device node cannot be opened (no permission)
    void StallVendorRequest(uint8_t code);              // the request fails as a stalled pipe
    void OverrunVendorRequest(uint8_t code, Bytes answer);  // answers more than asked
    void SetStringDescriptor(uint8_t index, Bytes raw); // replaces a string descriptor byte for byte
    void SetCompletionDelay(Brusk::USB::EPipe pipe, std::chrono::milliseconds delay);
    void DropCompletions(Brusk::USB::EPipe pipe, bool drop);  // transfers never end until aborted
    void FailTransfers(Brusk::USB::EPipe pipe, int status, int count = 1);  // they end with status
    void FailSubmits(Brusk::USB::EPipe pipe, int status, int count = 1);    // they do not start

    // Log. Writes are kept in full until they add up to kWriteLogLimit bytes
    // since the last ClearLogs; later ones still reach the responders but are
    // not kept, so that long transfers do not hold a copy of all their data.
    static constexpr size_t kWriteLogLimit = 4u << 20;
    std::vector<SWrite> GetWrites() const;
    // The non-empty writes, in order.
    std::vector<Bytes> GetFrames() const;
    std::vector<Pellix::USB::Request::SDeviceRequest> GetControlLog() const;
    void ClearLogs();
    int GetOpenAttempts() const;
    bool IsOpen() const;
    bool IsReadPending(Brusk::USB::EPipe pipe) const;
    // Transfers submitted on the pipe since the device was made.
    unsigned GetSubmitCount(Brusk::USB::EPipe pipe) const;
    // Nothing is waiting to be received or delivered: every queued input has
    // reached the program.
    bool IsIdle() const;
    // Waits until pred holds. pred runs under the device's lock and only while
    // no completion or responder is running, so it may read what responders
    // wrote and call any const member.
    bool WaitUntil(const std::function<bool(const CSimDevice&)>& pred,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

    // Backend side (CSimBackend).
    void GetInfo(Brusk::USB::SDeviceInfo* info, uint32_t locationId) const;
    int ControlIn(const Pellix::USB::Request::SDeviceRequest& request, void* data, unsigned* transferred);
    int Open(Brusk::USB::IUSBTransferSink* sink, int reference);
    void Close();
    int Submit(Brusk::USB::EPipe pipe, void* buffer, unsigned long size);
    int TransferSync(uint8_t endpoint, void* buffer, unsigned long size, unsigned long* transferred);
    void Abort(Brusk::USB::EPipe pipe);
    // The cable is pulled: transfers in flight end with "no device".
    void Disconnect();
    bool IsAttached() const;

private:
    struct SPending
    {
        bool inFlight = false;
        void* buffer = nullptr;
        unsigned long size = 0;
        bool scheduled = false;  // a completion is queued
    };
    struct SCompletion
    {
        std::chrono::steady_clock::time_point due;
        Brusk::USB::EPipe pipe;
        int status;
        unsigned long bytes;
        Bytes written;  // a write the instrument receives when the completion is delivered
        bool receive = false;
    };
    struct SQueued
    {
        Bytes bytes;
        std::chrono::steady_clock::time_point due;
    };

    Bytes StringDescriptor(uint8_t index) const;
    void Schedule(Brusk::USB::EPipe pipe, int status, unsigned long bytes, std::chrono::milliseconds delay,
                  Bytes written = {}, bool receive = false);
    // Wakes the worker and every WaitUntil; called without the lock held.
    void Changed();
    void NotifyWaiters() const;
    void MatchReads();
    void Worker();
    void Receive(const Bytes& bytes, bool sync);

    SIdentity m_identity;
    CSimPort m_port{*this};
    int m_lastReceiveResult = 0;
    // Held while one frame is received: the I/O thread and a synchronous
    // writer take turns, as frames on one pipe do, so the port and the
    // responders never see two frames at once; and a protocol responder
    // (un)registers on the port only between frames, so one that is being
    // destroyed is never called. Recursive, so that a responder may
    // (un)register another from its handler. Taken before m_lock.
    std::recursive_mutex m_receiveLock;
    // Recursive, so that a WaitUntil predicate may call the locking getters.
    mutable std::recursive_mutex m_lock;
    mutable std::condition_variable_any m_changed;
    // The worker sleeps on its own plain lock, so that waking it does not
    // hand the device's lock back and forth.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_kicked = false;
    std::atomic<std::thread::id> m_workerId;
    mutable std::atomic<int> m_waiters{0};
    std::thread m_worker;
    bool m_stop = false;
    bool m_open = false;
    bool m_attached = true;
    int m_busyOpens = 0;
    bool m_noAccess = false;
    int m_openAttempts = 0;
    Brusk::USB::IUSBTransferSink* m_sink = nullptr;
    int m_reference = -1;
    SPending m_pending[4];
    std::deque<SCompletion> m_completions;
    int m_delivering = 0;
    std::deque<SQueued> m_bulkIn;
    std::deque<Bytes> m_interruptIn;
    std::map<unsigned, Responder> m_responders;
    std::map<uint8_t, bool> m_stalled;
    std::map<uint8_t, Bytes> m_overrun;
    std::map<uint8_t, Bytes> m_rawStrings;
    std::chrono::milliseconds m_delay[4] = {};
    bool m_drop[4] = {};
    int m_failStatus[4] = {};
    int m_failCount[4] = {};
    int m_failSubmitStatus[4] = {};
    int m_failSubmitCount[4] = {};
    unsigned m_submitCount[4] = {};
    std::vector<SWrite> m_writes;
    size_t m_writeLogBytes = 0;
    std::vector<Pellix::USB::Request::SDeviceRequest> m_controlLog;
};
}  // namespace SimInstrument
