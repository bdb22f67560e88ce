#pragma once

// The section converters from an Arden 5 program to an Arden 6 program. The
// Arden 5 program has one effects section for the whole program and keeps
// the slot enables in its common buffer; names and codings differ in places.

#include "program-converter/converter/ConverterBase.h"
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/arden6_archive.h"

#include <string>

namespace arden5ToArden6
{
// Held on the driver's stack and destroyed by exact type: no virtual destructor.
class CBaseConverter : public CConverterBaseStrict<arden6::EBuffer, arden6::EParam, arden5::EBuffer, arden5::EParam>
{
public:
    using CConverterBaseStrict::CConverterBaseStrict;
    // Throws the int 1 when the conversion cannot go on.
    virtual void copy() = 0;
    // The Arden 6 keyboard zone of an Arden 5 zone; throws the int 1 outside 0 to 3.
    int MapKbdZone(int zone);
};

class CMultiConverter : public CBaseConverter
{
public:
    using CBaseConverter::CBaseConverter;
    void copy() override;
};

class CPianoConverter : public CBaseConverter
{
public:
    using CBaseConverter::CBaseConverter;
    void copy() override;
    void copyLayer(arden6::EBuffer dest, arden5::EBuffer src, std::string layerName);
};

class CSynthConverter : public CBaseConverter
{
public:
    using CBaseConverter::CBaseConverter;
    void copy() override;
    void copyLayer(arden6::EBuffer dest, arden5::EBuffer src, std::string layerName);
};
}  // namespace arden5ToArden6
