// A host-side port wired straight to the simulated instrument's file-transfer
// side: the USB framing and CRC of the real link without the USB layers, so a
// test decides exactly when frames, send completions, opens and closes reach
// the protocols. Nothing moves until Pump is called.
#pragma once

#include "tests/SimInstrument/FileSystem/SimFileSystem.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace SimInstrument
{
class CLoopPort : public Pellix::Port::CPortUSBBase
{
public:
    explicit CLoopPort(CSimFileTransfer& instrument, unsigned peerRecvBufferSize = 0xC000);
    ~CLoopPort() override;

    // The link comes up: the protocols hear OnOpen.
    void Connect();
    // The link goes down: pending traffic is lost and the protocols hear OnClose.
    void Disconnect();
    bool IsConnected() const { return m_connected; }
    void SetPeerRecvBufferSize(unsigned size) { m_peerRecvBufferSize = size; }
    // A port error reaches every protocol.
    void InjectError(const Pellix::Port::SResult& result) { OnError(result); }

    // Delivers everything that is due, in order, until nothing is left that
    // is due; returns the number of steps taken.
    size_t Pump();
    // Frames held back by a late answer.
    size_t GetDelayedCnt() const;
    // Every frame the host sent, in order.
    size_t GetSentCnt() const { return m_sentCnt; }

    unsigned Send(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override;
    unsigned SendAsync(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override;
    void Reply(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override {}
    unsigned ReplyAsync(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override { return 0xFFFFFFFF; }
    void ReplyVoid() override {}
    unsigned GetPeerRecvBufferSize() const override { return m_peerRecvBufferSize; }
    const char* GetNativeErrorString(const Pellix::Port::SResult&) override { return "Simulated link error"; }

private:
    enum class EKind
    {
        eToInstrument,
        eSendDone,
        eFromInstrument,
        eDisconnect,
    };
    struct SItem
    {
        EKind kind;
        FtBytes bytes;
        unsigned id = 0;
        Pellix::Port::CProtocolBase* protocol = nullptr;
        std::chrono::steady_clock::time_point due{};
    };

    void Push(SItem item);

    CSimFileTransfer& m_instrument;
    unsigned m_peerRecvBufferSize;
    bool m_connected = false;
    unsigned m_nextId = 0;
    size_t m_sentCnt = 0;
    mutable std::mutex m_lock;
    std::deque<SItem> m_queue;
    std::deque<SItem> m_delayed;
};

// Runs an event loop (the clients' timers) while the port is pumped, until
// done holds (true) or timeoutMs passed (false).
bool PumpUntil(CLoopPort& port, const std::function<bool()>& done, long timeoutMs);
}  // namespace SimInstrument
