/*
 * Implements the USB backend on libusb, with one shared context for finding devices and a separate
 * context and event thread for each open device. Arrivals and departures are noticed on the shared
 * event thread but posted to the GUI thread before the listener hears of them. Transfers take
 * another path: SubmitTransfer fills a pipe's slot, and OnTransfer reports to the sink directly on
 * the device's thread. Closing cancels what is in flight and waits; a record whose transfers do
 * not return in time is parked, and a later Open or Close, or the destructor, finishes it.
 */
#include "External/Brusk/USB/LibusbBackend.h"

#include "External/Brusk/USB/Result.h"
#include "External/Brusk/USB/SleepWatch.h"

#include <libusb.h>
#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Brusk::USB
{
namespace LibusbDetail
{
// A device is known by bus and address while it stays attached; a replugged
// device gets a new address and so a new id.
unsigned MakeId(libusb_device* dev)
{
    // Bus 1 with address 5 gives 0x0105, which is 261. The address is one byte, so ids on
    // different buses cannot collide.
    return (unsigned(libusb_get_bus_number(dev)) << 8) | libusb_get_device_address(dev);
}

int MapTransferStatus(libusb_transfer_status status)
{
    switch (status)
    {
    case LIBUSB_TRANSFER_COMPLETED: return eSystem_Ok;
    case LIBUSB_TRANSFER_CANCELLED: return eSystem_Aborted;
    case LIBUSB_TRANSFER_NO_DEVICE: return eSystem_NoDevice;
    case LIBUSB_TRANSFER_STALL: return eSystem_Pipe;
    case LIBUSB_TRANSFER_TIMED_OUT: return eSystem_Timeout;
    case LIBUSB_TRANSFER_OVERFLOW: return eSystem_Overflow;
    default: return eSystem_IO;
    }
}

constexpr int kPipeCount = 4;
constexpr unsigned kControlTimeoutMs = 1000;
constexpr auto kCloseWait = std::chrono::milliseconds(2000);

GuiPoster DefaultPoster()
{
    // CallAfter queues the function for the GUI thread's event loop and may be called from another
    // thread. Without an application object the function is dropped unrun.
    return [](std::function<void()> f) {
        if (wxTheApp)
            wxTheApp->CallAfter(std::move(f));
    };
}

// One open device: its own context, so that its completions are delivered on
// its own event thread and nowhere else.
struct COpenDevice;

struct STransferSlot
{
    COpenDevice* device = nullptr;
    EPipe pipe = ePipe_BulkIn;
    libusb_transfer* transfer = nullptr;
    bool inFlight = false;
};

struct COpenDevice
{
    libusb_context* ctx = nullptr;
    libusb_device_handle* handle = nullptr;
    IUSBTransferSink* sink = nullptr;
    int reference = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    // Guards closing, abandoned and each slot's inFlight. The sink is called without it, because
    // the sink may call back into SubmitTransfer, which takes it.
    std::mutex lock;
    std::condition_variable idle;
    bool closing = false;
    // Closed while the system still held transfers: they end unreported.
    bool abandoned = false;
    STransferSlot slots[kPipeCount];

    // The caller must hold lock.
    bool AnyInFlight() const
    {
        return std::any_of(std::begin(slots), std::end(slots), [](const STransferSlot& s) { return s.inFlight; });
    }
};

// Runs on the device's event thread for completed, failed and cancelled transfers alike. Status
// and length are read before inFlight is cleared, because from then on another thread may fill the
// same transfer again.
void LIBUSB_CALL OnTransfer(libusb_transfer* transfer)
{
    auto* slot = static_cast<STransferSlot*>(transfer->user_data);
    COpenDevice* dev = slot->device;
    const int status = MapTransferStatus(transfer->status);
    const unsigned long bytes = static_cast<unsigned long>(std::max(transfer->actual_length, 0));
    bool abandoned;
    {
        std::lock_guard guard(dev->lock);
        slot->inFlight = false;
        // Read under the lock that Close holds when setting it, so a transfer that outlasted
        // Close's wait is sure to see it.
        abandoned = dev->abandoned;
    }
    dev->idle.notify_all();
    if (abandoned)
        return;
    // The sink may start the next transfer of this pipe from here.
    dev->sink->Backend_TransferCompleted(dev->reference, slot->pipe, status, bytes);
}

}  // namespace LibusbDetail

// m_known and m_listener have no lock, so Start, Stop and the posted functions have to run on one
// thread, the GUI thread.
class CLibusbBackend : public IUSBBackend
{
public:
    explicit CLibusbBackend(GuiPoster poster) : m_poster(std::move(poster))
    {
        m_initStatus = libusb_init(&m_ctx);
        // A null m_ctx marks the failed init: Start then returns the saved status, and ListDevices
        // returns an empty list.
        if (m_initStatus != LIBUSB_SUCCESS)
            m_ctx = nullptr;
        m_self = std::make_shared<CLibusbBackend*>(this);
    }

    ~CLibusbBackend() override
    {
        Stop();
        // The ids are copied out because Close takes m_openLock itself and erases from the map.
        std::vector<unsigned> open;
        {
            std::lock_guard guard(m_openLock);
            for (auto& [id, dev] : m_open)
                open.push_back(id);
        }
        for (unsigned id : open)
            Close(id);
        ReapLingering(true);
        if (m_ctx)
            libusb_exit(m_ctx);
    }

    int Start(IUSBBackendListener* listener) override
    {
        if (!m_ctx)
            return m_initStatus;
        if (m_eventThread.joinable())
            Stop();
        m_listener = listener;
        // The devices present now become the baseline: neither the first poll nor hot-plug, which
        // is registered without the enumerate flag, announces them as arrivals. A caller gets them
        // from ListDevices.
        m_known.clear();
        for (unsigned id : ListDevices())
            m_known.insert(id);
        int status = LIBUSB_ERROR_NOT_SUPPORTED;
        if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
            status = libusb_hotplug_register_callback(
                m_ctx, libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                &CLibusbBackend::OnHotplug, this, &m_hotplugHandle);
        m_hasHotplug = status == LIBUSB_SUCCESS;
        std::weak_ptr<CLibusbBackend*> weak = m_self;
        m_sleepWatch = CreateSleepWatch(
            [weak] {
                if (auto self = weak.lock(); self && (*self)->m_listener)
                    (*self)->m_listener->Backend_SystemWillSleep();
            },
            [weak] {
                if (auto self = weak.lock(); self && (*self)->m_listener)
                    (*self)->m_listener->Backend_SystemHasPoweredOn();
            });
        // A previous Stop left the flag set, and the new thread would end at once.
        m_stopEvents = false;
        // Without hot-plug the same thread polls the bus once a second.
        m_eventThread = std::thread([this] { EventLoop(); });
        // Without hot-plug a non-zero status comes back although the thread is running; it tells
        // that polling is in use.
        return m_hasHotplug ? 0 : status;
    }

    void Stop() override
    {
        m_sleepWatch.reset();
        if (m_eventThread.joinable())
        {
            m_stopEvents = true;
            if (m_hasHotplug)
                libusb_hotplug_deregister_callback(m_ctx, m_hotplugHandle);
            m_hasHotplug = false;
            libusb_interrupt_event_handler(m_ctx);
            m_eventThread.join();
        }
        // Replaced only after the join, since Post and PostPoll read m_self on the event thread.
        m_self = std::make_shared<CLibusbBackend*>(this);  // queued news of the old registration is dropped
        m_listener = nullptr;
    }

    std::vector<unsigned> ListDevices() override
    {
        std::vector<unsigned> ids;
        if (!m_ctx)
            return ids;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_ctx, &list);
        for (ssize_t i = 0; i < n; ++i)
            ids.push_back(LibusbDetail::MakeId(list[i]));
        if (list)
            libusb_free_device_list(list, 1);
        return ids;
    }

    // Reads descriptors without opening the device. When the device or its descriptor cannot be
    // had, *info keeps its old content. A configuration that cannot be read is no failure: the
    // identity fields are still filled.
    int GetDeviceInfo(unsigned nativeId, SDeviceInfo* info) override
    {
        libusb_device* dev = FindDevice(m_ctx, nativeId);
        if (!dev)
            return eSystem_NoDevice;
        libusb_device_descriptor desc{};
        int status = libusb_get_device_descriptor(dev, &desc);
        if (status == LIBUSB_SUCCESS)
        {
            *info = SDeviceInfo();
            info->vendorId = desc.idVendor;
            info->productId = desc.idProduct;
            info->manufacturerIndex = desc.iManufacturer;
            info->productIndex = desc.iProduct;
            info->serialIndex = desc.iSerialNumber;
            info->usbVersion = desc.bDeviceProtocol;
            info->numConfigurations = desc.bNumConfigurations;
            info->locationId = nativeId;
            libusb_config_descriptor* config = nullptr;
            if (desc.bNumConfigurations && libusb_get_config_descriptor(dev, 0, &config) == LIBUSB_SUCCESS)
            {
                if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0)
                {
                    const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
                    info->hasInterface = true;
                    // The low two bits of bmAttributes are the transfer type in the USB standard:
                    // 2 is bulk and 3 is interrupt. Only configuration index 0, interface 0 and
                    // its first alternate setting are looked at.
                    for (int e = 0; e < alt.bNumEndpoints; ++e)
                        info->endpoints.push_back(
                            {alt.endpoint[e].bEndpointAddress, uint8_t(alt.endpoint[e].bmAttributes & 3)});
                }
                libusb_free_config_descriptor(config);
            }
        }
        libusb_unref_device(dev);
        return status;
    }

    // Uses the handle of an open device if there is one; otherwise it opens the device for this
    // single request and closes it again, without claiming an interface. A short answer is a
    // success, so the caller has to look at *transferred.
    int ControlTransferIn(unsigned nativeId, const Pellix::USB::Request::SDeviceRequest& request, void* data,
                          unsigned* transferred) override
    {
        *transferred = 0;
        libusb_device_handle* handle = nullptr;
        bool temporary = false;
        {
            std::lock_guard guard(m_openLock);
            auto it = m_open.find(nativeId);
            if (it != m_open.end())
                handle = it->second->handle;
        }
        if (!handle)
        {
            libusb_device* dev = FindDevice(m_ctx, nativeId);
            if (!dev)
                return eSystem_NoDevice;
            const int status = libusb_open(dev, &handle);
            libusb_unref_device(dev);
            if (status != LIBUSB_SUCCESS)
                return status;
            temporary = true;
        }
        const int r = libusb_control_transfer(handle, request.requestType, request.request, request.value,
                                              request.index, static_cast<unsigned char*>(data), request.length,
                                              LibusbDetail::kControlTimeoutMs);
        if (temporary)
            libusb_close(handle);
        if (r < 0)
            return r;
        *transferred = unsigned(r);
        return eSystem_Ok;
    }

    int Open(unsigned nativeId, IUSBTransferSink* sink, int reference) override
    {
        ReapLingering(false);
        {
            std::lock_guard guard(m_openLock);
            if (m_open.count(nativeId))
                return eSystem_Busy;
        }
        auto dev = std::make_unique<LibusbDetail::COpenDevice>();
        int status = libusb_init(&dev->ctx);
        if (status != LIBUSB_SUCCESS)
            return status;
        // The device is looked up again in the new context, because a handle belongs to the
        // context its device was listed in, and completions are to arrive on this record's own
        // thread.
        libusb_device* device = FindDevice(dev->ctx, nativeId);
        if (!device)
        {
            libusb_exit(dev->ctx);
            return eSystem_NoDevice;
        }
        status = libusb_open(device, &dev->handle);
        libusb_unref_device(device);
        if (status != LIBUSB_SUCCESS)
        {
            libusb_exit(dev->ctx);
            return status;
        }
        // The result is not checked: where the platform has no such detaching the call fails, and
        // the claim can still work. Where it exists, claiming detaches a kernel driver and
        // releasing brings it back.
        libusb_set_auto_detach_kernel_driver(dev->handle, 1);
        // Another program holding interface 0 answers LIBUSB_ERROR_BUSY: the "busy" of the open retries.
        status = libusb_claim_interface(dev->handle, 0);
        if (status != LIBUSB_SUCCESS)
        {
            libusb_close(dev->handle);
            libusb_exit(dev->ctx);
            return status;
        }
        dev->sink = sink;
        dev->reference = reference;
        for (int p = 0; p < LibusbDetail::kPipeCount; ++p)
        {
            // The slots keep the record's plain address. Moving the unique_ptr into m_open or
            // m_lingering later does not move the record, so the address stays valid.
            dev->slots[p].device = dev.get();
            dev->slots[p].pipe = EPipe(p);
            dev->slots[p].transfer = libusb_alloc_transfer(0);
        }
        LibusbDetail::COpenDevice* raw = dev.get();
        raw->thread = std::thread([raw] {
            while (!raw->stop)
            {
                timeval tv{0, 200000};
                libusb_handle_events_timeout_completed(raw->ctx, &tv, nullptr);
            }
        });
        std::lock_guard guard(m_openLock);
        m_open[nativeId] = std::move(dev);
        return eSystem_Ok;
    }

    // Can block for two seconds, and must not be called from the device's own event thread: the
    // completions it waits for are delivered there, and Finish joins that thread.
    void Close(unsigned nativeId) override
    {
        ReapLingering(false);
        std::unique_ptr<LibusbDetail::COpenDevice> dev;
        {
            std::lock_guard guard(m_openLock);
            auto it = m_open.find(nativeId);
            if (it == m_open.end())
                return;
            dev = std::move(it->second);
            m_open.erase(it);
        }
        {
            std::unique_lock guard(dev->lock);
            // Refuses a SubmitTransfer that found the record just before the erase; a transfer
            // started later would miss the cancelling below.
            dev->closing = true;
            for (auto& slot : dev->slots)
                if (slot.inFlight)
                    libusb_cancel_transfer(slot.transfer);
            dev->idle.wait_for(guard, LibusbDetail::kCloseWait, [&] { return !dev->AnyInFlight(); });
            if (dev->AnyInFlight())
            {
                // The transfers still submitted point into this record: it
                // stays, with its event thread, until they come back or the
                // backend ends its context.
                dev->abandoned = true;
                // ReapLingering takes m_openLock first and the device lock second, so keeping the
                // device lock here could deadlock.
                guard.unlock();
                std::lock_guard openGuard(m_openLock);
                m_lingering.push_back(std::move(dev));
                return;
            }
        }
        Finish(*dev);
    }

    // The buffer is not copied, so it must stay valid until the transfer has come back. Each pipe
    // carries one transfer at a time, and success means only that it was started.
    int SubmitTransfer(unsigned nativeId, EPipe pipe, uint8_t endpoint, void* buffer, unsigned long size) override
    {
        LibusbDetail::COpenDevice* dev = FindOpen(nativeId);
        if (!dev)
            return eSystem_NoDevice;
        // Held across the submit: the transfer may complete on the event thread at once, and
        // OnTransfer must not clear inFlight before it is set here.
        std::lock_guard guard(dev->lock);
        LibusbDetail::STransferSlot& slot = dev->slots[pipe];
        if (dev->closing)
            return eSystem_NoDevice;
        if (slot.inFlight)
            return eSystem_Busy;
        auto* data = static_cast<unsigned char*>(buffer);
        // The last argument 0 means no time limit, so a read waits until data comes, it fails or
        // it is cancelled.
        if (pipe == ePipe_Interrupt)
            libusb_fill_interrupt_transfer(slot.transfer, dev->handle, endpoint, data, int(size), LibusbDetail::OnTransfer,
                                           &slot, 0);
        else
            libusb_fill_bulk_transfer(slot.transfer, dev->handle, endpoint, data, int(size), LibusbDetail::OnTransfer,
                                      &slot, 0);
        const int status = libusb_submit_transfer(slot.transfer);
        if (status == LIBUSB_SUCCESS)
            slot.inFlight = true;
        return status;
    }

    // Blocks the calling thread and bypasses the slots, so AbortPipe does not reach it. Bytes
    // moved before a timeout are still reported in *transferred.
    int TransferSync(unsigned nativeId, uint8_t endpoint, void* buffer, unsigned long size, unsigned timeoutMs,
                     unsigned long* transferred) override
    {
        *transferred = 0;
        LibusbDetail::COpenDevice* dev = FindOpen(nativeId);
        if (!dev)
            return eSystem_NoDevice;
        int done = 0;
        const int status = libusb_bulk_transfer(dev->handle, endpoint, static_cast<unsigned char*>(buffer), int(size),
                                                &done, timeoutMs);
        *transferred = static_cast<unsigned long>(std::max(done, 0));
        return status;
    }

    // Only asks for the cancelling. The transfer comes back later through OnTransfer, as
    // eSystem_Aborted unless it ended otherwise first, and until then a new SubmitTransfer on the
    // pipe gets eSystem_Busy.
    void AbortPipe(unsigned nativeId, EPipe pipe) override
    {
        LibusbDetail::COpenDevice* dev = FindOpen(nativeId);
        if (!dev)
            return;
        std::lock_guard guard(dev->lock);
        if (dev->slots[pipe].inFlight)
            libusb_cancel_transfer(dev->slots[pipe].transfer);
    }

private:
    // Ends an open device whose transfers have all come back, or whose
    // context ends now with transfers the system never gave back (those are
    // not freed under it).
    static void Finish(LibusbDetail::COpenDevice& dev)
    {
        // Set before the interrupt, so the woken loop sees it and ends. After the join that thread
        // no longer uses the handle, and it can be closed.
        dev.stop = true;
        libusb_interrupt_event_handler(dev.ctx);
        dev.thread.join();
        libusb_release_interface(dev.handle, 0);
        libusb_close(dev.handle);
        bool stillInFlight;
        {
            std::lock_guard guard(dev.lock);
            stillInFlight = dev.AnyInFlight();
        }
        if (!stillInFlight)
            for (auto& slot : dev.slots)
                libusb_free_transfer(slot.transfer);
        libusb_exit(dev.ctx);
    }

    // Finishes the closed devices whose last transfers have come back; all of
    // them when the backend goes away.
    void ReapLingering(bool all)
    {
        // Records are collected under m_openLock but finished after its release, because joining a
        // thread takes time and would hold up the other users of the lock.
        std::vector<std::unique_ptr<LibusbDetail::COpenDevice>> done;
        {
            std::lock_guard guard(m_openLock);
            for (auto it = m_lingering.begin(); it != m_lingering.end();)
            {
                bool busy;
                {
                    std::lock_guard devGuard((*it)->lock);
                    busy = (*it)->AnyInFlight();
                }
                if (busy && !all)
                {
                    ++it;
                    continue;
                }
                done.push_back(std::move(*it));
                it = m_lingering.erase(it);
            }
        }
        for (auto& dev : done)
            Finish(*dev);
    }

    // Returns null or a device with a reference of its own, taken before the list drops the
    // others; the caller must unref it.
    static libusb_device* FindDevice(libusb_context* ctx, unsigned nativeId)
    {
        if (!ctx)
            return nullptr;
        libusb_device** list = nullptr;
        libusb_device* found = nullptr;
        const ssize_t n = libusb_get_device_list(ctx, &list);
        for (ssize_t i = 0; i < n && !found; ++i)
            if (LibusbDetail::MakeId(list[i]) == nativeId)
                found = libusb_ref_device(list[i]);
        if (list)
            libusb_free_device_list(list, 1);
        return found;
    }

    LibusbDetail::COpenDevice* FindOpen(unsigned nativeId)
    {
        std::lock_guard guard(m_openLock);
        auto it = m_open.find(nativeId);
        return it == m_open.end() ? nullptr : it->second.get();
    }

    // Runs on the hot-plug thread: only hands the news to the GUI thread.
    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* user)
    {
        auto* self = static_cast<CLibusbBackend*>(user);
        self->Post(LibusbDetail::MakeId(device), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
        // Zero keeps the callback registered; libusb removes it on a return of 1.
        return 0;
    }

    void Post(unsigned id, bool arrived)
    {
        std::weak_ptr<CLibusbBackend*> weak = m_self;
        m_poster([weak, id, arrived] {
            auto self = weak.lock();
            if (!self || !(*self)->m_listener)
                return;
            CLibusbBackend* backend = *self;
            if (arrived)
            {
                backend->m_known.insert(id);
                backend->m_listener->Backend_DeviceArrived(id);
            }
            else
            {
                backend->m_known.erase(id);
                backend->m_listener->Backend_DeviceLeft(id);
            }
        });
    }

    // Finds changes by comparing two lists. With 261 and 262 known and 262 and 263 present now, it
    // reports that 261 left and then that 263 arrived. Departures go first, so a replugged device,
    // which has a new id, leaves before it arrives again.
    void PostPoll()
    {
        std::weak_ptr<CLibusbBackend*> weak = m_self;
        m_poster([weak] {
            auto self = weak.lock();
            if (!self || !(*self)->m_listener)
                return;
            CLibusbBackend* backend = *self;
            const std::vector<unsigned> now = backend->ListDevices();
            const std::set<unsigned> current(now.begin(), now.end());
            const std::set<unsigned> before = backend->m_known;
            // Stored before the reports, which run on local copies, so a listener that calls Stop
            // in between does not disturb the loops; m_listener is tested anew each time for the
            // same reason.
            backend->m_known = current;
            for (unsigned id : before)
                if (!current.count(id) && backend->m_listener)
                    backend->m_listener->Backend_DeviceLeft(id);
            for (unsigned id : current)
                if (!before.count(id) && backend->m_listener)
                    backend->m_listener->Backend_DeviceArrived(id);
        });
    }

    void EventLoop()
    {
        auto lastPoll = std::chrono::steady_clock::now();
        while (!m_stopEvents)
        {
            if (m_hasHotplug)
            {
                timeval tv{0, 200000};
                libusb_handle_events_timeout_completed(m_ctx, &tv, nullptr);
                continue;
            }
            // Short naps let Stop end the thread in about 100 ms, while the steady clock keeps
            // polls at least one second apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto now = std::chrono::steady_clock::now();
            if (now - lastPoll >= std::chrono::seconds(1))
            {
                lastPoll = now;
                PostPoll();
            }
        }
    }

    GuiPoster m_poster;
    std::unique_ptr<ISleepWatch> m_sleepWatch;
    libusb_context* m_ctx = nullptr;
    int m_initStatus = 0;
    IUSBBackendListener* m_listener = nullptr;
    // A liveness token: posted functions hold it weakly, and once Stop replaces it or the backend
    // is destroyed they find it expired and do nothing.
    std::shared_ptr<CLibusbBackend*> m_self;
    std::set<unsigned> m_known;  // GUI thread
    std::thread m_eventThread;
    std::atomic<bool> m_stopEvents{false};
    std::atomic<bool> m_hasHotplug{false};
    libusb_hotplug_callback_handle m_hotplugHandle = 0;
    // Guards m_open and m_lingering; taken before a record's own lock when both are needed.
    std::mutex m_openLock;
    std::map<unsigned, std::unique_ptr<LibusbDetail::COpenDevice>> m_open;
    std::vector<std::unique_ptr<LibusbDetail::COpenDevice>> m_lingering;
};

std::shared_ptr<IUSBBackend> CreateLibusbBackend(GuiPoster poster)
{
    // An empty poster is replaced by the one that goes through wxTheApp.
    return std::make_shared<CLibusbBackend>(poster ? std::move(poster) : LibusbDetail::DefaultPoster());
}

std::shared_ptr<IUSBBackend> CreateLibusbBackend() { return CreateLibusbBackend(GuiPoster()); }
}  // namespace Brusk::USB
