#pragma once

#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Threaded/EncodeMultiThreaded.h"

namespace Brusk::Codec::Util
{
// Encodes attributes and strokes into a new sample file at the path. A run
// that does not succeed leaves no file there.
class CEncodeBundle : public CEncodeMultiThreaded
{
public:
    CEncodeBundle(const SCodec& target, const wxString& path, IProgress& progress, INotifyEncode& listener);
    ~CEncodeBundle() override;

protected:
    EResult EncodeBegin(const CAttributes& attributes) override;
    EResult EncodeEnd() override;
    EResult EncodeReady() override;
    EResult EncodeExit(EResult result) override;
    RUzuStream* GetOutput() override { return m_output.get(); }

private:
    SCodec m_codec;
    std::unique_ptr<RUzuOutputTavloFile> m_output;
    wxString m_outputPath;
    // Only a file this run created is removed after a failure; whatever
    // stood at the path when it could not be opened is left alone.
    bool m_created = false;
};
}  // namespace Brusk::Codec::Util
