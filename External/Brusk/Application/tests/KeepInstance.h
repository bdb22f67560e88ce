#pragma once

#include <wx/app.h>

namespace Brusk::AppTest
{
// Puts the test program's own application object back after a test made its own.
class CKeepInstance
{
public:
    CKeepInstance() : m_saved(wxAppConsole::GetInstance()) {}
    ~CKeepInstance() { Restore(); }
    CKeepInstance(const CKeepInstance&) = delete;
    CKeepInstance& operator=(const CKeepInstance&) = delete;
    void Restore() { wxAppConsole::SetInstance(m_saved); }

private:
    wxAppConsole* m_saved;
};
}  // namespace Brusk::AppTest
