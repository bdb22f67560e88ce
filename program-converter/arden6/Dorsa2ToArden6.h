#pragma once

// The section converters from a Dorsa 2 program (at version 1.2) to an
// Arden 6 program. The two layouts share their buffers and most parameters.

#include "program-converter/arden6/Arden6ConverterBase.h"
#include "program-converter/layouts/dorsa2_archive.h"

#include <string>

namespace dorsa2ToArden6
{
using CBaseConverter = arden6::CSectionConverter<dorsa2::EBuffer, dorsa2::EParam>;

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
    void copyLayer(arden6::EBuffer dest, dorsa2::EBuffer src, std::string layerName);
};

class CSynthConverter : public CBaseConverter
{
public:
    using CBaseConverter::CBaseConverter;
    void copy() override;
    void copyLayer(arden6::EBuffer dest, dorsa2::EBuffer src, std::string layerName);
};

class CEffectConverter : public CBaseConverter
{
public:
    using CBaseConverter::CBaseConverter;
    void copy() override;
    void copyLayer(arden6::EBuffer dest, dorsa2::EBuffer src);
};
}  // namespace dorsa2ToArden6
