// A small wx program with one fault made on purpose in a handler that the GLib
// main loop calls itself (a one-shot GLib timeout), as it calls every timer,
// idle and queued-event handler of the program under wxGTK:
//   race      a thread and the handler write one value with no order between them;
//   leak      the handler loses a block it allocated;
//   gio-leak  the handler starts a GIO task whose completion callback, called
//             by GIO as it calls the sleep watch's D-Bus handlers, loses a block;
//   none      the handler does nothing wrong.
// The suppression check runs it under the sanitizers with the project's
// suppression files and expects the fault, and only the fault, to be reported.
#include <gio/gio.h>
#include <glib.h>
#include <wx/app.h>

#include <atomic>
#include <thread>

namespace
{
// Volatile, so that the writes nobody reads stay in the program.
volatile int g_shared = 0;
std::atomic<bool> g_written{false};
char* volatile g_lost = nullptr;

__attribute__((noinline)) void LoseABlock()
{
    g_lost = new char[48];
    g_lost = nullptr;
}

class CCanaryApp : public wxApp
{
public:
    bool OnInit() override
    {
        m_mode = argc > 1 ? argv[1] : wxString("none");
        if (m_mode == "race")
            m_thread = std::thread([] {
                g_shared = 1;
                g_written.store(true, std::memory_order_relaxed);
            });
        g_timeout_add(1, &CCanaryApp::OnCanaryTimeout, this);
        return true;
    }
    int OnExit() override
    {
        if (m_thread.joinable())
            m_thread.join();
        return wxApp::OnExit();
    }

private:
    static gboolean OnCanaryTimeout(gpointer self)
    {
        static_cast<CCanaryApp*>(self)->Handle();
        return G_SOURCE_REMOVE;
    }
    void Handle()
    {
        if (m_mode == "race")
        {
            // A relaxed flag tells that the thread has written without
            // ordering its write before this one.
            while (!g_written.load(std::memory_order_relaxed))
                std::this_thread::yield();
            g_shared = 2;
        }
        else if (m_mode == "leak")
            LoseABlock();
        else if (m_mode == "gio-leak")
        {
            // Completed from the next main loop iteration, through GIO.
            GTask* task = g_task_new(nullptr, nullptr, &CCanaryApp::OnCanaryTaskDone, this);
            g_task_return_boolean(task, TRUE);
            g_object_unref(task);
            return;
        }
        ExitMainLoop();
    }
    static void OnCanaryTaskDone(GObject*, GAsyncResult* result, gpointer self)
    {
        g_task_propagate_boolean(G_TASK(result), nullptr);
        LoseABlock();
        static_cast<CCanaryApp*>(self)->ExitMainLoop();
    }

    wxString m_mode;
    std::thread m_thread;
};
}  // namespace

wxIMPLEMENT_APP(CCanaryApp);
