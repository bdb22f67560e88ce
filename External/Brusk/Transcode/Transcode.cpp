#include "External/Brusk/Transcode/Transcode.h"

namespace Brusk::Transcode
{
namespace TranscodeDetail
{
using namespace Brusk::Codec;

// The attributes without their meta part. A meta part read from the source
// describes the source (its processor, its data and filler sizes); left in,
// the encoder would copy those values into the new file. Without it the
// encoder writes the new file's own.
void DropMeta(CAttributes& attributes)
{
    if (!attributes.HasMeta())
        return;
    CAttributes fresh;
    fresh.AddCommon() = attributes.GetCommon();
    fresh.AddMap() = attributes.GetMap();
    if (attributes.HasCategory())
        *fresh.AddCategory() = *attributes.GetCategory();
    if (attributes.HasProgram())
        *fresh.AddProgram() = *attributes.GetProgram();
    if (attributes.HasPreset())
        *fresh.AddPreset() = *attributes.GetPreset();
    attributes = std::move(fresh);
}
}  // namespace TranscodeDetail

CTranscode::CTranscode(const STranscodeAttributesFile& job, ITranscode& listener) : m_job(job), m_listener(listener) {}

CTranscode::~CTranscode()
{
    // The drivers first: the encode driver waits for strokes still reading the records.
    m_encode.reset();
    m_decode.reset();
    for (auto* stroke : m_strokes)
        delete stroke;
    m_strokes.clear();
}

wxString CTranscode::S_GetErrorText(ITranscode::EResult result, const wxString& detail)
{
    switch (result)
    {
    case ITranscode::kResult_Success: return wxS("Success");
    case ITranscode::kResult_FileError: return wxS("File error");
    case ITranscode::kResult_DecodeError: return wxS("Decode error: ") + detail;
    case ITranscode::kResult_EncodeError: return wxS("Encode error: ") + detail;
    case ITranscode::kResult_Busy: return wxS("Busy");
    default: return wxS("Unknown error");
    }
}

wxString CTranscode::GetErrorText(ITranscode::EResult result) const
{
    return S_GetErrorText(result, m_detail);
}

ITranscode::EResult CTranscode::TranscodeAsync()
{
    m_details.consumedBytes = 0;
    m_details.producedBytes = 0;
    m_details.compression = 0;
    m_decode = std::make_unique<Brusk::Codec::Util::CDecodeBundle>(m_job.sourcePath, *this);
    // Where the strokes can be read one at a time, each is decoded by the
    // encode step just before it is coded, so a large file is never held
    // in memory whole, neither as read nor as decoded.
    bool pending = false;
    const auto r = m_decode->DecodeOnDemand(&m_attributes, &m_strokes, &pending);
    m_srcCodec = m_decode->GetCodec();
    if (r != Brusk::Codec::Util::kResult_Success)
    {
        m_detail = Brusk::Codec::Util::CDecodeMultiThreaded::GetErrorText(r);
        return ITranscode::kResult_DecodeError;
    }
    if (!pending)
    {
        m_decode->Dispose();
        EncodeStep();
    }
    return ITranscode::kResult_Success;
}

void CTranscode::OnDecodeCompleted(Brusk::Codec::Util::EResult result)
{
    // The payload and the decoder are no longer needed; only the decoded
    // strokes go on to the encoder.
    if (m_decode)
        m_decode->Dispose();
    if (result != Brusk::Codec::Util::kResult_Success)
    {
        m_detail = Brusk::Codec::Util::CDecodeMultiThreaded::GetErrorText(result);
        m_listener.OnTranscodeCompleted(ITranscode::kResult_DecodeError, m_details);
        return;
    }
    EncodeStep();
}

void CTranscode::EncodeStep()
{
    m_attributes.AddCommon().SetTranscodeInfo(m_job.info);
    TranscodeDetail::DropMeta(m_attributes);
    m_encode = std::make_unique<Brusk::Codec::Util::CEncodeBundle>(m_job.target, m_job.targetPath, *this, *this);
    const auto r = m_encode->EncodeAsync(m_attributes, m_strokes);
    if (r != Brusk::Codec::Util::kResult_Success)
    {
        m_detail = Brusk::Codec::Util::CEncodeMultiThreaded::GetErrorText(r);
        m_listener.OnTranscodeCompleted(ITranscode::kResult_EncodeError, m_details);
    }
}

void CTranscode::OnEncodeCompleted(Brusk::Codec::Util::EResult result)
{
    if (m_encode)
        m_encode->GetDetails(&m_details);
    const auto loaded = m_encode ? m_encode->GetLoadResult() : Brusk::Codec::Util::kResult_Success;
    if (result != Brusk::Codec::Util::kResult_Success && loaded != Brusk::Codec::Util::kResult_Success)
    {
        // A stroke read during the encode could not be decoded.
        m_detail = Brusk::Codec::Util::CDecodeMultiThreaded::GetErrorText(loaded);
        m_listener.OnTranscodeCompleted(ITranscode::kResult_DecodeError, m_details);
        return;
    }
    if (result != Brusk::Codec::Util::kResult_Success)
    {
        m_detail = Brusk::Codec::Util::CEncodeMultiThreaded::GetErrorText(result);
        m_listener.OnTranscodeCompleted(ITranscode::kResult_EncodeError, m_details);
        return;
    }
    m_listener.OnTranscodeCompleted(ITranscode::kResult_Success, m_details);
}
}  // namespace Brusk::Transcode
