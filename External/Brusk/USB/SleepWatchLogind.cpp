/*
 * Follows the login manager's sleep signal on the system bus and runs one callback before sleep
 * and one after wake. While the system is awake the object holds a file descriptor that stands for
 * a delay lock; closing it tells the login manager that it may go on. Each sleep therefore runs
 * willSleep and then gives the lock up, and each wake takes a new one before didWake.
 */
#include "External/Brusk/USB/SleepWatch.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace Brusk::USB
{
namespace SleepWatchLogindDetail
{
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// The login manager announces sleep with PrepareForSleep(true) and wake with
// PrepareForSleep(false). A "delay" inhibitor lock, held while awake, makes it
// wait for us to close the devices before the system sleeps.
class CLogindSleepWatch : public ISleepWatch
{
public:
    // Takes over the caller's reference to bus. The subscription keeps the bare this pointer, so
    // the object must stay at its address until the destructor unsubscribes.
    CLogindSleepWatch(GDBusConnection* bus, std::function<void()> willSleep, std::function<void()> didWake)
        : m_bus(bus), m_willSleep(std::move(willSleep)), m_didWake(std::move(didWake))
    {
        m_subscription = g_dbus_connection_signal_subscribe(m_bus, kService, kManager, "PrepareForSleep", kPath,
                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &OnSignal, this,
                                                            nullptr);
        TakeLock();
    }

    ~CLogindSleepWatch() override
    {
        // Needs the connection, so the reference to the bus is given up last.
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
        ReleaseLock();
        g_object_unref(m_bus);
    }

private:
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer user)
    {
        auto* self = static_cast<CLogindSleepWatch*>(user);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean sleeping = FALSE;
        g_variant_get(parameters, "(b)", &sleeping);
        if (sleeping)
        {
            // Must finish before the lock goes: once the descriptor is closed, the system may
            // sleep at any moment.
            self->m_willSleep();
            self->ReleaseLock();
        }
        else
        {
            // Locked again first, so that a new sleep is already held back while didWake runs.
            self->TakeLock();
            self->m_didWake();
        }
    }

    // Blocks the calling thread for up to 2000 ms. On failure m_lockFd stays -1: the signals still
    // arrive, but nothing holds the sleep back.
    void TakeLock()
    {
        if (m_lockFd >= 0)
            return;
        GUnixFDList* fds = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            m_bus, kService, kPath, kManager, "Inhibit",
            g_variant_new("(ssss)", "sleep", "Korvalo", "Closing the instrument's USB connection", "delay"),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &fds, nullptr, nullptr);
        if (reply)
        {
            gint32 index = -1;
            g_variant_get(reply, "(h)", &index);
            // The reply carries an index into the descriptor list, not a descriptor.
            // g_unix_fd_list_get returns a duplicate, which outlives the list and is ours to
            // close.
            if (fds && index >= 0 && index < g_unix_fd_list_get_length(fds))
                m_lockFd = g_unix_fd_list_get(fds, index, nullptr);
            g_variant_unref(reply);
        }
        if (fds)
            g_object_unref(fds);
    }

    void ReleaseLock()
    {
        if (m_lockFd >= 0)
            close(m_lockFd);
        m_lockFd = -1;
    }

    GDBusConnection* m_bus;
    std::function<void()> m_willSleep;
    std::function<void()> m_didWake;
    guint m_subscription = 0;
    int m_lockFd = -1;
};
}  // namespace SleepWatchLogindDetail

std::unique_ptr<ISleepWatch> CreateSleepWatch(std::function<void()> willSleep, std::function<void()> didWake)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus)
        return nullptr;
    return std::make_unique<SleepWatchLogindDetail::CLogindSleepWatch>(bus, std::move(willSleep), std::move(didWake));
}
}  // namespace Brusk::USB
