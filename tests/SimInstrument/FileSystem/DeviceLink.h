// Puts the simulated file system behind a simulated USB device, so the whole
// stack above the platform interface (USB manager, message port, client) talks
// to it as to an instrument.
#pragma once

#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/SimDevice.h"

#include <memory>

namespace SimInstrument
{
// Frames of the file-transfer protocol id reach fs; its answers go out on the
// device's bulk-in pipe, and a rule that cuts the link pulls the device's
// cable. A late answer holds up the device's bulk-in pipe for its delay, as a
// slow instrument does, while the request itself is taken at once.
void AttachFileSystem(CSimFileTransfer& fs, const std::shared_ptr<CSimDevice>& device);
}  // namespace SimInstrument
