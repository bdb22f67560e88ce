/*
 * Moves parameter values from a source archive to a destination archive, or within the
 * destination, and turns refused transfers into remarks. The short forms add the selected buffers
 * and hand over to _copyParam and _convertParam, so the buffers must be selected before those
 * forms are used. Remarks land in the current report layer and the result can only climb. Failures
 * raised here are thrown as an int, and values written before the throw stay in the destination.
 */
#include "program-converter/converter/ConverterBase.h"

#include "program-converter/archive/archive_base.h"
#include "program-converter/report/ProgramReport.h"

#include <algorithm>
#include <utility>

namespace ConverterBaseDetail
{
std::string nameOf(const CArchive& archive, int buffer, int param)
{
    const SArchiveConfig& config = archive.GetArchiveConfig();
    return config.bufferName(buffer) + " - " + config.paramName(param);
}
}  // namespace ConverterBaseDetail

using ConverterBaseDetail::nameOf;

CConverterBase::CConverterBase(CArchive& dest, CArchive& src, programConverter::SProgramReport& report,
                               SConversionConfig config)
    : m_report(report), m_config(config), m_src(src), m_dest(dest)
{
}

void CConverterBase::pushBackReport(std::string message)
{
    m_report.get(m_reportLayer).messages.push_back(std::move(message));
}

void CConverterBase::setConversionResult(programConverter::EConversionResult result)
{
    // Relies on the numeric order of the results: with 5 already recorded, a later Failed (2)
    // leaves 5 in place.
    m_conversionResult = std::max(m_conversionResult, int(result));
}

void CConverterBase::fail(std::string message)
{
    // Remark and result are recorded before the throw, so whoever catches the int finds both in
    // place.
    pushBackReport(std::move(message));
    setConversionResult(programConverter::Failed);
    throw 1;
}

int CConverterBase::get(int param) { return get(m_srcBuffer, param); }

int CConverterBase::get(int buffer, int param)
{
    try
    {
        return m_src.GetValue(buffer, param);
    }
    catch (int)
    {
        // An int thrown by the archive gets its remark here and is then rethrown unchanged. The
        // copy and convert loops read the archive directly and so add no such remark.
        pushBackReport("Unable to get " + nameOf(m_src, buffer, param) + "\n");
        setConversionResult(programConverter::Failed);
        throw;
    }
}

void CConverterBase::set(int param, int value) { set(m_destBuffer, param, value); }

void CConverterBase::set(int buffer, int param, int value)
{
    if (!m_dest.SetValue(buffer, param, value))
        fail("Unable to set " + nameOf(m_dest, buffer, param) + "\n");
}

void CConverterBase::copyParam(int destParam, int srcParam, int count)
{
    _copyParam(m_dest, m_src, m_destBuffer, destParam, m_srcBuffer, srcParam, count);
}

void CConverterBase::copyParamFromDest(int destBuffer, int destParam, int srcBuffer, int srcParam, int count)
{
    // Reads what the destination holds at this moment, so the source parameter must already have
    // been converted.
    _copyParam(m_dest, m_dest, destBuffer, destParam, srcBuffer, srcParam, count);
}

void CConverterBase::convertParam(int destParam, int srcParam, const ValueMap& map, int count)
{
    _convertParam(m_dest, m_src, m_destBuffer, destParam, m_srcBuffer, srcParam, map, count);
}

void CConverterBase::_copyParam(CArchive& dest, const CArchive& src, int destBuffer, int destParam, int srcBuffer,
                                int srcParam, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const SParamInfo& to = std::as_const(dest).GetBuffer(destBuffer).GetParamInfo(destParam + i);
        const SParamInfo& from = src.GetBuffer(srcBuffer).GetParamInfo(srcParam + i);
        // Checked per parameter, inside the loop: a run of three that differs at the third has
        // already written two. Two undeclared parameters have equal ranges and pass, so that copy
        // fails at the read below.
        if (!m_config.ignoreRangeMismatch && (to.max != from.max || to.min != from.min))
            fail("Unable to copy " + nameOf(src, srcBuffer, srcParam + i) + " to " +
                 nameOf(dest, destBuffer, destParam + i));
        // The decoded value travels, not the stored bits, so the two layouts may differ in
        // position, width and offset.
        const int value = src.GetValue(srcBuffer, srcParam + i);
        if (!dest.SetValue(destBuffer, destParam + i, value))
            fail("Unable to set " + nameOf(dest, destBuffer, destParam + i));
    }
}

void CConverterBase::_convertParam(CArchive& dest, const CArchive& src, int destBuffer, int destParam, int srcBuffer,
                                   int srcParam, const ValueMap& map, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Ranges are not compared here; the mapped value just has to be one the destination
        // accepts. Whatever the map throws passes through without a remark.
        const int value = map(src.GetValue(srcBuffer, srcParam + i));
        if (!dest.SetValue(destBuffer, destParam + i, value))
            fail("Unable to set " + nameOf(dest, destBuffer, destParam + i));
    }
}
