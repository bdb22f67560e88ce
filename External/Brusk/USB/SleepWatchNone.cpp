#include "External/Brusk/USB/SleepWatch.h"

namespace Brusk::USB
{
// Built where the system bus library is missing: no sleep notifications, so
// devices are only closed when they leave.
std::unique_ptr<ISleepWatch> CreateSleepWatch(std::function<void()>, std::function<void()>) { return nullptr; }
}  // namespace Brusk::USB
