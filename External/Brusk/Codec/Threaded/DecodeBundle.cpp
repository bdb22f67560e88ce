/*
 * Runs the steps of a decoder so that a failure comes back as an EResult and not as an exception.
 * The Call functions do the guarding and take the decoder as an argument; the members of
 * CDecodeBundle pass their own decoder to them. CPeekBundle derives from CDecodeMultiThreaded and
 * not from CDecodeBundle, yet borrows CallDecodeBegin to read the opening sections for a single
 * flag.
 */
#include "External/Brusk/Codec/Threaded/DecodeBundle.h"

namespace Brusk::Codec::Util
{
CDecodeBundle::CDecodeBundle(const wxString& path, INotifyDecode& listener) : CDecodeMultiThreaded(path, listener) {}

CDecodeBundle::~CDecodeBundle() = default;

EResult CDecodeBundle::CallDecodeBegin(CSmpDecode* decoder, const RUzuStream& stream, CAttributes* attributes)
{
    // A missing decoder is reported like a failed one, so callers need not test for it.
    if (!decoder)
        return kResult_Failed;
    try
    {
        decoder->DecodeBegin(stream, attributes);
        return kResult_Success;
    }
    catch (const CSmpDecode::EException& code)
    {
        // The codec's own errors keep their meaning through TranslateException; whatever else is
        // thrown, such as std::bad_alloc, becomes plain kResult_Failed below.
        return TranslateException(code);
    }
    catch (...)
    {
        return kResult_Failed;
    }
}

EResult CDecodeBundle::CallDecodeStroke(CSmpDecode* decoder, unsigned id, const RUzuStream& stream, SStrokeAttributes* stroke,
                                        CSmpStream* samples)
{
    if (!decoder)
        return kResult_Failed;
    try
    {
        // Nothing is undone when this throws: the stroke and the samples may be partly filled, so
        // use them only after kResult_Success.
        decoder->DecodeStroke(id, stream, stroke, samples);
        return kResult_Success;
    }
    catch (const CSmpDecode::EException& code)
    {
        return TranslateException(code);
    }
    catch (...)
    {
        return kResult_Failed;
    }
}

EResult CDecodeBundle::CallDecodeEnd(CSmpDecode* decoder, const RUzuStream& stream, CAttributes* attributes)
{
    if (!decoder)
        return kResult_Failed;
    try
    {
        decoder->DecodeEnd(stream, attributes);
        return kResult_Success;
    }
    catch (const CSmpDecode::EException& code)
    {
        return TranslateException(code);
    }
    catch (...)
    {
        return kResult_Failed;
    }
}

EResult CDecodeBundle::DecodeBegin(const RUzuStream& stream, CAttributes* attributes)
{
    return CallDecodeBegin(GetDecoder(), stream, attributes);
}

EResult CDecodeBundle::DecodeStroke(unsigned id, const RUzuStream& stream, SStrokeAttributes* stroke, CSmpStream* samples)
{
    return CallDecodeStroke(GetDecoder(), id, stream, stroke, samples);
}

EResult CDecodeBundle::DecodeEnd(const RUzuStream& stream, CAttributes* attributes)
{
    return CallDecodeEnd(GetDecoder(), stream, attributes);
}

CPeekBundle::CPeekBundle(const wxString& path) : CDecodeMultiThreaded(path, s_notify)
{
    CAttributes attributes;
    // The opening is read during construction, and the attributes are dropped afterwards. A
    // failure is not reported from here: m_factory is then simply not assigned.
    if (Prolog(&attributes, false) == kResult_Success)
        m_factory = attributes.GetCommon().IsFactorySound();
}

CPeekBundle::~CPeekBundle() = default;

EResult CPeekBundle::DecodeBegin(const RUzuStream& stream, CAttributes* attributes)
{
    return CDecodeBundle::CallDecodeBegin(GetDecoder(), stream, attributes);
}
}  // namespace Brusk::Codec::Util
