/*
 * Keeps a fixed table of ports, one per attached device of the maker, and moves data between those
 * devices and their streams. Scans and hot-plug notices fill and empty the entries. OpenPort
 * starts the reads, and each successful completion hands its data to the stream and starts the
 * next read. Writes go one at a time per port and end in FinishWrite, after a zero-length packet
 * where one is needed. Callers and completions meet in the pending and closing flags of the entry,
 * so the order in which these change matters.
 */
#include "External/Brusk/USB/USBMan.h"

#include "instrument-protocol/CRC/CRC.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace Brusk::USB
{
namespace USBManDetail
{
// Guards the factory against replacement while it is in use. It is held during the factory's own
// call, so a factory must not call S_SetBackendFactory.
std::mutex g_factoryLock;
CUSBMan::BackendFactory g_backendFactory;
std::atomic<unsigned> g_scanDelayMs{CUSBMan::s_kScanDelayMs};

// The counter is shared by all ports, so ids from different ports do not collide while it is still
// counting.
std::mutex g_transactionLock;
int g_transactionCounter = 0;

// The previous write is awaited in 1 ms steps, about 5 s in all.
constexpr int kWriteWaitLooks = 4999;
// The cancel request's answer is awaited in 5 ms steps, 500 ms in all.
constexpr int kCancelWaitLooks = 100;
constexpr unsigned kSyncWriteTimeoutMs = 5000;
constexpr unsigned kSyncReadTimeoutMs = 1000;

std::shared_ptr<IUSBBackend> MakeBackend()
{
    std::lock_guard lock(g_factoryLock);
    return g_backendFactory ? g_backendFactory() : CreateLibusbBackend();
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace USBManDetail

CUSBMan* CUSBMan::g_manager = nullptr;

// The three buffers are zeroed here and survive Reset, so an entry reuses them for one device
// after another.
CUSBMan::CUSBPort::CUSBPort()
    : interruptBuffer(new uint8_t[s_kInterruptBufferSize]()),
      bulkReadBuffer(new uint8_t[s_kBulkBufferSize]()),
      bulkWriteBuffer(new uint8_t[s_kBulkBufferSize]())
{
}

void CUSBMan::CUSBPort::Reset()
{
    // The handle goes first: closing it waits for the device's last
    // completions, which must still see this entry as it was.
    handle.reset();
    nativeId = 0;
    streamCallback = nullptr;
    readPending = false;
    writePending = false;
    closing = false;
    writeUserData = nullptr;
    // -1 marks that no write has been made, since real ids start at 0.
    writeTransactionId = -1;
    ioNativeId = 0;
    bulkInPipe = bulkOutPipe = interruptPipe = 0;
}

CUSBMan::CUSBMan(IFactoryCallback& callback, int portCount)
    : CUSBMan(callback, portCount, USBManDetail::MakeBackend())
{
}

// Ports are numbered in a signed char, hence the limit of 127: a request for 200 gives 127
// entries, and a negative one gives an empty table.
CUSBMan::CUSBMan(IFactoryCallback& callback, int portCount, std::shared_ptr<IUSBBackend> backend)
    : m_callback(callback), m_portCount(std::clamp(portCount, 0, 127)), m_backend(std::move(backend))
{
    g_manager = this;
    Init();
}

CUSBMan::~CUSBMan()
{
    Dispose();
    // A manager created later may have taken over the pointer, which must then stay.
    if (g_manager == this)
        g_manager = nullptr;
}

void CUSBMan::S_SetBackendFactory(BackendFactory factory)
{
    std::lock_guard lock(USBManDetail::g_factoryLock);
    USBManDetail::g_backendFactory = std::move(factory);
}

void CUSBMan::S_SetScanDelayForTests(unsigned ms) { USBManDetail::g_scanDelayMs = ms; }

void CUSBMan::Init()
{
    // The table must exist before the backend starts, because its device notices search it.
    m_ports.reset(new CUSBPort[size_t(m_portCount)]);
    // A failed registration only costs hot-plug; the scans still find devices.
    m_backend->Start(this);
}

void CUSBMan::Dispose()
{
    // Scans are stopped first because they walk the table that is freed below. A second call finds
    // no table and returns, so the destructor may follow an explicit Dispose.
    Stop();
    if (!m_ports)
        return;
    m_backend->Stop();
    for (int i = m_portCount - 1; i >= 0; --i)
        m_ports[size_t(i)].Reset();
    m_driverList.Clear();
    m_ports.reset();
}

CUSBMan::CUSBPort& CUSBMan::Port(signed char port)
{
    if (!IsValidPort(port))
        throw XUSBException(eResult_OpenFailed, eSystem_InvalidParam);
    return m_ports[size_t(port)];
}

// Restarts the delay, so a burst of requests ends in one scan. With a delay of 100 ms, requests at
// 0 and 60 ms lead to a scan at 160 ms.
void CUSBMan::RequestDeviceListUpdate()
{
    if (IsRunning())
        Stop();
    StartOnce(int(USBManDetail::g_scanDelayMs.load()));
}

void CUSBMan::Notify() { UpdateDeviceDriverList(); }

// Compares one list of attached devices with the table in two passes. If the table holds 5 and 7
// and the list says 7 and 9, then 9 is added first and 5 removed afterwards, so both need an entry
// for a moment.
void CUSBMan::UpdateDeviceDriverList()
{
    m_scanned = true;
    const std::vector<unsigned> attached = m_backend->ListDevices();
    for (unsigned id : attached)
    {
        bool known = false;
        for (int i = 0; i < m_portCount && !known; ++i)
            known = m_ports[size_t(i)].handle && m_ports[size_t(i)].nativeId == id;
        if (!known)
            LowLevel_NewDevice(id);
    }
    for (int i = 0; i < m_portCount; ++i)
    {
        CUSBPort& p = m_ports[size_t(i)];
        if (p.handle && std::find(attached.begin(), attached.end(), p.nativeId) == attached.end())
            LowLevel_RemoveDevice(p.handle->GetLocationID());
    }
}

void CUSBMan::Backend_DeviceArrived(unsigned nativeId)
{
    // Arrivals before the first scan are dropped, as that scan lists the devices itself. Later
    // ones are checked against the table so that a device found by both ways gets one entry.
    if (!m_scanned)
        return;
    for (int i = 0; i < m_portCount; ++i)
        if (m_ports[size_t(i)].handle && m_ports[size_t(i)].nativeId == nativeId)
            return;
    LowLevel_NewDevice(nativeId);
}

void CUSBMan::Backend_DeviceLeft(uint32_t locationId) { LowLevel_RemoveDevice(locationId); }

void CUSBMan::LowLevel_NewDevice(unsigned nativeId)
{
    int port = -1;
    for (int i = 0; i < m_portCount && port < 0; ++i)
        if (!m_ports[size_t(i)].handle)
            port = i;
    if (port < 0)
        return;  // table full: offered again by the scan after a wake
    CUSBPort& p = m_ports[size_t(port)];
    try
    {
        m_driverList.Add(nativeId);
        p.nativeId = nativeId;
        // The constructor queries the device at once, so the vendor id is ready for the test
        // below.
        p.handle = std::make_unique<CUSBHandle>(*m_backend, static_cast<signed char>(port), nativeId);
        if (p.handle->GetCaps()->GetVendorID() == GetMakerVendorID())
        {
            m_callback.DeviceAddedCallback(static_cast<signed char>(port));
            // Without access to the device node the record stays unread and
            // no filter takes the device: the user must hear why.
            if (p.handle->IsAccessDenied())
                m_callback.ErrorCallback(static_cast<signed char>(port), CResult(eResult_OpenFailed, eSystem_Access));
            return;
        }
        // A device of another vendor gives its entry back. Not being in the table, it is examined
        // again by the next scan.
        m_driverList.Remove(nativeId);
        p.Reset();
    }
    catch (const XUSBException&)
    {
        m_driverList.Remove(nativeId);
        p.Reset();
    }
}

// Removes the first entry at this location and no other. The stream hears of the end while the
// handle still exists, then Reset closes the device.
void CUSBMan::LowLevel_RemoveDevice(uint32_t locationId)
{
    for (int i = 0; i < m_portCount; ++i)
    {
        CUSBPort& p = m_ports[size_t(i)];
        if (!p.handle || p.handle->GetLocationID() != locationId)
            continue;
        IStreamCallback* stream = p.streamCallback.load();
        if (p.handle->IsOpen() && stream)
            stream->StreamClosedCallback();
        // Completions of the closing device are no longer reported.
        p.closing = true;
        m_driverList.Remove(p.nativeId);
        p.Reset();
        // Reported after the reset, so a callback that looks at the port finds it free.
        m_callback.DeviceRemovedCallback(static_cast<signed char>(i));
        return;
    }
}

// Drops the open devices as if they had been unplugged; unopened ones keep their entries. Resume
// then finds the dropped ones as new devices, which have to be opened again.
void CUSBMan::Suspend()
{
    for (int i = 0; i < m_portCount; ++i)
    {
        CUSBPort& p = m_ports[size_t(i)];
        if (p.handle && p.handle->IsOpen())
            LowLevel_RemoveDevice(p.handle->GetLocationID());
    }
}

void CUSBMan::Resume() { UpdateDeviceDriverList(); }

// The record belongs to the handle, so the pointer is valid until the entry is reset. An empty
// entry or a bad port number gives null.
CDeviceCap* CUSBMan::GetCaps(signed char port) const
{
    if (!IsValidPort(port) || !m_ports[size_t(port)].handle)
        return nullptr;
    return m_ports[size_t(port)].handle->GetCaps();
}

bool CUSBMan::IsPortAllocated(signed char port) const
{
    return IsValidPort(port) && m_ports[size_t(port)].handle != nullptr;
}

bool CUSBMan::IsPortOpen(signed char port) const
{
    return IsPortAllocated(port) && m_ports[size_t(port)].handle->IsOpen();
}

void CUSBMan::IgnorePort(signed char port, bool ignore)
{
    if (CDeviceCap* caps = GetCaps(port))
        caps->SetIgnored(ignore);
}

int CUSBMan::GetOpenAttempts(signed char port) const
{
    return IsPortAllocated(port) ? m_ports[size_t(port)].handle->GetOpenAttempts() : 0;
}

void CUSBMan::OpenPort(signed char port, IStreamCallback* callback, bool startBulkRead)
{
    CUSBPort& p = Port(port);
    if (!p.handle)
        throw XUSBException(eResult_OpenFailed, eSystem_NoDevice);
    try
    {
        // The stream and the flags are set before the device opens, because completions can arrive
        // as soon as the first read is submitted.
        p.streamCallback = callback;
        p.closing = false;
        p.readPending = false;
        p.writePending = false;
        // The port number is the reference that comes back with each completion and leads it to
        // this entry.
        p.handle->OpenDevice(this, port);
        // The native id and pipe addresses are copied into the entry, so completion handlers can
        // submit transfers without going through the handle.
        p.ioNativeId = p.nativeId;
        p.bulkInPipe = p.handle->GetBulkInPipe();
        p.bulkOutPipe = p.handle->GetBulkOutPipe();
        p.interruptPipe = p.handle->GetInterruptPipe();
        if (p.handle->HasInterruptPipe())
            StartInterruptRead(port, p.interruptBuffer.get(), s_kInterruptBufferSize);
        if (startBulkRead)
            ReadAsync(port, p.bulkReadBuffer.get(), s_kBulkBufferSize);
    }
    catch (const XUSBException& e)
    {
        // A busy device keeps its entry and is marked ignored until IgnorePort clears that. Any
        // other failure, a read that would not start included, empties the entry, and a later scan
        // can pick the device up again. The exception reaches the caller in both cases.
        if (e.GetResult().GetType() == eResult_DeviceBusy)
        {
            p.handle->GetCaps()->SetIgnored(true);
            m_callback.ErrorCallback(port, e.GetResult());
        }
        else
        {
            m_driverList.Remove(p.nativeId);
            p.Reset();
        }
        throw;
    }
}

void CUSBMan::ClosePort(signed char port)
{
    CUSBPort& p = Port(port);
    // Set before the cancel request, so that the read it completes is neither passed to the stream
    // nor started again. The entry and its handle remain, and the port can be opened again.
    p.closing = true;
    if (p.handle && p.handle->IsOpen())
    {
        Hack_CancelIo(port);
        p.handle->Close();
    }
    // The stream may go away now; no completion of this device follows.
    p.streamCallback = nullptr;
}

// Unlike ClosePort, this empties the entry and sends no cancel request; unlike DestroyPort, it
// makes no removal callback.
void CUSBMan::DeallocatePort(signed char port)
{
    CUSBPort& p = Port(port);
    try
    {
        if (p.handle && p.handle->IsOpen())
        {
            p.closing = true;
            p.handle->Close();
        }
        p.Reset();
    }
    catch (const XUSBException&)
    {
        p.Reset();
        throw;
    }
}

// Takes the same path as an unplugged device, so the stream and the factory callback are both
// told.
void CUSBMan::DestroyPort(signed char port)
{
    CUSBPort& p = Port(port);
    if (p.handle)
        LowLevel_RemoveDevice(p.handle->GetLocationID());
}

void CUSBMan::Hack_CancelIo(signed char port)
{
    CUSBPort& p = Port(port);
    if (!p.readPending || !p.handle || !p.handle->IsOpen())
        return;
    // A control-protocol version query with no payload: the instrument's
    // answer completes the pending read, which the closing port then drops.
    uint8_t frame[1024] = {};
    frame[3] = 18;
    frame[7] = 7;
    // The checksum covers the first 16 bytes, so they must be filled in before it. It is stored
    // high byte first: 0x1234 puts 0x12 in byte 16 and 0x34 in byte 17.
    const uint16_t crc = Pellix::CRC::CCRC16(frame, 16).Get();
    frame[16] = uint8_t(crc >> 8);
    frame[17] = uint8_t(crc);
    unsigned long written = 0;
    m_backend->TransferSync(p.nativeId, p.handle->GetBulkOutPipe(), frame, 18, USBManDetail::kSyncWriteTimeoutMs,
                            &written);
    // The completion handler clears the flag. If no answer comes within the wait, the abort in the
    // handle's Close is left to end the read.
    for (int i = 0; i < USBManDetail::kCancelWaitLooks && p.readPending; ++i)
        USBManDetail::Sleep(5);
}

void CUSBMan::StartBulkRead(signed char port, void* buffer, unsigned long size)
{
    CUSBPort& p = m_ports[size_t(port)];
    // Set before the submission, because the completion may run before SubmitTransfer returns; set
    // afterwards, the flag could stay up with no read in flight.
    p.readPending = true;
    const int status = m_backend->SubmitTransfer(p.ioNativeId, ePipe_BulkIn, p.bulkInPipe, buffer, size);
    if (status != eSystem_Ok)
    {
        p.readPending = false;
        throw XUSBException(eResult_BulkReadFailed, status);
    }
}

void CUSBMan::StartInterruptRead(signed char port, void* buffer, unsigned long size)
{
    CUSBPort& p = m_ports[size_t(port)];
    const int status = m_backend->SubmitTransfer(p.ioNativeId, ePipe_Interrupt, p.interruptPipe, buffer, size);
    if (status != eSystem_Ok)
        throw XUSBException(eResult_InterruptReadFailed, status);
}

// Allows one bulk read at a time and cuts larger sizes to the buffer limit. The completion hands
// on the port's own read buffer, so that is the one to pass for data meant for the stream.
void CUSBMan::ReadAsync(signed char port, void* buffer, unsigned long size)
{
    CUSBPort& p = Port(port);
    if (p.readPending)
        throw XUSBException(eResult_ReadPending, 0);
    StartBulkRead(port, buffer, std::min(size, s_kBulkBufferSize));
}

void CUSBMan::ReadInterruptAsync(signed char port, void* buffer, unsigned long size)
{
    // Called for its range check alone; StartInterruptRead indexes the table directly.
    Port(port);
    // The completion reports the port's own 16-byte buffer.
    StartInterruptRead(port, buffer, std::min(size, s_kInterruptBufferSize));
}

// Waits for the previous write to finish, then submits a private copy, so the caller's data may go
// away on return. The returned id comes back in the stream's BulkWrittenCallback.
int CUSBMan::WriteAsync(signed char port, const void* data, unsigned long size, void* userData)
{
    CUSBPort& p = Port(port);
    // The write buffer is the limit of every frame; a longer one is refused
    // before it touches the write in flight.
    if (size > s_kBulkBufferSize || (size && !data))
        throw XUSBException(eResult_BulkWriteFailed, eSystem_Overflow);
    if (!p.handle || !p.handle->IsOpen())
        throw XUSBException(eResult_BulkWriteFailed, eSystem_NoDevice);
    int looks = 0;
    while (p.writePending)
    {
        USBManDetail::Sleep(1);
        // The flag is read again so that a write which ended during the last sleep does not count
        // as a timeout.
        if (++looks >= USBManDetail::kWriteWaitLooks && p.writePending)
        {
            USBManDetail::Sleep(1);
            throw XUSBException(eResult_BulkWriteFailed, eSystem_Timeout);
        }
    }
    // The flag, user data and id are all in place before the submission, because the completion
    // reads them and may come at once.
    p.writePending = true;
    p.writeUserData = userData;
    const int transactionId = GetNextTransactionID();
    p.writeTransactionId = transactionId;
    // An empty write may pass a null pointer, which must not reach memcpy.
    if (size)
        std::memcpy(p.bulkWriteBuffer.get(), data, size);
    const int status = m_backend->SubmitTransfer(p.ioNativeId, ePipe_BulkOut, p.bulkOutPipe, p.bulkWriteBuffer.get(), size);
    if (status != eSystem_Ok)
    {
        // Cleared, so that the next send does not wait for a write that never started.
        p.writePending = false;
        throw XUSBException(eResult_BulkWriteFailed, status);
    }
    return transactionId;
}

// Goes past the pending flag, the transaction ids and the stream: the outcome is the return value
// or an exception.
unsigned long CUSBMan::WriteSync(signed char port, const void* data, unsigned long size)
{
    CUSBPort& p = Port(port);
    if (size > s_kBulkBufferSize || (size && !data))
        throw XUSBException(eResult_BulkWriteFailed, eSystem_Overflow);
    if (!p.handle || !p.handle->IsOpen())
        throw XUSBException(eResult_BulkWriteFailed, eSystem_NoDevice);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    unsigned long written = 0;
    const int status = m_backend->TransferSync(p.nativeId, p.handle->GetBulkOutPipe(), copy.get(), size,
                                               USBManDetail::kSyncWriteTimeoutMs, &written);
    if (status != eSystem_Ok)
        throw XUSBException(eResult_BulkWriteFailed, status);
    return size;
}

// Reads straight into the caller's buffer, so size is not cut to the port's limit and the buffer
// must hold that many bytes. No data within the timeout ends in an exception.
unsigned long CUSBMan::ReadSync(signed char port, void* buffer, unsigned long size)
{
    CUSBPort& p = Port(port);
    if (!p.handle || !p.handle->IsOpen())
        throw XUSBException(eResult_BulkReadFailed, eSystem_NoDevice);
    unsigned long read = 0;
    const int status = m_backend->TransferSync(p.nativeId, p.handle->GetBulkInPipe(), buffer, size,
                                               USBManDetail::kSyncReadTimeoutMs, &read);
    if (status != eSystem_Ok)
        throw XUSBException(eResult_BulkReadFailed, status);
    return read;
}

// Counts 0, 1, 2 and so on up to 0x7FFFFFFD; after that each call returns 0, which keeps the
// counter from overflowing.
int CUSBMan::GetNextTransactionID()
{
    std::lock_guard lock(USBManDetail::g_transactionLock);
    if (USBManDetail::g_transactionCounter >= 0x7FFFFFFE)
        return 0;
    return USBManDetail::g_transactionCounter++;
}

// Finds the port by the reference given at opening and turns the status into a result for the
// pipe: success, aborted or failed, with the status kept as the system code.
void CUSBMan::Backend_TransferCompleted(int reference, EPipe pipe, int status, unsigned long bytes)
{
    if (!IsValidPort(static_cast<signed char>(reference)))
        return;
    const auto port = static_cast<signed char>(reference);
    switch (pipe)
    {
    case ePipe_BulkIn:
        HandleBulkReadCompleted(port, bytes,
                                CResult(status == eSystem_Ok ? eResult_Success
                                        : status == eSystem_Aborted ? eResult_BulkReadAborted
                                                                    : eResult_BulkReadFailed,
                                        status));
        break;
    case ePipe_Interrupt:
        HandleInterruptReadCompleted(port, bytes,
                                     CResult(status == eSystem_Ok ? eResult_Success
                                             : status == eSystem_Aborted ? eResult_InterruptReadAborted
                                                                         : eResult_InterruptReadFailed,
                                             status));
        break;
    case ePipe_BulkOut:
        HandleBulkWriteCompleted(port, bytes,
                                 CResult(status == eSystem_Ok ? eResult_Success
                                         : status == eSystem_Aborted ? eResult_BulkWriteAborted
                                                                     : eResult_BulkWriteFailed,
                                         status));
        break;
    case ePipe_ZeroLength:
    {
        CUSBPort& p = m_ports[size_t(port)];
        // A packet aborted by the port's own close is no failure.
        if (status != eSystem_Ok && !p.closing)
            if (IStreamCallback* stream = p.streamCallback.load())
                stream->ErrorCallback(CResult(eResult_BulkWriteFailed, status));
        // Reports the result stored for the data itself. A failed packet therefore gives an error
        // callback first and then the written callback with the data's own result.
        FinishWrite(port);
        break;
    }
    }
}

void CUSBMan::ReportIoError(CUSBPort& port, const CResult& result)
{
    if (IStreamCallback* stream = port.streamCallback.load())
        stream->ErrorCallback(result);
    else
        m_callback.ErrorCallback(result);
}

void CUSBMan::HandleBulkReadCompleted(signed char port, unsigned long bytes, const CResult& result)
{
    CUSBPort& p = m_ports[size_t(port)];
    // Cleared even on a closing port, because Hack_CancelIo waits for it, and before the restart
    // below, because ReadAsync refuses while it is set.
    p.readPending = false;
    if (p.closing)
        return;
    IStreamCallback* stream = p.streamCallback.load();
    // The stream must use or copy the bytes during this call, since the next read fills the same
    // buffer.
    if (bytes != 0 && stream)
        stream->BulkInputCallback(result, p.bulkReadBuffer.get(), bytes);
    if (!result.IsSuccess())
        return;
    try
    {
        ReadAsync(port, p.bulkReadBuffer.get(), s_kBulkBufferSize);
    }
    catch (const XUSBException& e)
    {
        ReportIoError(p, e.GetResult());
    }
}

void CUSBMan::HandleInterruptReadCompleted(signed char port, unsigned long bytes, const CResult& result)
{
    CUSBPort& p = m_ports[size_t(port)];
    // A read ended by the pulled cable may arrive before the removal has
    // reached the GUI thread; the removal reports the end as "closed".
    if (p.closing || result.GetSystemCode() == eSystem_NoDevice)
        return;
    if (IStreamCallback* stream = p.streamCallback.load())
        stream->InterruptInputCallback(result, p.interruptBuffer.get(), bytes);
    if (!result.IsSuccess())
        return;
    USBManDetail::Sleep(10);
    // The port may have been closed during the pause, so the flag is checked again before a new
    // read starts.
    if (p.closing)
        return;
    try
    {
        StartInterruptRead(port, p.interruptBuffer.get(), s_kInterruptBufferSize);
    }
    catch (const XUSBException& e)
    {
        ReportIoError(p, e.GetResult());
    }
}

void CUSBMan::HandleBulkWriteCompleted(signed char port, unsigned long bytes, const CResult& result)
{
    CUSBPort& p = m_ports[size_t(port)];
    // Kept in the entry because FinishWrite may run later, from the completion of the zero-length
    // packet.
    p.writeResult = result;
    p.writeBytes = bytes;
    // A transfer of 512 bytes is 8 whole packets of 64 and needs the extra one; 500 bytes end in a
    // short packet of 52, which marks the end by itself.
    if (result.IsSuccess() && bytes % 64 == 0)
    {
        // The zero-length packet tells the instrument that a transfer of whole
        // packets has ended. It is sent asynchronously: blocking here would
        // stall the thread that delivers its own completion.
        const int status = m_backend->SubmitTransfer(p.ioNativeId, ePipe_ZeroLength, p.bulkOutPipe, nullptr, 0);
        // The pending flag stays set meanwhile, so the next write cannot slip in between the data
        // and its end packet.
        if (status == eSystem_Ok)
            return;  // FinishWrite follows with the packet's completion
        if (IStreamCallback* stream = p.streamCallback.load())
            stream->ErrorCallback(CResult(eResult_BulkWriteFailed, status));
    }
    FinishWrite(port);
}

void CUSBMan::FinishWrite(signed char port)
{
    CUSBPort& p = m_ports[size_t(port)];
    // The write, its zero-length packet included, is over: the port is free
    // before the completion is reported, so that a sender answering the
    // report does not find the write still in flight and wait. Its fields are
    // taken first, because the next write overwrites them.
    const CResult result = p.writeResult;
    const unsigned long bytes = p.writeBytes;
    void* const userData = p.writeUserData;
    const int transactionId = p.writeTransactionId;
    IStreamCallback* const stream = p.streamCallback.load();
    const bool closing = p.closing;
    p.writePending = false;
    // A closing port drops the report, but the flag above is cleared all the same, so a waiting
    // sender is released.
    if (stream && !closing)
        stream->BulkWrittenCallback(result, bytes, userData, transactionId);
}
}  // namespace Brusk::USB
