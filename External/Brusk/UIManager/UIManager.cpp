/*
 * Passes display requests to a protocol client and turns its answers into calls on one callback. A
 * request's return value does not carry the instrument's answer, which arrives later through the
 * On methods. The information reply sets the display kind and width; until then the width is 0 and
 * every non-empty text is left out, so SendInitAsync comes first. Accepted begins raise a depth
 * that accepted ends lower, and ShutdownNoAck reads it to see whether an end is owed.
 */
#include "External/Brusk/UIManager/UIManager.h"

namespace Brusk::UIManager
{
using Brusk::Protocol::UI::IUIFinish;

namespace UIManagerDetail
{
const wxString kSynchronizing = "Synchronizing";
// The small displays of kind 1 show the start-up text shortened.
constexpr unsigned kShortDisplayKind = 1;
constexpr unsigned kShortDisplayWidth = 15;

int Refused(unsigned clientResult)
{
    return clientResult == 0 ? ICommand::eOk : ICommand::eRefused;
}
}  // namespace UIManagerDetail

using namespace UIManagerDetail;

CUIManager::CUIManager(Pellix::Port::CPortBase* port)
    : m_client(std::make_unique<Brusk::Protocol::UI::CUIProtocol>(port, this))
{
}

CUIManager::~CUIManager() = default;

ICallback::EResult CUIManager::TranslateResult(unsigned result)
{
    return result <= 3 ? ICallback::EResult(result) : ICallback::eOther;
}

int CUIManager::SendInitAsync()
{
    return Refused(m_client->SendQueryInfoAsync());
}

int CUIManager::SendBeginAsync()
{
    const int result = Refused(m_client->SendBeginAsync());
    if (result == eOk)
        ++m_beginDepth;
    return result;
}

int CUIManager::SendEndAsync()
{
    const int result = Refused(m_client->SendEndAsync());
    if (result == eOk)
        --m_beginDepth;
    return result;
}

int CUIManager::SendTextAsyncNoAck(const wxString& text)
{
    wxString shown = text;
    // On kind 1 with width 15, "Synchronizing..." has 16 characters and loses its last dot. Other
    // texts that are too long are dropped below, still with eOk.
    if (m_displayKind == kShortDisplayKind && m_displayWidth <= kShortDisplayWidth && shown.StartsWith(kSynchronizing))
        shown.Truncate(m_displayWidth);
    if (shown.length() > m_displayWidth)
        return eOk;
    return Refused(m_client->SendTextAsync(shown));
}

int CUIManager::SendProgressAsyncNoAck(int value)
{
    if (value != m_lastProgress)
    {
        m_client->SendProgressAsync(value);
        m_lastProgress = value;
    }
    return eOk;
}

int CUIManager::ShutdownNoAck()
{
    if (m_beginDepth > 0)
    {
        // Set before the end request goes out, so that OnEndSent finds it when the answer comes.
        m_shutdown = true;
        SendEndAsync();
    }
    return eOk;
}

void CUIManager::OnInfoRecevied(IUIFinish::EResult result, int count, const Pellix::Protocol::UI::SDispAttr* table)
{
    ICallback::EResult reported = TranslateResult(unsigned(result));
    // The table is read only when it has an entry; otherwise kind and width keep their values.
    if (result == IUIFinish::eAccepted && count >= 1)
    {
        m_displayKind = table[0].b;
        m_displayWidth = table[0].c;
        reported = ICallback::eSuccess;
    }
    if (m_callback)
        m_callback->OnInitSent(reported);
}

void CUIManager::OnBeginSent(IUIFinish::EResult result)
{
    if (m_callback)
        m_callback->OnBeginSent(TranslateResult(unsigned(result)));
}

void CUIManager::OnEndSent(IUIFinish::EResult result)
{
    if (m_shutdown)
        return;
    if (m_callback)
        m_callback->OnEndSent(TranslateResult(unsigned(result)));
}
}  // namespace Brusk::UIManager
