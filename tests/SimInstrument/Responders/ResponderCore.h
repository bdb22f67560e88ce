// What the simulated instrument's protocol responders share: a lock, a log
// of the requests received and the "stay silent" fault.
//
// A responder is one protocol object of the instrument, built from the
// protocol library's message classes on the device's own port and
// registered there for its protocol id; it unregisters when destroyed,
// after the frame it may be receiving, and gets none later. Requests arrive on
// the device's I/O thread, configuration and unsolicited sends on the
// test's thread; the lock keeps them apart.
#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "tests/SimInstrument/SimDevice.h"

#include <mutex>
#include <string>
#include <vector>

namespace SimInstrument
{
class CResponderCore
{
public:
    virtual ~CResponderCore() = default;

    // The requests received, oldest first, each as its name and fields.
    std::vector<std::string> GetLog() const;
    void ClearLog();
    // A silent instrument logs what it receives and answers nothing.
    void SetSilent(bool silent);

protected:
    explicit CResponderCore(CSimDevice& device) : m_device(device) {}

    // With the lock held.
    void Log(std::string entry) { m_log.push_back(std::move(entry)); }
    // Writes the message into a frame and sends it through the protocol it
    // belongs to, unless the instrument is silent. Returns whether it went.
    bool Answer(const Pellix::Port::CMsgBase& msg);
    // The same, also when silent: for what the instrument sends unasked.
    bool SendUnasked(const Pellix::Port::CMsgBase& msg);

    CSimDevice& m_device;
    mutable std::mutex m_lock;
    bool m_silent = false;
    std::vector<std::string> m_log;
};
}  // namespace SimInstrument
