#pragma once

#include "instrument-protocol/Common/InstrumentId.h"

#include <cstdint>

namespace Brusk::Product
{
// What the connected instrument reported. OS versions are in hundredths (510
// is 5.10); all ones as OS version and build marks capabilities built only to
// ask for version limits; OS version 1 with build 1 is a development instrument.
struct SCaps
{
    uint32_t id = 0;  // a Pellix::EInstrumentId
    uint32_t osVersion = 0;
    uint32_t build = 0;
    uint32_t ftVersion = 0;
    uint32_t model = 0;
};

// No upper OS version limit.
constexpr unsigned kVersionUnlimited = 0xEFFFFFFF;
}  // namespace Brusk::Product

namespace Brusk::SoundLibrary
{
// A Sound Library category id: x in bits 0-15, y in bits 16-31; all ones is
// no category. The Sound Library declares the same alias.
using CategoryID = uint32_t;
}  // namespace Brusk::SoundLibrary
