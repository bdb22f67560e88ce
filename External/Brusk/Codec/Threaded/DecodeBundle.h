#pragma once

#include "External/Brusk/Codec/Threaded/DecodeMultiThreaded.h"

namespace Brusk::Codec::Util
{
// Decodes a sample file into attributes and a list of strokes.
class CDecodeBundle : public CDecodeMultiThreaded
{
public:
    CDecodeBundle(const wxString& path, INotifyDecode& listener);
    ~CDecodeBundle() override;

    // The decoder's operations with its exceptions turned into results.
    static EResult CallDecodeBegin(CSmpDecode* decoder, const RUzuStream& stream, CAttributes* attributes);
    static EResult CallDecodeStroke(CSmpDecode* decoder, unsigned id, const RUzuStream& stream, SStrokeAttributes* stroke,
                                    CSmpStream* samples);
    static EResult CallDecodeEnd(CSmpDecode* decoder, const RUzuStream& stream, CAttributes* attributes);

protected:
    EResult DecodeBegin(const RUzuStream& stream, CAttributes* attributes) override;
    EResult DecodeStroke(unsigned id, const RUzuStream& stream, SStrokeAttributes* stroke, CSmpStream* samples) override;
    EResult DecodeEnd(const RUzuStream& stream, CAttributes* attributes) override;
    EResult DecodeExit(EResult result) override { return result; }
};

// Reads only the opening sections of a sample file, synchronously in the
// constructor, to learn its codec and whether it is a factory sound. Only
// the bytes of the sections it reads come from the disk.
class CPeekBundle : public CDecodeMultiThreaded
{
public:
    explicit CPeekBundle(const wxString& path);
    ~CPeekBundle() override;

    bool IsFactoryLibrary() const { return m_factory; }

protected:
    EResult DecodeBegin(const RUzuStream& stream, CAttributes* attributes) override;
    EResult DecodeStroke(unsigned, const RUzuStream&, SStrokeAttributes*, CSmpStream*) override { return kResult_Unknown; }
    EResult DecodeEnd(const RUzuStream&, CAttributes*) override { return kResult_Unknown; }
    EResult DecodeExit(EResult) override { return kResult_Success; }

private:
    bool m_factory = false;
};
}  // namespace Brusk::Codec::Util
