#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>

#include <algorithm>

namespace Brusk::Widget
{
namespace
{
unsigned s_depth = 0;

// Counts every dialog shown modally. It is registered before any other hook
// exists, so it is asked last: a hook that answers a dialog in its place (in
// tests) keeps it from being asked at all, and then counts through a CScope.
class CDepthHook : public wxModalDialogHook
{
public:
    CDepthHook() { Register(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        m_scopes.push_back(new CModalDepth::CScope);
        if (dialog)
            CModalDepth::Entering("dialog " + CModalDepth::Describe(*dialog));
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
        if (m_scopes.empty())
            return;
        CModalDepth::CScope* scope = m_scopes.back();
        m_scopes.pop_back();
        delete scope;
    }

private:
    std::vector<CModalDepth::CScope*> m_scopes;
};

CDepthHook s_hook;

CModalDepth::EntryHook& TheEntryHook()
{
    static CModalDepth::EntryHook hook;
    return hook;
}
}  // namespace

void CModalDepth::Entering(const std::string& where)
{
    // The hook may show a loop of its own; what it enters meanwhile is not passed on.
    static bool s_inHook = false;
    if (s_inHook || !TheEntryHook())
        return;
    s_inHook = true;
    const EntryHook hook = TheEntryHook();
    hook(where);
    s_inHook = false;
}

std::string CModalDepth::Describe(const wxDialog& dialog)
{
    const wxString title = dialog.GetTitle();
    return (title.empty() ? wxString(dialog.GetClassInfo()->GetClassName()) : title).utf8_string();
}

void CModalDepth::S_SetEntryHookForTests(EntryHook hook) { TheEntryHook() = std::move(hook); }

CModalDepth::CScope::CScope()
{
    Enter();
}

CModalDepth::CScope::~CScope()
{
    Leave();
}

CModalDepth::CListener::CListener()
{
    Listeners().push_back(this);
}

CModalDepth::CListener::~CListener()
{
    std::erase(Listeners(), this);
}

unsigned CModalDepth::Get()
{
    return s_depth;
}

bool CModalDepth::Nested()
{
    if (s_depth > 0)
        return true;
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop && loop->IsYielding();
}

bool CModalDepth::Yield(bool onlyIfNeeded)
{
    if (!wxTheApp)
        return false;
    const CScope loop;
    return wxTheApp->Yield(onlyIfNeeded);
}

void CModalDepth::Enter()
{
    ++s_depth;
}

void CModalDepth::Leave()
{
    if (s_depth == 0 || --s_depth > 0)
        return;
    // A listener may go away while it is told: the list is walked by copy.
    const std::vector<CListener*> listeners = Listeners();
    for (CListener* listener : listeners)
        if (std::find(Listeners().begin(), Listeners().end(), listener) != Listeners().end())
            listener->ModalDepth_OnOutermost();
}

std::vector<CModalDepth::CListener*>& CModalDepth::Listeners()
{
    static std::vector<CListener*> listeners;
    return listeners;
}
}  // namespace Brusk::Widget
