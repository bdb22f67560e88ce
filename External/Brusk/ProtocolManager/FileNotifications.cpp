/*
 * Each Execute turns the values stored at construction into one call on the stored receiver, then
 * returns 0 whatever that call did.
 */
#include "External/Brusk/ProtocolManager/FileNotifications.h"

namespace Brusk::ProtocolManager
{
int CFTNotifyState::Execute()
{
    m_receiver->OnState(m_partition, m_state, m_state2, m_text);
    return 0;
}

int CFTNotifyPartitionState::Execute()
{
    m_receiver->OnPartitionState(m_partition, m_result, m_info, m_files, m_text, false);
    return 0;
}

int CFTNotifyStarted::Execute()
{
    m_receiver->OnCommandStarted(m_partition, m_command, m_text);
    return 0;
}

int CFTNotifyProgress::Execute()
{
    m_receiver->OnCommandProgress(m_partition, m_command, m_info);
    return 0;
}

int CFTNotifyCompleted::Execute()
{
    // Partition and command travel inside m_info, so neither is passed separately.
    m_receiver->OnCommandCompleted(m_info);
    return 0;
}
}  // namespace Brusk::ProtocolManager
