#pragma once

// Re-encoding of one sample file into another generation and codec: the
// file is decoded, then encoded into the target file. Where the source's
// strokes can be read one at a time, each is decoded as its turn to be
// encoded comes, so memory follows the strokes in work, not the file.

#include "External/Brusk/Codec/Threaded/DecodeBundle.h"
#include "External/Brusk/Codec/Threaded/EncodeBundle.h"

#include <wx/string.h>

#include <memory>
#include <vector>

namespace Brusk::Transcode
{
using Brusk::Codec::Util::SDetails;

namespace TranscodeDetail
{
// The attributes without their meta part, which describes the source file.
void DropMeta(Brusk::Codec::CAttributes& attributes);
}

class ITranscode
{
public:
    enum EResult : int32_t
    {
        kResult_Success = 0,
        kResult_FileError = 1,
        kResult_DecodeError = 2,
        kResult_EncodeError = 3,
        kResult_Busy = 4,
    };

    virtual void OnTranscodeCompleted(EResult result, const SDetails& details) = 0;
    virtual void OnTranscodeProgress(unsigned percent) = 0;
    virtual void OnTranscodeError(EResult result, const wxString& text) = 0;

protected:
    ~ITranscode() = default;
};

// The job for one file.
struct STranscodeAttributesFile
{
    Brusk::Codec::STranscodeInfo info;
    Brusk::Codec::SCodec target;
    wxString sourcePath;
    wxString targetPath;
};

// The job for a whole queue.
struct STranscodeInfo
{
    Brusk::Codec::STranscodeInfo info;
    Brusk::Codec::SCodec target;
};

class CTranscode : public Brusk::Codec::Util::IProgress, public Brusk::Codec::Util::INotifyEncode, public Brusk::Codec::Util::INotifyDecode
{
public:
    CTranscode(const STranscodeAttributesFile& job, ITranscode& listener);
    ~CTranscode() override;

    // 0 while the file is transcoded (exactly one OnTranscodeCompleted
    // follows); 2 when its decoding could not start, and nothing follows.
    ITranscode::EResult TranscodeAsync();
    const Brusk::Codec::SCodec& GetSrcCodec() const { return m_srcCodec; }
    const Brusk::Codec::SCodec& GetTgtCodec() const { return m_job.target; }
    wxString GetErrorText(ITranscode::EResult result) const;

    static wxString S_GetErrorText(ITranscode::EResult result, const wxString& detail);

    void OnProgress(unsigned) override {}
    void OnSetStatus(const wxString&) override {}
    void OnLog(const wxString&) override {}
    void OnEncodeCompleted(Brusk::Codec::Util::EResult result) override;
    void OnDecodeCompleted(Brusk::Codec::Util::EResult result) override;

private:
    void EncodeStep();

    STranscodeAttributesFile m_job;
    Brusk::Codec::SCodec m_srcCodec;
    ITranscode& m_listener;
    std::unique_ptr<Brusk::Codec::Util::CEncodeBundle> m_encode;
    std::unique_ptr<Brusk::Codec::Util::CDecodeBundle> m_decode;
    wxString m_detail = wxS("Unknown");
    SDetails m_details;
    Brusk::Codec::CAttributes m_attributes;
    std::vector<Brusk::Codec::Util::CStrokeIO*> m_strokes;
};
}  // namespace Brusk::Transcode
