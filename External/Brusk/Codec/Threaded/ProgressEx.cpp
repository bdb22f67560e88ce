#include "External/Brusk/Codec/Threaded/ProgressEx.h"

namespace Brusk::Codec::Util
{
void CProgressEx::OnLog(const std::string& text)
{
    // Converted before the lock, which is then held for the hand-over only.
    const wxString line = wxString::FromUTF8(text.data(), text.size());
    std::lock_guard<Brusk::Thread::CBriefLock> hold(m_receiverLock);
    if (m_receiver)
        m_receiver->OnLog(line);
}

void CProgressEx::Detach()
{
    std::lock_guard<Brusk::Thread::CBriefLock> hold(m_receiverLock);
    m_receiver = nullptr;
}
}  // namespace Brusk::Codec::Util
