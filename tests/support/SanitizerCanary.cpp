// A small wx program with one fault made on purpose in a handler that the GLib
// main loop calls (a one-shot timer), the way every timer, idle and queued
// event handler of the program is called under wxGTK:
//   race  a thread and the handler write one value with no order between them;
//   leak  the handler loses a block it allocated;
//   none  the handler does nothing wrong.
// The suppression check runs it under the sanitizers with the project's
// suppression files and expects the fault, and only the fault, to be reported.
#include <wx/app.h>
#include <wx/timer.h>

#include <atomic>
#include <thread>

namespace
{
int g_shared = 0;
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
        m_timer.Bind(wxEVT_TIMER, &CCanaryApp::OnCanaryTimer, this);
        m_timer.StartOnce(1);
        return true;
    }
    int OnExit() override
    {
        if (m_thread.joinable())
            m_thread.join();
        return wxApp::OnExit();
    }

private:
    void OnCanaryTimer(wxTimerEvent&)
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
        ExitMainLoop();
    }

    wxString m_mode;
    wxTimer m_timer;
    std::thread m_thread;
};
}  // namespace

wxIMPLEMENT_APP(CCanaryApp);
