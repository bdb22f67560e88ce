#include "External/Brusk/Codec/Threaded/DecodeMultiThreaded.h"

#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Codec/Threaded/ContainerStream.h"
#include "External/Brusk/Thread/ThreadHandler.h"

#include <wx/filename.h>

#include <algorithm>
#include <functional>

namespace Brusk::Codec::Util
{
CNotifyDecode s_notify;

CDecodeData::CDecodeData(CSmpDecode& decoder, unsigned id, const RUzuStreamMemory& input)
    : m_decoder(decoder), m_id(id), m_source(input), m_attributes(std::make_unique<SStrokeAttributes>())
{
}

CDecodeData::~CDecodeData() = default;

void CDecodeData::Prepare()
{
    if (!m_view)
        m_view = std::make_unique<RUzuStreamRef>(m_source);
    if (!m_stream)
        m_stream = std::make_unique<CSmpStreamBridgeDecode>();
}

CSmpStreamBridge* CDecodeData::ReleaseSmpStream()
{
    return m_stream.release();
}

CDecodeStrokeThread::CDecodeStrokeThread(std::shared_ptr<SDecodeRun> run, std::shared_ptr<CDecodeData> data)
    : m_run(std::move(run)), m_data(std::move(data))
{
}

bool CDecodeData::Decode()
{
    try
    {
        Prepare();
        m_decoder.DecodeStroke(m_id, *m_view, m_attributes.get(), m_stream.get());
        // The view's window is of no use once the stroke is decoded.
        m_view.reset();
        m_native = kResult_Success;
        return true;
    }
    catch (...)
    {
        // The decoder's own code is not translated: a failed stroke reads "Decode failed".
        m_native = kResult_Failed;
        return false;
    }
}

bool CDecodeStrokeThread::Decode()
{
    return m_data->Decode();
}

Brusk::Thread::EResult CDecodeStrokeThread::DoThreadedWork()
{
    return Decode() ? 0 : 2;
}

namespace DecodeDetail
{
// A stroke read from the file and decoded when its record is loaded.
class CStrokeOnDemand : public IStrokeSource
{
public:
    CStrokeOnDemand(std::shared_ptr<SDecodeRun> run, unsigned id) : m_run(std::move(run)), m_id(id) {}

    EResult Load(SStrokeAttributes* attributes, CSmpStreamBridge* samples) override
    {
        // A stream of its own over the file the run keeps open: strokes are
        // loaded on several threads at once, and each reads only its own
        // part of the file.
        if (!m_run->file || !m_run->file->IsOpened())
            return kResult_OpenFailed;
        const RUzuStreamContainerView file(*m_run->file);
        EResult decoded = kResult_Success;
        try
        {
            m_run->decoder->DecodeStroke(m_id, file, attributes, samples);
        }
        catch (...)
        {
            // As a stroke of a whole-file decode: "Decode failed".
            decoded = kResult_Failed;
        }
        // Bytes written after the checksum test may have been read: the
        // file is refused as one that fails its test.
        return m_run->file->UnchangedSinceCheck() ? decoded : kResult_OpenFailed;
    }

private:
    std::shared_ptr<SDecodeRun> m_run;
    unsigned m_id;
};
}  // namespace DecodeDetail

CDecodeMultiThreaded::CDecodeMultiThreaded(const wxString& path, INotifyDecode& listener) : m_path(path), m_listener(listener) {}

CDecodeMultiThreaded::~CDecodeMultiThreaded()
{
    Release();
}

wxString CDecodeMultiThreaded::GetErrorText(EResult result)
{
    switch (result)
    {
    case kResult_Success: return wxS("Success");
    case kResult_Failed: return wxS("Decode failed");
    case kResult_OpenFailed: return wxS("Unable to open input file");
    case kResult_UnknownFormat: return wxS("File format not recognized");
    case kResult_UnsupportedTag: return wxS("Unsupported instrument tag");
    case kResult_UnsupportedVersion: return wxS("Unsupported instrument version");
    case kResult_HdrFailed: return wxS("Decode of hdr failed");
    case kResult_MapFailed: return wxS("Decode of map failed");
    case kResult_StrokeFailed: return wxS("Decode of stroke failed");
    case kResult_ParamSetFailed: return wxS("Decode of param set failed");
    default: return wxS("Decode failed due to unknown error");
    }
}

EResult CDecodeMultiThreaded::TranslateException(const CSmpDecode::EException& code)
{
    switch (int32_t(code))
    {
    case 3: return kResult_UnsupportedTag;
    case 4: return kResult_UnsupportedVersion;
    case 5:
    case 6:
    case 7: return kResult_HdrFailed;
    case 8:
    case 9:
    case 10: return kResult_MapFailed;
    case 11:
    case 13:
    case 14: return kResult_StrokeFailed;
    case 15:
    case 16:
    case 17:
    case 18: return kResult_ParamSetFailed;
    default: return kResult_Unknown;
    }
}

std::unique_ptr<CSmpDecode> CDecodeMultiThreaded::NewDecoder(const SCodec& codec, const SDecodeAttributes& attributes)
{
    return CreateDecoder(codec, attributes);
}

EResult CDecodeMultiThreaded::Prolog(CAttributes* attributes, bool wholePayload, std::shared_ptr<const RUzuStreamContainer> file)
{
    m_attributes = attributes;
    if (!attributes)
        return kResult_Failed;
    m_run = std::make_shared<SDecodeRun>();
    const RUzuStream* input = nullptr;
    if (wholePayload)
    {
        m_run->input = std::make_unique<RUzuStreamMemory>();
        // The payload is read by as many threads as the strokes will be.
        const unsigned helpers = unsigned(std::max(0, Brusk::Thread::CThreadHandler::S_Maximum(0) - 1));
        const auto share = [helpers](unsigned pieces, const std::function<void(unsigned)>& work) {
            Brusk::Thread::CThreadBase::S_SharePieces(pieces, helpers, work);
        };
        if (!RUzuInputTavloFile::S_ReadPayload(m_path, m_run->input.get(), share))
        {
            Release();
            return kResult_OpenFailed;
        }
        input = m_run->input.get();
    }
    else
    {
        if (!file)
            file = std::make_shared<const RUzuStreamContainer>(m_path);
        if (!file->IsOpened())
        {
            Release();
            return kResult_OpenFailed;
        }
        m_run->file = std::move(file);
        input = m_run->file.get();
    }

    m_codec = ProbeCodec(*input);
    if (m_codec.format == Pellix::TavloSmp::kFormat_None)
    {
        Release();
        return kResult_UnknownFormat;
    }

    m_decodeAttributes.sourceFileName = wxFileName(m_path).GetName().utf8_string();
    m_run->decoder = NewDecoder(m_codec, m_decodeAttributes);
    if (!m_run->decoder)
    {
        Release();
        return kResult_Failed;
    }
    input->Seek(0);
    const EResult r = DecodeBegin(*input, attributes);
    if (r != kResult_Success)
    {
        Release();
        return DecodeExit(r);
    }
    return kResult_Success;
}

EResult CDecodeMultiThreaded::DecodeAsync(CAttributes* attributes, std::vector<CStrokeIO*>* strokes)
{
    const EResult r = Prolog(attributes, true);
    if (r != kResult_Success)
    {
        m_silent = true;
        return r;
    }

    m_strokes = strokes;
    const auto& list = attributes->GetMap().GetStrokeList();
    m_strokeCnt = attributes->GetMap().GetStrokeCnt();
    if (m_strokes)
        m_strokes->reserve(m_strokes->size() + m_strokeCnt);
    m_data.reserve(m_strokeCnt);
    for (const auto& stroke : list)
        m_data.push_back(std::make_shared<CDecodeData>(*m_run->decoder, unsigned(stroke.GetId()), *m_run->input));

    Init(m_strokeCnt, true);
    if (m_strokeCnt == 0)
    {
        // Nothing to run, so no thread would ever report: end through the
        // abort path, which tells the listener once, from the event loop.
        Cancel(kResult_MapFailed);
        Thread_OnAllCancelled();
        return kResult_Success;
    }
    if (!StartThreads())
    {
        m_silent = true;
        return kResult_Failed;
    }
    return kResult_Success;
}

EResult CDecodeMultiThreaded::DecodeOnDemand(CAttributes* attributes, std::vector<CStrokeIO*>* strokes, bool* pending)
{
    *pending = false;
    // The checksums first, as a whole-file read tests them before anything is decoded.
    const unsigned helpers = unsigned(std::max(0, Brusk::Thread::CThreadHandler::S_Maximum(0) - 1));
    const auto share = [helpers](unsigned pieces, const std::function<void(unsigned)>& work) {
        Brusk::Thread::CThreadBase::S_SharePieces(pieces, helpers, work);
    };
    // The file stays open from the test to the last stroke read: a file put
    // in its place meanwhile is not read unchecked.
    auto file = std::make_shared<RUzuStreamContainer>(m_path);
    if (!attributes || !file->CheckPayload(share))
    {
        m_silent = true;
        return attributes ? kResult_OpenFailed : kResult_Failed;
    }
    // Decoded aside, so that a file that must be decoded whole starts afresh.
    CAttributes opening;
    EResult r = Prolog(&opening, false, std::move(file));
    if (r != kResult_Success)
    {
        m_silent = true;
        return r;
    }
    std::vector<CStrokeIO*> records;
    if (!DeferStrokes(&opening, &records, &r))
    {
        Release();
        const EResult started = DecodeAsync(attributes, strokes);
        *pending = started == kResult_Success;
        return started;
    }
    m_silent = true;
    m_finished = true;
    Release();
    if (r != kResult_Success)
        return DecodeExit(r);
    *attributes = std::move(opening);
    m_attributes = attributes;
    if (strokes)
        strokes->insert(strokes->end(), records.begin(), records.end());
    else
        for (auto* record : records)
            delete record;
    return kResult_Success;
}

bool CDecodeMultiThreaded::DeferStrokes(CAttributes* attributes, std::vector<CStrokeIO*>* records, EResult* result)
{
    CSmpDecode* decoder = GetDecoder();
    // A map without strokes ends as a whole-file decode reports it.
    const RUzuStreamContainer* file = m_run ? m_run->file.get() : nullptr;
    if (!decoder || !file || attributes->GetMap().GetStrokeList().empty())
        return false;
    // Where the opening sections ended: the closing ones are read from there.
    const uint64_t closing = file->Tell();
    std::vector<std::unique_ptr<CStrokeIO>> made;
    for (const auto& entry : attributes->GetMap().GetStrokeList())
    {
        const unsigned id = unsigned(entry.GetId());
        auto stroke = std::make_unique<SStrokeAttributes>();
        auto samples = std::make_unique<CSmpStreamBridgeDecode>();
        SSmpAttributes known;
        try
        {
            if (!decoder->PeekStroke(id, *file, stroke.get(), &known))
                return false;
        }
        catch (const CSmpDecode::EException& code)
        {
            *result = TranslateException(code);
            return true;
        }
        catch (...)
        {
            *result = kResult_Failed;
            return true;
        }
        samples->SetAttributes(known);
        made.push_back(std::make_unique<CStrokeIO>(stroke.release(), samples.release(), true,
                                                   std::make_unique<DecodeDetail::CStrokeOnDemand>(m_run, id)));
    }
    // The closing sections: the decoder keeps its strokes' states past them.
    file->Seek(closing);
    *result = DecodeEnd(*file, attributes);
    if (*result == kResult_Success)
        for (auto& record : made)
            records->push_back(record.release());
    return true;
}

Brusk::Thread::CThreadBase* CDecodeMultiThreaded::MultiThread_CreateThread(unsigned index)
{
    if (index >= m_data.size() || !m_run)
        return nullptr;
    return new CDecodeStrokeThread(m_run, m_data[index]);
}

void CDecodeMultiThreaded::MultiThread_OnCompleted(Brusk::Thread::CThreadBase&) {}

void CDecodeMultiThreaded::MultiThread_OnAllCompleted()
{
    if (m_failed || m_finished || !m_run)
        return;
    m_finished = true;
    const EResult r = DecodeEnd(*m_run->input, m_attributes);
    for (auto& data : m_data)
    {
        auto* record = new CStrokeIO(data->ReleaseStrokeAttr(), data->ReleaseSmpStream(), true);
        if (m_strokes)
            m_strokes->push_back(record);
        else
            delete record;
    }
    m_listener.OnDecodeCompleted(r);
}

void CDecodeMultiThreaded::MultiThread_OnError(Brusk::Thread::CThreadBase& thread)
{
    m_failed = true;
    Cancel(static_cast<CDecodeStrokeThread&>(thread).GetData().GetNativeResult());
}

void CDecodeMultiThreaded::MultiThread_Abort(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    Abort(EResult(code));
    if (!m_silent)
        m_listener.OnDecodeCompleted(EResult(code));
}

EResult CDecodeMultiThreaded::Abort(EResult r)
{
    Release();
    return DecodeExit(r);
}

void CDecodeMultiThreaded::Dispose()
{
    m_finished = true;
    Release();
    CMultiThreadBase::Dispose();
}

void CDecodeMultiThreaded::Release()
{
    // Stroke threads still running hold their own references.
    m_data.clear();
    m_run.reset();
}
}  // namespace Brusk::Codec::Util
