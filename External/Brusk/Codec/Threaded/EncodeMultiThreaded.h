#pragma once

// The multithreaded encode driver: encodes the strokes on a pool of workers
// that take the next stroke as soon as they are free and, when all have
// succeeded, writes the whole file.

#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/Threaded/ProgressEx.h"
#include "External/Brusk/Codec/Threaded/StrokeIO.h"
#include "External/Brusk/Codec/TQ1/Progress.h"
#include "External/Brusk/Thread/MultiThreadBase.h"
#include "External/Brusk/Thread/ThreadBase.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Brusk::Codec::Util
{
// What the stroke threads of one run share; they hold it, so the encoder and
// the statistics sink outlive the driver's release of them.
struct SEncodeRun
{
    std::shared_ptr<CProgressEx> sink;
    std::unique_ptr<CSmpEncode> encoder;
    // Strokes whose thread exists and has not finished its work. The strokes'
    // samples belong to the caller, so the run only ends when this is 0.
    std::atomic<unsigned> inWork{0};
    // Writes what of the file is ready; called by whichever stroke thread
    // holds the writer's turn, so the file is written by the threads that
    // code it and never by two at once. False when the file could not be written.
    std::function<bool()> writeReady;

    // After a stroke has been coded: writes what is ready, unless another
    // thread is writing, which then writes this stroke's part too. False
    // when the file could not be written.
    bool WriteReady();

    // How many strokes may be coded ahead of the file's writing. A writer
    // that falls behind (a slow disk) then holds the coding back instead of
    // gathering coded strokes in memory.
    unsigned ahead = 1;
    // How many values the strokes from the first unwritten one on may hold
    // together in any case, be they many or few (set before SetStrokeSizes).
    // Short strokes are then coded far past one whose thread is held up,
    // by its own length or by a busy machine taking its processor away,
    // rather than leaving every other worker idle until it is written; a
    // coded value takes at most about two bytes (14 bits and its share of
    // the block headers), so this bounds the memory of the strokes waiting
    // for the writer whatever the size of the file.
    uint64_t valuesAhead = 0;
    // The strokes' sizes in coding order (their number of values). Many
    // small strokes may then be coded past one long stroke still at work,
    // as long as all from the first unwritten one on are no larger together
    // than `ahead` strokes of the largest size, or than `valuesAhead` when
    // that is more: no more memory than that may hold, while the workers
    // are not left idle behind it. A size of 0 is one not known: then only
    // the places count.
    void SetStrokeSizes(const std::vector<uint64_t>& sizes);
    // Before the stroke at this place of the coding order is taken: waits
    // while it is `ahead` or more places past the strokes written and the
    // strokes from the first unwritten one to it are larger together than
    // the sizes allow, unless the encoder does not write ahead or the run
    // is told to stop.
    void WaitForTurn(unsigned position);

private:
    std::mutex m_turnLock;
    std::condition_variable m_turn;
    std::mutex m_writing;
    // Strokes finished since the writer last looked.
    std::atomic<unsigned> m_toWrite{0};
    // The sizes of the strokes before each place of the coding order, summed.
    std::vector<uint64_t> m_sizeBefore;
    uint64_t m_sizeAhead = 0;
};

// One stroke of an encode run; reads the caller's stroke, owns nothing. A
// stroke given with its record is loaded just before it is coded and
// unloaded after (CStrokeIO::Load).
class CEncodeData
{
public:
    CEncodeData(unsigned threadId, CSmpEncode& encoder, const SStrokeAttributes* attributes, const CSmpStreamBridge* stream,
                CStrokeIO* record = nullptr)
        : m_threadId(threadId), m_encoder(encoder), m_attributes(attributes), m_stream(stream), m_record(record)
    {
    }

    unsigned GetThreadId() const { return m_threadId; }
    CSmpEncode& GetEncoder() const { return m_encoder; }
    EResult GetNativeResult() const { return m_native; }
    void SetNativeResult(EResult result) { m_native = result; }
    const CSmpStreamBridge* GetSmpStream() const { return m_stream; }
    const SStrokeAttributes* GetStrokeAttr() const { return m_attributes; }
    CStrokeIO* GetRecord() const { return m_record; }
    // What loading the stroke gave when it failed, else success.
    EResult GetLoadResult() const { return m_load; }
    void SetLoadResult(EResult result) { m_load = result; }

private:
    unsigned m_threadId;
    CSmpEncode& m_encoder;
    EResult m_native = kResult_Failed;
    EResult m_load = kResult_Success;
    const SStrokeAttributes* m_attributes;
    const CSmpStreamBridge* m_stream;
    CStrokeIO* m_record;
};

class CEncodeStrokeThread : public Brusk::Thread::CThreadBase
{
public:
    // Counts itself into the run's strokes in work until its work is done.
    // position: the stroke's place in the order of coding.
    CEncodeStrokeThread(std::shared_ptr<SEncodeRun> run, std::shared_ptr<CEncodeData> data, unsigned position);
    ~CEncodeStrokeThread() override;

    CEncodeData& GetData() const { return *m_data; }
    // Encodes the stroke; true on success.
    bool Encode();

protected:
    Brusk::Thread::EResult DoThreadedWork() override;

private:
    void Done();

    std::shared_ptr<SEncodeRun> m_run;
    std::shared_ptr<CEncodeData> m_data;
    unsigned m_position;
    bool m_counted = true;
};

class CEncodeMultiThreaded : public Brusk::Thread::CMultiThreadBase
{
public:
    CEncodeMultiThreaded(const SCodec& target, const wxString& path, IProgress& progress, INotifyEncode& listener);
    // Waits for stroke threads still at work (they read the caller's strokes).
    ~CEncodeMultiThreaded() override;

    // 0 while the strokes are encoded (the completion follows through the
    // listener, exactly once); otherwise the failure, and nothing follows.
    EResult EncodeAsync(const CAttributes& attributes, const std::vector<CStrokeIO*>& strokes);
    void GetDetails(SDetails* details) const;
    // When the run failed because a stroke could not be read: what loading
    // it gave (a decode result); else success.
    EResult GetLoadResult() const { return m_loadResult; }
    // Cancels the run with result 7.
    void Quit();

    static wxString GetErrorText(EResult result);
    static EResult TranslateException(const CSmpEncode::EException& code);

    // The values the strokes ahead of the file's writing may hold together
    // whatever their places (SEncodeRun::valuesAhead): 16 Mi values, about
    // 32 MiB of coded blocks at most waiting for the writer, whatever the
    // size of the file. The workers of a machine of a few processors code that
    // in some tens of milliseconds, so short strokes keep them busy while
    // the stroke to be written next is held up for about as long.
    static constexpr uint64_t kValuesAhead = uint64_t(16) << 20;
    // Runs started from now on take this budget instead; 0 leaves the
    // places alone to count. A negative value gives kValuesAhead back.
    static void S_SetValuesAheadForTest(int64_t values);

    // The encode attributes the drivers code with.
    static SEncodeAttributes S_GetEncodeAttributes();
    // A new encoder for the target codec with the drivers' encode attributes.
    virtual std::unique_ptr<CSmpEncode> CreateEncoder();
    // Releases the encoder, the stroke records and the sink; EncodeExit(r).
    EResult Abort(EResult r);
    // Releases the same without a result.
    void Dispose();

    void Thread_OnCompleted(Brusk::Thread::EResult result, Brusk::Thread::CThreadBase& thread) override;

protected:
    virtual EResult EncodeBegin(const CAttributes& attributes) = 0;
    virtual EResult EncodeEnd() = 0;
    virtual EResult EncodeExit(EResult result) = 0;
    virtual RUzuStream* GetOutput() = 0;
    // After each stroke that succeeded, on the stroke's thread and never on
    // two at once: writes what of the file is ready while the other strokes
    // are still being coded. Nothing by default.
    virtual EResult EncodeReady() { return kResult_Success; }
    // Waits for the strokes at work; a subclass whose EncodeReady uses its
    // own members calls it before they go.
    void WaitForStrokes();

    CSmpEncode* GetEncoder() const { return m_run ? m_run->encoder.get() : nullptr; }
    const SCodec& GetTargetCodec() const { return m_target; }
    const wxString& GetPath() const { return m_path; }

    Brusk::Thread::CThreadBase* MultiThread_CreateThread(unsigned index) override;
    void MultiThread_OnCompleted(Brusk::Thread::CThreadBase& thread) override;
    void MultiThread_OnAllCompleted() override;
    void MultiThread_OnError(Brusk::Thread::CThreadBase& thread) override;
    void MultiThread_Abort(int code) override;

private:
    void FinishAbort(int code);
    void Release();

    SCodec m_target;
    wxString m_path;
    INotifyEncode& m_listener;
    IProgress& m_progress;
    std::shared_ptr<SEncodeRun> m_run;
    std::shared_ptr<CProgressEx> m_sink;
    unsigned m_completed = 0;
    unsigned m_strokeCnt = 0;
    const std::vector<CStrokeIO*>* m_strokes = nullptr;
    std::vector<std::shared_ptr<CEncodeData>> m_data;
    // The order the strokes are coded in: the order of their sections in the
    // file (descending id), so that the file can be written as they finish.
    std::vector<unsigned> m_order;
    bool m_failed = false;
    bool m_finished = false;
    bool m_silent = false;
    bool m_abortPending = false;
    int m_abortCode = 0;
    EResult m_loadResult = kResult_Success;
};
}  // namespace Brusk::Codec::Util
