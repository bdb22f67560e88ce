#pragma once

// The common base of the user-level features, and the owner interface
// through which a feature reports its start and end, texts, progress, the
// cancel button and the files the views are to select.

#include "External/Brusk/FileManager/Command/Callback.h"

#include <functional>
#include <source_location>
#include <string>
#include <vector>

class wxDialog;

namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::Feature
{
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// Where the standard library has no source_location (older clang with this
// libstdc++), the calling function's plain name serves.
struct CallSite
{
    static constexpr CallSite current(const char* function = __builtin_FUNCTION()) { return CallSite{function}; }
    constexpr const char* function_name() const { return m_function; }
    const char* m_function = "";
};
#endif
}  // namespace Brusk::FileManager::Feature

namespace Brusk::FileManager::Feature
{
class CFeatureBase;
class CProgCalc;

// Nothing is ever deleted through this interface.
class IFeature
{
public:
    virtual void Feature_OnStarted(CFeatureBase* feature) = 0;
    virtual void Feature_OnCompleted(CFeatureBase* feature) = 0;
    virtual void Feature_SetStatusLabel(CFeatureBase* feature, const wxString& text) = 0;
    virtual void Feature_ShowErrorDialog(CFeatureBase* feature, const wxString& message, const wxString& caption) = 0;
    // 1 when the user pressed the cancel button, else 0; the percentage field
    // carries the feature's total progress.
    virtual int Feature_SetProgress(CFeatureBase* feature, const ICallback::SInfo& info) = 0;
    virtual void Feature_CancelEnable(CFeatureBase* feature, bool enable) = 0;
    virtual void Feature_SetFocus(CFeatureBase* feature, const std::vector<SFileSpec>& files) = 0;

protected:
    ~IFeature() = default;
};

// A feature hears the file manager's reports only while it is working.
class CFeatureBase : public ICallback
{
public:
    CFeatureBase(ICommandEx& command, IFeature& owner);
    ~CFeatureBase() override;
    CFeatureBase(const CFeatureBase&) = delete;
    CFeatureBase& operator=(const CFeatureBase&) = delete;

    // The connection calls these on the working feature.
    virtual void OnReady() = 0;
    virtual void OnBusy() = 0;
    virtual void OnClose() = 0;
    virtual void OnError(const wxString& text) = 0;

    // Every dialog and message box of a feature is shown through here, so that
    // the connection never deletes a feature under its own modal loop.
    int ShowModal(wxDialog& dialog, CallSite where = CallSite::current());
    // The same guard around code that turns the event loop (a message box
    // shown by other code, an archive's progress).
    int RunGuarded(const std::function<int()>& run, CallSite where = CallSite::current());
    bool IsInModal() const { return m_modalCnt > 0; }
    // Set when the connection closes. A feature that finds it set after a
    // modal call returns stops at once: it issues no command, reads no
    // partition image and reports nothing, since the connection and its
    // images may be gone.
    void SetClosing() { m_closing = true; }
    bool IsClosing() const { return m_closing; }
    // Deletes the feature at once, or, while one of its modal calls runs,
    // marks it closing and deletes it on the event-loop turn after the last
    // of them has returned.
    static void S_Delete(CFeatureBase* feature);

    // Test hook: answers every modal call in place of the dialog (the dialog
    // is not shown); an empty function shows the dialogs again.
    using ModalHook = std::function<int(CFeatureBase& feature, wxDialog& dialog)>;
    static void S_SetModalHookForTests(ModalHook hook);

protected:
    ICommandEx& m_command;
    IFeature& m_owner;
    CProgCalc* m_progCalc;  // owned, never null

private:
    // Runs what turns the event loop, named by where it runs from.
    int Guarded(const std::function<int()>& run, const std::string& where);
    void DeleteWhenFree();

    unsigned m_modalCnt = 0;
    bool m_closing = false;
    bool m_deleteWhenFree = false;
    bool m_deletePosted = false;
};
}  // namespace Brusk::FileManager::Feature
