#include "External/Brusk/FileManager/Feature/Feature.h"

#include "External/Brusk/FileManager/Feature/Util.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/app.h>
#include <wx/dialog.h>

namespace Brusk::FileManager::Feature
{
namespace FeatureDetail
{
CFeatureBase::ModalHook& Hook()
{
    static CFeatureBase::ModalHook hook;
    return hook;
}

// "CClass::Method" of the function a loop runs from.
std::string Place(const CallSite& where)
{
    std::string name = where.function_name();
    name = name.substr(0, name.find('('));
    name = name.substr(name.rfind(' ') == std::string::npos ? 0 : name.rfind(' ') + 1);
    const size_t last = name.rfind("::");
    if (last != std::string::npos && last > 0)
        if (const size_t before = name.rfind("::", last - 1); before != std::string::npos)
            name = name.substr(before + 2);
    return name;
}
}  // namespace FeatureDetail

CFeatureBase::CFeatureBase(ICommandEx& command, IFeature& owner)
    : m_command(command), m_owner(owner), m_progCalc(new CProgCalc)
{
}

CFeatureBase::~CFeatureBase() { delete m_progCalc; }

void CFeatureBase::S_SetModalHookForTests(ModalHook hook) { FeatureDetail::Hook() = std::move(hook); }

int CFeatureBase::ShowModal(wxDialog& dialog, CallSite where)
{
    return Guarded(
        [&] {
            const ModalHook& hook = FeatureDetail::Hook();
            return hook ? hook(*this, dialog) : dialog.ShowModal();
        },
        FeatureDetail::Place(where) + " dialog " + Widget::CModalDepth::Describe(dialog));
}

int CFeatureBase::RunGuarded(const std::function<int()>& run, CallSite where)
{
    return Guarded(run, FeatureDetail::Place(where));
}

int CFeatureBase::Guarded(const std::function<int()>& run, const std::string& where)
{
    ++m_modalCnt;
    int answer;
    {
        // What runs here turns the event loop (a dialog, or a test's answer in its place).
        const Widget::CModalDepth::CScope loop;
        Widget::CModalDepth::Entering(where);
        answer = run();
    }
    if (--m_modalCnt == 0 && m_deleteWhenFree)
        DeleteWhenFree();
    return answer;
}

void CFeatureBase::DeleteWhenFree()
{
    // The caller of ShowModal still runs on this object, so the deletion waits
    // until control is back in the event loop; one posted deletion at a time.
    if (m_deletePosted || !wxTheApp)
        return;
    m_deletePosted = true;
    wxTheApp->CallAfter([this] {
        m_deletePosted = false;
        if (m_modalCnt == 0)
            delete this;
    });
}

void CFeatureBase::S_Delete(CFeatureBase* feature)
{
    if (!feature)
        return;
    if (!feature->IsInModal())
    {
        delete feature;
        return;
    }
    feature->SetClosing();
    feature->m_deleteWhenFree = true;
}
}  // namespace Brusk::FileManager::Feature
