/*
 * Hands the stored on or off flag to the client and returns 0, which says nothing about the
 * client's success.
 */
#include "External/Brusk/ProtocolManager/ClientRequests.h"

#include "External/Brusk/Protocol/InstrCtrl/InstrCtrl.h"
#include "External/Brusk/Protocol/MIDIX/MIDIX.h"

namespace Brusk::ProtocolManager
{
int CInstrCtrlEnable::Execute()
{
    m_client->SendStrokePlayedEnable(m_enable);
    return 0;
}

int CMIDIXEnable::Execute()
{
    m_client->Enable(m_enable);
    return 0;
}
}  // namespace Brusk::ProtocolManager
