// Sleep control through the login manager's inhibitor locks on the system bus:
// a "block" lock on idle and sleep is held for as long as its file descriptor
// stays open.
#include "External/Brusk/Platform/Power.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <wx/app.h>

namespace PowerLogindDetail
{
constexpr int kCallTimeoutMs = 1000;  // the GUI thread waits for the answer

class CLogindInhibitor : public Brusk::Power::IInhibitor
{
public:
    ~CLogindInhibitor() override
    {
        Release();
        if (m_bus)
            g_object_unref(m_bus);
    }

    bool Register() override
    {
        if (m_bus)
            return true;
        GError* error = nullptr;
        m_bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        g_clear_error(&error);
        return m_bus != nullptr;
    }

    bool Take() override
    {
        if (!m_bus)
            return false;
        if (m_fd >= 0)
            return true;
        const wxString who = wxTheApp ? wxTheApp->GetAppName() : wxString("Korvalo");
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            m_bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            "Inhibit",
            g_variant_new("(ssss)", "idle:sleep", who.utf8_str().data(), "Working with the instrument", "block"),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
        g_clear_error(&error);
        if (!reply)
        {
            if (fds)
                g_object_unref(fds);
            return false;
        }
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        g_variant_unref(reply);
        if (fds)
        {
            m_fd = g_unix_fd_list_get(fds, index, &error);  // a duplicate of our own
            g_clear_error(&error);
            g_object_unref(fds);
        }
        return m_fd >= 0;
    }

    void Release() override
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    GDBusConnection* m_bus = nullptr;
    int m_fd = -1;
};
}  // namespace PowerLogindDetail

namespace Brusk::Power
{
IInhibitor& GetSystemInhibitor()
{
    static PowerLogindDetail::CLogindInhibitor s_inhibitor;
    return s_inhibitor;
}
}  // namespace Brusk::Power
