#pragma once

#include "External/Brusk/Codec/Threaded/StrokeIO.h"
#include "External/Brusk/Codec/TQ1/Progress.h"

#include <mutex>

namespace Brusk::Codec::Util
{
// The encode driver's statistics sink: passes the encoder's log lines on to
// the driver's progress receiver. Stroke threads may still log after the
// driver has let go of its receiver, so the receiver can be detached.
class CProgressEx : public CProgress
{
public:
    // Lines are converted on the stroke threads; only their hand-over to
    // the receiver is locked.
    explicit CProgressEx(IProgress& receiver) : CProgress(SLogsApart{}), m_receiver(&receiver) {}

    void OnLog(const std::string& text) override;
    // From here on log lines go nowhere.
    void Detach();

private:
    Brusk::Thread::CBriefLock m_receiverLock;
    IProgress* m_receiver;
};
}  // namespace Brusk::Codec::Util
