#pragma once

// The multithreaded decode driver: reads a whole sample file into memory,
// decodes its opening sections on the calling thread and the strokes on a
// pool of workers that take the next stroke as soon as they are free, and
// hands the decoded strokes over in map order.

#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/Threaded/ContainerStream.h"
#include "External/Brusk/Codec/Threaded/StrokeIO.h"
#include "External/Brusk/Codec/UzuStream.h"
#include "External/Brusk/Thread/MultiThreadBase.h"
#include "External/Brusk/Thread/ThreadBase.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Brusk::Codec::Util
{
// What the stroke threads of one run share. The threads hold it too, so the
// decoder and the payload outlive the driver's release of them until the
// last stroke thread has ended.
struct SDecodeRun
{
    std::unique_ptr<RUzuStreamMemory> input;
    std::unique_ptr<CSmpDecode> decoder;
    // Instead of the payload, the file kept open: a peek reads its opening
    // sections, and strokes read one at a time come from it, so from the
    // very file whose checksums were tested.
    std::shared_ptr<const RUzuStreamContainer> file;
};

// One stroke of a decode run.
class CDecodeData
{
public:
    CDecodeData(CSmpDecode& decoder, unsigned id, const RUzuStreamMemory& input);
    virtual ~CDecodeData();
    CDecodeData(const CDecodeData&) = delete;
    CDecodeData& operator=(const CDecodeData&) = delete;

    EResult GetNativeResult() const { return m_native; }
    void SetNativeResult(EResult result) { m_native = result; }
    CSmpDecode& GetDecoder() const { return m_decoder; }
    unsigned GetId() const { return m_id; }

    // Makes the input view and the output stream. Called on the worker that
    // takes the stroke, so a file of many strokes holds no buffers for
    // strokes whose turn has not come.
    void Prepare();
    // Prepares and decodes the stroke (the work of its stroke thread); true
    // on success, and the native result says the same.
    bool Decode();
    const RUzuStream* GetInput() const { return m_view.get(); }
    CSmpStreamBridgeDecode* GetSmpStream() const { return m_stream.get(); }
    SStrokeAttributes* GetStrokeAttr() const { return m_attributes.get(); }

    // Hand the object over and forget it.
    SStrokeAttributes* ReleaseStrokeAttr() { return m_attributes.release(); }
    CSmpStreamBridge* ReleaseSmpStream();

private:
    EResult m_native = kResult_Failed;
    CSmpDecode& m_decoder;
    unsigned m_id;
    const RUzuStreamMemory& m_source;
    std::unique_ptr<RUzuStreamRef> m_view;
    std::unique_ptr<CSmpStreamBridgeDecode> m_stream;
    std::unique_ptr<SStrokeAttributes> m_attributes;
};

class CDecodeStrokeThread : public Brusk::Thread::CThreadBase
{
public:
    CDecodeStrokeThread(std::shared_ptr<SDecodeRun> run, std::shared_ptr<CDecodeData> data);

    CDecodeData& GetData() const { return *m_data; }
    // Decodes the stroke; true on success.
    bool Decode();

protected:
    Brusk::Thread::EResult DoThreadedWork() override;

private:
    std::shared_ptr<SDecodeRun> m_run;
    std::shared_ptr<CDecodeData> m_data;
};

class CDecodeMultiThreaded : public Brusk::Thread::CMultiThreadBase
{
public:
    CDecodeMultiThreaded(const wxString& path, INotifyDecode& listener);
    ~CDecodeMultiThreaded() override;

    // 0 while the strokes are decoded (the completion follows through the
    // listener, exactly once); otherwise the failure, and nothing follows.
    EResult DecodeAsync(CAttributes* attributes, std::vector<CStrokeIO*>* strokes);
    // The same for a caller that takes the strokes one at a time: where the
    // decoder can tell each stroke's attributes from its header, the file's
    // checksums are tested, its sections other than the strokes are decoded
    // and the records come back at once, each stroke read from the file and
    // decoded only when its record is loaded (CStrokeIO::Load); then
    // *pending is false and nothing follows. Otherwise the whole file is
    // decoded as by DecodeAsync and *pending is true while its completion
    // is to follow through the listener.
    EResult DecodeOnDemand(CAttributes* attributes, std::vector<CStrokeIO*>* strokes, bool* pending);
    const SCodec& GetCodec() const { return m_codec; }

    static wxString GetErrorText(EResult result);
    static EResult TranslateException(const CSmpDecode::EException& code);

    // Releases the decoder, the input and the stroke records; DecodeExit(r).
    EResult Abort(EResult r);
    // Releases the same without a result.
    void Dispose();

protected:
    virtual EResult DecodeBegin(const RUzuStream& stream, CAttributes* attributes) = 0;
    virtual EResult DecodeStroke(unsigned id, const RUzuStream& stream, SStrokeAttributes* stroke, CSmpStream* samples) = 0;
    virtual EResult DecodeEnd(const RUzuStream& stream, CAttributes* attributes) = 0;
    virtual EResult DecodeExit(EResult result) = 0;

    // The decoder of the probed codec.
    virtual std::unique_ptr<CSmpDecode> NewDecoder(const SCodec& codec, const SDecodeAttributes& attributes);

    // Steps shared with the peek: read the file, probe, make the decoder and
    // decode the opening sections. A peek reads only the sections it needs,
    // from the file given or else opened here.
    EResult Prolog(CAttributes* attributes, bool wholePayload, std::shared_ptr<const RUzuStreamContainer> file = nullptr);
    // For DecodeOnDemand after a prolog without the payload: the closing
    // sections and the records; false when the strokes can only be decoded
    // with the whole file (nothing is then added and *result is unset).
    bool DeferStrokes(CAttributes* attributes, std::vector<CStrokeIO*>* records, EResult* result);

    CSmpDecode* GetDecoder() const { return m_run ? m_run->decoder.get() : nullptr; }

    Brusk::Thread::CThreadBase* MultiThread_CreateThread(unsigned index) override;
    void MultiThread_OnCompleted(Brusk::Thread::CThreadBase& thread) override;
    void MultiThread_OnAllCompleted() override;
    void MultiThread_OnError(Brusk::Thread::CThreadBase& thread) override;
    void MultiThread_Abort(int code) override;

private:
    void Release();

    wxString m_path;
    SDecodeAttributes m_decodeAttributes;
    SCodec m_codec;
    CAttributes* m_attributes = nullptr;
    INotifyDecode& m_listener;
    std::vector<CStrokeIO*>* m_strokes = nullptr;
    unsigned m_strokeCnt = 0;
    std::shared_ptr<SDecodeRun> m_run;
    std::vector<std::shared_ptr<CDecodeData>> m_data;
    bool m_failed = false;
    // Set when DecodeAsync has reported a failure itself: nothing may follow.
    bool m_silent = false;
    bool m_finished = false;
};

// A listener that ignores the completion; serves every peek.
class CNotifyDecode : public INotifyDecode
{
public:
    void OnDecodeCompleted(EResult) override {}
};
extern CNotifyDecode s_notify;
}  // namespace Brusk::Codec::Util
