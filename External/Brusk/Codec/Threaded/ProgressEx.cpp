#include "External/Brusk/Codec/Threaded/ProgressEx.h"

namespace Brusk::Codec::Util
{
void CProgressEx::OnLog(const std::string& text)
{
    std::lock_guard<std::mutex> hold(m_receiverLock);
    if (m_receiver)
        m_receiver->OnLog(wxString::FromUTF8(text.data(), text.size()));
}

void CProgressEx::Detach()
{
    std::lock_guard<std::mutex> hold(m_receiverLock);
    m_receiver = nullptr;
}
}  // namespace Brusk::Codec::Util
