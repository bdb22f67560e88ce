#pragma once

// The base of the section converters of both pairs into Arden 6.

#include "program-converter/converter/ConverterBase.h"
#include "program-converter/layouts/arden6_archive.h"

namespace arden6
{
// Held on the driver's stack and destroyed by exact type: no virtual destructor.
template <typename SrcBuffer, typename SrcParam>
class CSectionConverter : public CConverterBaseStrict<EBuffer, EParam, SrcBuffer, SrcParam>
{
public:
    using CConverterBaseStrict<EBuffer, EParam, SrcBuffer, SrcParam>::CConverterBaseStrict;

    // Throws the int 1 when the conversion cannot go on.
    virtual void copy() = 0;
};
}  // namespace arden6
