// Test doubles for the device manager's two listener interfaces: they record
// every call, in order, in one log shared by both, from any thread.
#pragma once

#include "External/Brusk/USB/USBMan.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace UsbTestSupport
{
// Fields that a call does not supply keep their defaults. The stream interface passes no port, so
// its calls are logged with port -1.
struct SCall
{
    std::string what;  // "added", "removed", "factory-error", "input", "interrupt", "written", "stream-error", "closed"
    int port = -1;
    Brusk::USB::CResult result;
    std::vector<uint8_t> bytes;
    unsigned long size = 0;
    void* userData = nullptr;
    int transactionId = -1;
    // Taken when the record is built, before Add takes the lock, so calls from two threads may be
    // logged in a slightly different order than their times.
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();

    SCall(std::string w, int p = -1, Brusk::USB::CResult r = {}, std::vector<uint8_t> b = {}, unsigned long s = 0,
          void* u = nullptr, int t = -1)
        : what(std::move(w)), port(p), result(r), bytes(std::move(b)), size(s), userData(u), transactionId(t)
    {
    }
};

class CLog
{
public:
    void Add(SCall call)
    {
        std::lock_guard l(m_lock);
        m_calls.push_back(std::move(call));
    }
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // adding calls.
    std::vector<SCall> Calls() const
    {
        std::lock_guard l(m_lock);
        return m_calls;
    }
    // Filters the copy from Calls() and takes no lock itself. Holding m_lock here would deadlock,
    // as std::mutex is not recursive.
    std::vector<SCall> Calls(const std::string& what) const
    {
        std::vector<SCall> out;
        for (auto& c : Calls())
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (auto& c : Calls())
            out.push_back(c.what);
        return out;
    }
    // Polls until the log holds at least count calls of that name, or returns false after ms.
    // Calls logged before the wait count too, so a test that wants only new ones must call Clear
    // first.
    bool WaitFor(const std::string& what, size_t count = 1, int ms = 20000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Calls(what).size() < count)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Clear()
    {
        std::lock_guard l(m_lock);
        m_calls.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<SCall> m_calls;
};

class CFactoryRecorder : public Brusk::USB::IFactoryCallback
{
public:
    explicit CFactoryRecorder(CLog& log) : m_log(log) {}
    void DeviceAddedCallback(signed char port) override { m_log.Add(SCall("added", port)); }
    void DeviceRemovedCallback(signed char port) override { m_log.Add(SCall("removed", port)); }
    // Port -1 tells this overload from the one below, which logs under the same name.
    void ErrorCallback(const Brusk::USB::CResult& r) override { m_log.Add(SCall("factory-error", -1, r)); }
    void ErrorCallback(signed char port, const Brusk::USB::CResult& r) override
    {
        m_log.Add(SCall("factory-error", port, r));
    }

private:
    CLog& m_log;
};

class CStreamRecorder : public Brusk::USB::IStreamCallback
{
public:
    explicit CStreamRecorder(CLog& log) : m_log(log) {}
    void InterruptInputCallback(const Brusk::USB::CResult& r, void* data, unsigned long size) override
    {
        // The bytes are copied because the buffer can be filled again by a later read. A size of 0
        // gives an empty vector.
        auto* b = static_cast<uint8_t*>(data);
        m_log.Add(SCall("interrupt", -1, r, std::vector<uint8_t>(b, b + size), size));
    }
    void BulkInputCallback(const Brusk::USB::CResult& r, void* data, unsigned long size) override
    {
        auto* b = static_cast<uint8_t*>(data);
        m_log.Add(SCall("input", -1, r, std::vector<uint8_t>(b, b + size), size));
    }
    void BulkWrittenCallback(const Brusk::USB::CResult& r, unsigned long size, void* userData, int id) override
    {
        // The callback gets a byte count but no data, so bytes stays empty.
        m_log.Add(SCall("written", -1, r, {}, size, userData, id));
    }
    void ErrorCallback(const Brusk::USB::CResult& r) override { m_log.Add(SCall("stream-error", -1, r)); }
    void StreamClosedCallback() override { m_log.Add(SCall("closed")); }

private:
    CLog& m_log;
};
}  // namespace UsbTestSupport
