/*
 * Carries frames both ways between a simulated USB device and the simulated file system, and
 * passes on link cuts.
 */
#include "tests/SimInstrument/FileSystem/DeviceLink.h"

#include "instrument-protocol/Port/Types.h"

#include <chrono>

namespace SimInstrument
{
void AttachFileSystem(CSimFileTransfer& fs, const std::shared_ptr<CSimDevice>& device)
{
    // Weak, so the callbacks kept by fs do not hold the device alive; later frames are dropped.
    std::weak_ptr<CSimDevice> weak = device;
    fs.SetSink([weak](FtBytes frame, unsigned delayMs) {
        if (auto d = weak.lock())
            d->QueueBulkIn(std::move(frame), std::chrono::milliseconds(delayMs));
    });
    fs.SetDisconnect([weak] {
        if (auto d = weak.lock())
            d->Disconnect();
    });
    // fs is captured by reference, so it must outlive this responder.
    device->RegisterResponder(Pellix::Port::eProtocolFileTransfer,
                              [&fs](CSimDevice&, const Bytes& frame) { fs.Receive(frame); });
}
}  // namespace SimInstrument
