#pragma once

// The instrument id of every supported model. The value is also the
// instrument's USB product id, so the USB device filter, the product registry
// and the main window's list of accepted instruments share this one table.

#include <cstdint>

namespace Pellix
{
enum EInstrumentId : int32_t
{
    eInstrumentId_Any = -2,  // device filter wildcard and the placeholder description
    eInstrumentId_Vorta = 3,
    eInstrumentId_Quenta = 5,
    eInstrumentId_Kaldo3 = 7,
    eInstrumentId_VortaEX = 8,
    eInstrumentId_R2 = 9,
    eInstrumentId_Kaldo3HP = 11,
    eInstrumentId_R2D = 12,
    eInstrumentId_Arden = 32,
    eInstrumentId_Vorta2 = 33,
    eInstrumentId_Arden2 = 34,
    eInstrumentId_Kaldo4 = 35,
    eInstrumentId_Jussa4 = 36,
    eInstrumentId_JussaA1 = 37,
    eInstrumentId_Vorta3 = 38,
    eInstrumentId_Kaldo5 = 39,
    eInstrumentId_Arden3 = 40,
    eInstrumentId_Kaldo6 = 41,
    eInstrumentId_Arden4 = 42,
    eInstrumentId_Dorsa = 43,
    eInstrumentId_Quenta2 = 44,
    eInstrumentId_Arden5 = 45,
    eInstrumentId_Vorta4 = 46,
    eInstrumentId_Dorsa2 = 56,
    eInstrumentId_Arden6 = 57,
    eInstrumentId_Hobra3 = 58,
};

// The 25 known ids in ascending order.
inline constexpr EInstrumentId kKnownInstrumentIds[] = {
    eInstrumentId_Vorta,   eInstrumentId_Quenta,  eInstrumentId_Kaldo3,  eInstrumentId_VortaEX, eInstrumentId_R2,
    eInstrumentId_Kaldo3HP, eInstrumentId_R2D,    eInstrumentId_Arden,   eInstrumentId_Vorta2,  eInstrumentId_Arden2,
    eInstrumentId_Kaldo4,  eInstrumentId_Jussa4,  eInstrumentId_JussaA1, eInstrumentId_Vorta3,  eInstrumentId_Kaldo5,
    eInstrumentId_Arden3,  eInstrumentId_Kaldo6,  eInstrumentId_Arden4,  eInstrumentId_Dorsa,   eInstrumentId_Quenta2,
    eInstrumentId_Arden5,  eInstrumentId_Vorta4,  eInstrumentId_Dorsa2,  eInstrumentId_Arden6,  eInstrumentId_Hobra3,
};
inline constexpr unsigned kKnownInstrumentIdCnt = sizeof(kKnownInstrumentIds) / sizeof(kKnownInstrumentIds[0]);

constexpr bool IsKnownInstrumentId(int32_t id)
{
    for (EInstrumentId known : kKnownInstrumentIds)
        if (known == id)
            return true;
    return false;
}
}  // namespace Pellix
