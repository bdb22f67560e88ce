#pragma once

// The section converters from an Arden 5 program to an Arden 6 program. The
// Arden 5 program has one effects section for the whole program and keeps
// the slot enables in its common buffer; names and codings differ in places.

#include "program-converter/arden6/Arden6ConverterBase.h"
#include "program-converter/layouts/arden5_archive.h"

#include <string>

namespace arden5ToArden6
{
class CBaseConverter : public arden6::CSectionConverter<arden5::EBuffer, arden5::EParam>
{
public:
    using CSectionConverter::CSectionConverter;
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

// The section that one pass of the effect converter fills.
enum ELayer : int
{
    Piano = 0,
    Synth = 1,
};

// Distributes the program-wide Arden 5 effect units into the effect buffers
// of the layers that each unit's source selector names, and moves the reverb.
// A selector it cannot place fails the conversion without throwing: the other
// section and the reverb are still converted.
class CEffectConverter : public CBaseConverter
{
public:
    using CBaseConverter::CBaseConverter;
    void copy() override;

private:
    void copyLayer(ELayer section);
    // Each writes one unit into the current destination buffer.
    void copyFx1();
    void copyFx2();
    void copyDelay();
    void copyEq();
    void copyAmpComp();
    void copyReverb();
};

// The name of the effect unit that a source selector belongs to, for remarks;
// "Unknown" for any other parameter.
std::string allSourcesToString(arden5::EParam param);
}  // namespace arden5ToArden6
