// Request entries that switch the instrument-control and note-forwarding
// reports on or off. Their outcome arrives with the client's reply.
#pragma once

#include "External/Brusk/ProtocolManager/Queue.h"

namespace Brusk::Protocol::InstrCtrl
{
class CInstrCtrl;
}
namespace Brusk::Protocol::MIDIX
{
class CMIDIX;
}

namespace Brusk::ProtocolManager
{
class CInstrCtrlEnable : public CQueueEntry
{
public:
    CInstrCtrlEnable(Brusk::Protocol::InstrCtrl::CInstrCtrl* client, bool enable) : m_client(client), m_enable(enable) {}
    int Execute() override;
    bool WasSynchronous() const override { return false; }

private:
    Brusk::Protocol::InstrCtrl::CInstrCtrl* m_client;  // not owned
    bool m_enable;
};

class CMIDIXEnable : public CQueueEntry
{
public:
    CMIDIXEnable(Brusk::Protocol::MIDIX::CMIDIX* client, bool enable) : m_client(client), m_enable(enable) {}
    int Execute() override;
    bool WasSynchronous() const override { return false; }

private:
    Brusk::Protocol::MIDIX::CMIDIX* m_client;  // not owned
    bool m_enable;
};
}  // namespace Brusk::ProtocolManager
