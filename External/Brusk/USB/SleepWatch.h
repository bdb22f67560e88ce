// System sleep and wake notifications for the USB backend: open devices are
// closed before the system sleeps and matched again after it wakes.
#pragma once

#include <functional>
#include <memory>

namespace Brusk::USB
{
class ISleepWatch
{
public:
    virtual ~ISleepWatch() = default;
};

// Watches the system's sleep on the GUI thread's main loop; willSleep runs
// before the system sleeps (it holds the sleep back until then), didWake after
// it woke. Null when the system offers no such notification.
std::unique_ptr<ISleepWatch> CreateSleepWatch(std::function<void()> willSleep, std::function<void()> didWake);
}  // namespace Brusk::USB
