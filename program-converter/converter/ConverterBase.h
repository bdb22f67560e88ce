#pragma once

// State and toolkit of every section converter. A failed transfer adds a
// remark to the current report layer, raises the result to Failed and throws
// the int 1; the conversion drivers catch it.

#include "program-converter/report/ConversionResult.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

class CArchive;
namespace programConverter
{
struct SProgramReport;
}

class CConverterBase
{
public:
    using ValueMap = std::function<int(int)>;

    CConverterBase(CArchive& dest, CArchive& src, programConverter::SProgramReport& report, SConversionConfig config);

    void setSrcBuffer(int buffer) { m_srcBuffer = buffer; }
    void setDestBuffer(int buffer) { m_destBuffer = buffer; }
    void setReportLayer(std::string layer) { m_reportLayer = std::move(layer); }
    void pushBackReport(std::string message);
    // Never lowers the result.
    void setConversionResult(programConverter::EConversionResult result);
    int getConversionResult() const { return m_conversionResult; }

    int get(int param);
    int get(int buffer, int param);
    void set(int param, int value);
    void set(int buffer, int param, int value);

    void copyParam(int destParam, int srcParam, int count);
    // Both sides in the destination archive, with destination-layout indices.
    void copyParamFromDest(int destBuffer, int destParam, int srcBuffer, int srcParam, int count);
    void convertParam(int destParam, int srcParam, const ValueMap& map, int count);

    void _copyParam(CArchive& dest, const CArchive& src, int destBuffer, int destParam, int srcBuffer, int srcParam,
                    int count);
    void _convertParam(CArchive& dest, const CArchive& src, int destBuffer, int destParam, int srcBuffer, int srcParam,
                       const ValueMap& map, int count);

protected:
    [[noreturn]] void fail(std::string message);

    programConverter::SProgramReport& m_report;
    SConversionConfig m_config;
    int m_srcBuffer;
    int m_destBuffer;
    std::string m_reportLayer;
    int m_conversionResult = 0;
    CArchive& m_src;
    CArchive& m_dest;
};

// Typed facade over CConverterBase for one pair of layouts: destination buffer
// and parameter enumerations first, then the source's.
template <typename DstBuffer, typename DstParam, typename SrcBuffer, typename SrcParam>
class CConverterBaseStrict : protected CConverterBase
{
public:
    using CConverterBase::CConverterBase;
    using CConverterBase::getConversionResult;
    using CConverterBase::pushBackReport;
    using CConverterBase::setConversionResult;
    using CConverterBase::setReportLayer;
    using ValueMap = CConverterBase::ValueMap;

    void setSrcBuffer(SrcBuffer buffer) { CConverterBase::setSrcBuffer(int(buffer)); }
    void setDestBuffer(DstBuffer buffer) { CConverterBase::setDestBuffer(int(buffer)); }
    // The report layer, source buffer and destination buffer of one step.
    void selectLayer(DstBuffer dest, SrcBuffer src, std::string layerName)
    {
        setReportLayer(std::move(layerName));
        setSrcBuffer(src);
        setDestBuffer(dest);
    }
    int get(SrcParam param) { return CConverterBase::get(int(param)); }
    int get(SrcBuffer buffer, SrcParam param) { return CConverterBase::get(int(buffer), int(param)); }
    void set(DstParam param, int value) { CConverterBase::set(int(param), value); }
    void set(DstBuffer buffer, DstParam param, int value) { CConverterBase::set(int(buffer), int(param), value); }
    void copyParam(DstParam destParam, SrcParam srcParam, int count)
    {
        CConverterBase::copyParam(int(destParam), int(srcParam), count);
    }
    void copyParamFromDest(DstBuffer destBuffer, DstParam destParam, DstBuffer srcBuffer, DstParam srcParam, int count)
    {
        CConverterBase::copyParamFromDest(int(destBuffer), int(destParam), int(srcBuffer), int(srcParam), count);
    }
    void convertParam(DstParam destParam, SrcParam srcParam, const ValueMap& map, int count)
    {
        CConverterBase::convertParam(int(destParam), int(srcParam), map, count);
    }
};

// Copies each (destination, source) parameter pair with a count of 1.
template <class Converter, class DestParam, class SrcParam, size_t N>
void copyPairs(Converter& converter, const std::pair<DestParam, SrcParam> (&pairs)[N])
{
    for (const auto& [dest, src] : pairs)
        converter.copyParam(dest, src, 1);
}
