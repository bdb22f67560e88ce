// The platform backend for real instruments, on libusb-1.0.
#pragma once

#include "External/Brusk/USB/USBBackend.h"

#include <functional>

namespace Brusk::USB
{
// How the backend hands hot-plug news to the GUI thread. The default queues
// the call on the application object; without one the news is dropped and
// only scans find devices.
using GuiPoster = std::function<void(std::function<void()>)>;

std::shared_ptr<IUSBBackend> CreateLibusbBackend(GuiPoster poster);
}  // namespace Brusk::USB
