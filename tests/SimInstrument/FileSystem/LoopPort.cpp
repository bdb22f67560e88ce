/*
 * Links the host's protocols to the simulated instrument through two queues instead of USB.
 * SendAsync and the instrument's sink just store items; Pump takes them out one at a time and
 * hands them to the instrument or to the host's protocols. Late answers wait in a second queue
 * until their time has come. One mutex guards both queues and is released before a callback runs,
 * because callbacks queue new items themselves.
 */
#include "tests/SimInstrument/FileSystem/LoopPort.h"
#include "tests/support/LastingLoop.h"

#include <wx/app.h>
#include <wx/stopwatch.h>

namespace SimInstrument
{
CLoopPort::CLoopPort(CSimFileTransfer& instrument, unsigned peerRecvBufferSize)
    : m_instrument(instrument), m_peerRecvBufferSize(peerRecvBufferSize)
{
    m_instrument.SetSink([this](FtBytes frame, unsigned delayMs) {
        SItem item{EKind::eFromInstrument, std::move(frame)};
        item.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        std::lock_guard<std::mutex> lock(m_lock);
        (delayMs ? m_delayed : m_queue).push_back(std::move(item));
    });
    // The cut is queued so that it reaches the host after what is already on
    // its way, the way a pulled cable does.
    m_instrument.SetDisconnect([this] { Push(SItem{EKind::eDisconnect, {}}); });
}

CLoopPort::~CLoopPort()
{
    // The callbacks hold this, so they must be gone before the port is.
    m_instrument.SetSink(nullptr);
    m_instrument.SetDisconnect(nullptr);
}

void CLoopPort::Push(SItem item)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(std::move(item));
}

void CLoopPort::Connect()
{
    m_connected = true;
    OnOpen();
}

void CLoopPort::Disconnect()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.clear();
        m_delayed.clear();
    }
    // A repeated call, or a cut without a connection, still empties the queues but tells the
    // protocols nothing.
    if (!m_connected)
        return;
    m_connected = false;
    OnClose();
}

size_t CLoopPort::GetDelayedCnt() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_delayed.size();
}

unsigned CLoopPort::Send(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame)
{
    return SendAsync(protocol, frame);
}

unsigned CLoopPort::SendAsync(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame)
{
    // 0xFFFFFFFF marks a frame that was not queued; ids of queued frames start at 1.
    if (!m_connected)
        return 0xFFFFFFFF;
    SItem item{EKind::eToInstrument, {}};
    // GetPos counts bits: a position of 160 gives 20 bytes.
    item.bytes.assign(frame.GetBuffer(), frame.GetBuffer() + frame.GetPos() / 8);
    item.id = ++m_nextId;
    item.protocol = protocol;
    ++m_sentCnt;
    Push(std::move(item));
    return m_nextId;
}

size_t CLoopPort::Pump()
{
    size_t steps = 0;
    for (;;)
    {
        SItem item;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto now = std::chrono::steady_clock::now();
            // Due answers join the back of the queue in the order they were stored, not by due
            // time, so they come behind frames already waiting.
            for (auto it = m_delayed.begin(); it != m_delayed.end();)
            {
                if (it->due <= now)
                {
                    m_queue.push_back(std::move(*it));
                    it = m_delayed.erase(it);
                }
                else
                    ++it;
            }
            if (m_queue.empty())
                return steps;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        ++steps;
        switch (item.kind)
        {
        case EKind::eToInstrument:
            // The send completes as the instrument takes the frame, before
            // its answer can arrive.
            Push(SItem{EKind::eSendDone, {}, item.id, item.protocol});
            // The instrument's sink takes m_lock during this call, so the lock must be free by
            // now.
            m_instrument.Receive(item.bytes);
            break;
        case EKind::eSendDone:
            // The link may have closed, or the protocol gone, since the frame was queued; the
            // pointer is used only while it is still registered.
            if (m_connected && IsProtocolHandlerRegistered(item.protocol))
                item.protocol->OnSendDone(int(item.id));
            break;
        case EKind::eFromInstrument:
            if (m_connected)
            {
                Pellix::CBitStreamI stream(item.bytes.data(), unsigned(item.bytes.size() * 8));
                OnReceive(stream);
            }
            break;
        case EKind::eDisconnect:
            Disconnect();
            break;
        }
    }
}

bool PumpUntil(CLoopPort& port, const std::function<bool()>& done, long timeoutMs)
{
    wxEventLoop* const loop = &KorvaloTest::LastingLoop();
    wxEventLoopActivator active(loop);
    wxStopWatch clock;
    for (;;)
    {
        // Pumping comes before the check, so traffic already queued can fulfil done even with a
        // timeout of 0.
        port.Pump();
        if (done())
            return true;
        if (clock.Time() > timeoutMs)
            return false;
        loop->DispatchTimeout(1);
        wxTheApp->ProcessPendingEvents();
    }
}
}  // namespace SimInstrument
