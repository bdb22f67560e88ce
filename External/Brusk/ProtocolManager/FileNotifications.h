// Deferred file-manager reports: each forwards one call to the receiver
// chosen when it was made, once the entries queued before it have run.
#pragma once

#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"
#include "External/Brusk/ProtocolManager/FileRequests.h"

namespace Brusk::ProtocolManager
{
// Carries the receiver and partition for the notifications below; a derived class adds the values
// its call needs and an Execute that makes the call.
class CFTNotifyBase : public CFTBaseQueueEntry
{
public:
    bool WasSynchronous() const override { return true; }

protected:
    // The partition goes to the queue-entry base; derived Execute methods read it back as
    // m_partition.
    CFTNotifyBase(Brusk::FileManager::ICallback* receiver, uint32_t partition)
        : CFTBaseQueueEntry(partition), m_receiver(receiver)
    {
    }

    // Execute calls through this without a null check, so it must be non-null and the receiver
    // must live until the entry has run.
    Brusk::FileManager::ICallback* m_receiver;  // not owned
};

class CFTNotifyState final : public CFTNotifyBase
{
public:
    // Both states have the same type, so the compiler won't catch them swapped; Execute passes
    // them on in this order.
    CFTNotifyState(Brusk::FileManager::ICallback* receiver, uint32_t partition, Brusk::FileManager::ICallback::EState state,
                   Brusk::FileManager::ICallback::EState state2, const wxString& text)
        : CFTNotifyBase(receiver, partition), m_state(state), m_state2(state2), m_text(text)
    {
    }
    int Execute() override;

private:
    Brusk::FileManager::ICallback::EState m_state;
    Brusk::FileManager::ICallback::EState m_state2;
    // Held by value because the caller's string may be gone by the time the entry runs.
    wxString m_text;
};

class CFTNotifyPartitionState final : public CFTNotifyBase
{
public:
    // The file objects stay the partition image's; it must keep them until
    // this entry has run.
    CFTNotifyPartitionState(Brusk::FileManager::ICallback* receiver, uint32_t partition,
                            Brusk::FileManager::ICallback::EResult result,
                            const Brusk::Protocol::FileTransfer::CFilePtrList& files,
                            const Brusk::Protocol::FileTransfer::CPartInfo& info, const wxString& text)
        : CFTNotifyBase(receiver, partition), m_result(result), m_files(files), m_info(info), m_text(text)
    {
    }
    // Passes info before files, the reverse of the constructor's order.
    int Execute() override;

private:
    Brusk::FileManager::ICallback::EResult m_result;
    Brusk::Protocol::FileTransfer::CFilePtrList m_files;
    Brusk::Protocol::FileTransfer::CPartInfo m_info;
    wxString m_text;
};

class CFTNotifyCommandBase : public CFTNotifyBase
{
protected:
    CFTNotifyCommandBase(Brusk::FileManager::ICallback* receiver, uint32_t partition,
                         Brusk::FileManager::ICallback::ECommand command)
        : CFTNotifyBase(receiver, partition), m_command(command)
    {
    }

    // Read by the started and progress calls; the completed one takes its command from m_info
    // instead.
    Brusk::FileManager::ICallback::ECommand m_command;
};

class CFTNotifyStarted final : public CFTNotifyCommandBase
{
public:
    CFTNotifyStarted(Brusk::FileManager::ICallback* receiver, uint32_t partition,
                     Brusk::FileManager::ICallback::ECommand command, const wxString& text)
        : CFTNotifyCommandBase(receiver, partition, command), m_text(text)
    {
    }
    int Execute() override;

private:
    wxString m_text;
};

class CFTNotifyProgress final : public CFTNotifyCommandBase
{
public:
    CFTNotifyProgress(Brusk::FileManager::ICallback* receiver, uint32_t partition,
                      Brusk::FileManager::ICallback::ECommand command, const Brusk::FileManager::ICallback::SInfo& info)
        : CFTNotifyCommandBase(receiver, partition, command), m_info(info)
    {
    }
    // The receiver's answer (cancel or not) has no one left to hear it.
    int Execute() override;

private:
    // Set at construction, so several queued entries each report their own figures rather than the
    // latest ones.
    Brusk::FileManager::ICallback::SInfo m_info;
};

class CFTNotifyCompleted final : public CFTNotifyCommandBase
{
public:
    // The bases are built before m_info, so they must read the parameter, not the member. An info
    // whose spec.partition is 3 gives the entry partition 3, so entry and report agree.
    CFTNotifyCompleted(Brusk::FileManager::ICallback* receiver, const Brusk::FileManager::ICallback::SCmdInfo& info)
        : CFTNotifyCommandBase(receiver, info.spec.partition, info.command), m_info(info)
    {
    }
    int Execute() override;

private:
    Brusk::FileManager::ICallback::SCmdInfo m_info;
};
}  // namespace Brusk::ProtocolManager
