/*
 * Each entry makes one call on the display through the base's Execute, which turns a null display
 * or a non-zero answer into a failure with the text given at construction. The flag passed to the
 * base decides whether the queue waits: information, begin and end wait for an answer, while text,
 * progress and shutdown let it go straight on.
 */
#include "External/Brusk/ProtocolManager/UIRequests.h"

#include "External/Brusk/UIManager/UIManager.h"

namespace Brusk::ProtocolManager
{
using UICommand = Brusk::UIManager::ICommand;

CUIReqBase::CUIReqBase(UICommand* ui, const char* failure, bool synchronous)
    : m_ui(ui), m_failure(failure), m_synchronous(synchronous)
{
}

// Without a display the entry fails with its own message instead of crashing.
int CUIReqBase::Execute()
{
    // The null test comes first, so Call never runs without a display.
    if (m_ui && Call(*m_ui) == 0)
        return 0;
    m_error.message = m_failure;
    return 1;
}

CUIReqInfo::CUIReqInfo(UICommand* ui) : CUIReqBase(ui, "Unable to execute UIInfo", false) {}

int CUIReqInfo::Execute()
{
    // Checked ahead of the base, whose general failure text would otherwise be reported for a null
    // display too.
    if (!m_ui)
    {
        m_error.message = "UIManager is null";
        return 1;
    }
    return CUIReqBase::Execute();
}

int CUIReqInfo::Call(UICommand& ui)
{
    return ui.SendInitAsync();
}

CUIReqBegin::CUIReqBegin(UICommand* ui) : CUIReqBase(ui, "Unable to execute UIBegin", false) {}

int CUIReqBegin::Call(UICommand& ui)
{
    return ui.SendBeginAsync();
}

CUIReqEnd::CUIReqEnd(UICommand* ui) : CUIReqBase(ui, "Unable to execute UIEnd", false) {}

int CUIReqEnd::Call(UICommand& ui)
{
    return ui.SendEndAsync();
}

CUIReqText::CUIReqText(UICommand* ui, const wxString& text)
    : CUIReqBase(ui, "Unable to execute UIReqText", true), m_text(text)
{
}

int CUIReqText::Call(UICommand& ui)
{
    return ui.SendTextAsyncNoAck(m_text);
}

CUIReqProgress::CUIReqProgress(UICommand* ui, int32_t value)
    : CUIReqBase(ui, "Unable to execute UIReqProgress", true), m_value(value)
{
}

int CUIReqProgress::Call(UICommand& ui)
{
    return ui.SendProgressAsyncNoAck(m_value);
}

CUIShutdownNoAck::CUIShutdownNoAck(UICommand* ui) : CUIReqBase(ui, "Unable to execute UIShutdown", true) {}

int CUIShutdownNoAck::Call(UICommand& ui)
{
    return ui.ShutdownNoAck();
}
}  // namespace Brusk::ProtocolManager
