#include "External/Brusk/Codec/Threaded/EncodeMultiThreaded.h"

#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Thread/ThreadHandler.h"

#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace Brusk::Codec::Util
{
namespace
{
std::atomic<int64_t> s_valuesAheadForTest{-1};
}  // namespace

void CEncodeMultiThreaded::S_SetValuesAheadForTest(int64_t values)
{
    s_valuesAheadForTest = values;
}

CEncodeStrokeThread::CEncodeStrokeThread(std::shared_ptr<SEncodeRun> run, std::shared_ptr<CEncodeData> data, unsigned position)
    : m_run(std::move(run)), m_data(std::move(data)), m_position(position)
{
    ++m_run->inWork;
}

CEncodeStrokeThread::~CEncodeStrokeThread()
{
    // A thread that never ran still counted itself in.
    Done();
}

void CEncodeStrokeThread::Done()
{
    if (!m_counted)
        return;
    m_counted = false;
    --m_run->inWork;
}

bool CEncodeStrokeThread::Encode()
{
    CEncodeData& data = *m_data;
    if (!data.GetStrokeAttr() || !data.GetSmpStream())
    {
        data.SetNativeResult(kResult_Failed);
        return false;
    }
    CStrokeIO* record = data.GetRecord();
    if (record)
    {
        const EResult loaded = record->Load();
        if (loaded != kResult_Success)
        {
            record->Unload();
            data.SetLoadResult(loaded);
            data.SetNativeResult(kResult_Failed);
            return false;
        }
    }
    bool ok = false;
    try
    {
        data.GetEncoder().EncodeStroke(*data.GetStrokeAttr(), *data.GetSmpStream());
        data.SetNativeResult(kResult_Success);
        ok = true;
    }
    catch (const CSmpEncode::EException& code)
    {
        // Kept as its own result so the user learns what went wrong.
        data.SetNativeResult(CEncodeMultiThreaded::TranslateException(code));
    }
    catch (...)
    {
        data.SetNativeResult(kResult_Failed);
    }
    // The coder keeps what it needs of the samples: a loaded stroke's memory
    // goes back before the next stroke is taken.
    if (record)
        record->Unload();
    return ok;
}

bool SEncodeRun::WriteReady()
{
    m_toWrite.fetch_add(1);
    // Whoever holds the turn looks again after letting go, so a stroke that
    // finished meanwhile is written by it rather than waiting for the end.
    while (m_toWrite.load() > 0)
    {
        std::unique_lock turn(m_writing, std::try_to_lock);
        if (!turn)
            return true;
        m_toWrite.store(0);
        const bool written = !writeReady || writeReady();
        {
            // Taken so that a stroke about to wait cannot miss the news.
            const std::lock_guard<std::mutex> news(m_turnLock);
        }
        m_turn.notify_all();
        if (!written)
            return false;
    }
    return true;
}

void SEncodeRun::SetStrokeSizes(const std::vector<uint64_t>& sizes)
{
    m_sizeBefore.assign(1, 0);
    uint64_t largest = 0;
    for (const uint64_t size : sizes)
    {
        // A stroke whose size is not known (a record not loaded yet) could
        // be of any size: then only the places hold the coding back.
        if (size == 0)
        {
            m_sizeBefore.clear();
            return;
        }
        m_sizeBefore.push_back(m_sizeBefore.back() + size);
        largest = std::max(largest, size);
    }
    m_sizeAhead = std::max(largest * ahead, valuesAhead);
}

void SEncodeRun::WaitForTurn(unsigned position)
{
    if (!encoder)
        return;
    std::unique_lock<std::mutex> lock(m_turnLock);
    for (;;)
    {
        const int written = encoder->GetStrokesWrittenAhead();
        if (written < 0 || position < unsigned(written) + ahead || (sink && sink->IsQuit()))
            return;
        if (size_t(position) + 1 < m_sizeBefore.size() &&
            m_sizeBefore[position + 1] - m_sizeBefore[size_t(written)] <= m_sizeAhead)
            return;
        // The strokes before this one are all taken, so the first of them is
        // being coded and its writing brings the news; the time limit only
        // serves a stop, which brings none.
        m_turn.wait_for(lock, std::chrono::milliseconds(20));
    }
}

Brusk::Thread::EResult CEncodeStrokeThread::DoThreadedWork()
{
    m_run->WaitForTurn(m_position);
    bool ok = Encode();
    if (ok && !m_run->WriteReady())
    {
        m_data->SetNativeResult(kResult_Failed);
        ok = false;
    }
    // Nothing of the caller's is touched after this.
    Done();
    return ok ? 0 : 2;
}

CEncodeMultiThreaded::CEncodeMultiThreaded(const SCodec& target, const wxString& path, IProgress& progress, INotifyEncode& listener)
    : m_target(target), m_path(path), m_listener(listener), m_progress(progress), m_sink(std::make_shared<CProgressEx>(progress))
{
}

CEncodeMultiThreaded::~CEncodeMultiThreaded()
{
    WaitForStrokes();
    Release();
}

wxString CEncodeMultiThreaded::GetErrorText(EResult result)
{
    switch (result)
    {
    case kResult_Success: return wxS("Encoding succeeded");
    case kResult_Failed: return wxS("Encoding failed");
    case kResult_OpenFailed: return wxS("Encoding failed: Unable to open file");
    case kResult_ExpandFailed: return wxS("Encoding failed to expand");
    case kResult_BandwidthTooLow: return wxS("Encoding failed: Bandwidth too low");
    case kResult_MultipleSamples: return wxS("Encoding failed: Multiple samples in zone");
    case kResult_Cancelled: return wxS("Encoding cancelled by user");
    case kResult_UpToDate: return wxS("Encoding failed: File is up to date");
    case kResult_InvalidLoop: return wxS("Encoding failed: Invalid loop settings");
    default: return wxS("Unknown encoding failure");
    }
}

EResult CEncodeMultiThreaded::TranslateException(const CSmpEncode::EException& code)
{
    switch (int32_t(code))
    {
    case 0: return kResult_ExpandFailed;
    case 1: return kResult_BandwidthTooLow;
    case 2: return kResult_Cancelled;
    case 3:
    case 4: return kResult_InvalidLoop;
    default: return kResult_Failed;
    }
}

SEncodeAttributes CEncodeMultiThreaded::S_GetEncodeAttributes()
{
    SEncodeAttributes attributes;
    attributes.tgtBitDepth = 14;
    attributes.orderZeroOnly = 0;
    attributes.fixedWidth16 = 0;
    attributes.normalizeMode = ENormalizeEncode(2);
    return attributes;
}

std::unique_ptr<CSmpEncode> CEncodeMultiThreaded::CreateEncoder()
{
    return Brusk::Codec::CreateEncoder(m_target, S_GetEncodeAttributes(), *m_sink);
}

EResult CEncodeMultiThreaded::EncodeAsync(const CAttributes& attributes, const std::vector<CStrokeIO*>& strokes)
{
    if (!m_sink || m_run)
    {
        // A driver serves one run.
        m_silent = true;
        return kResult_Failed;
    }
    m_strokes = &strokes;
    m_completed = 0;
    m_strokeCnt = unsigned(strokes.size());
    m_run = std::make_shared<SEncodeRun>();
    m_run->sink = m_sink;
    // The driver outlives every stroke at work (it waits for them before it
    // goes); a run told to stop writes nothing more.
    m_run->writeReady = [this, sink = m_sink.get()] { return sink->IsQuit() || EncodeReady() == kResult_Success; };
    m_run->encoder = CreateEncoder();
    // Two strokes per thread: one being coded, one coded and waiting for its turn to be written.
    m_run->ahead = 2 * unsigned(std::max(1, Brusk::Thread::CThreadHandler::S_Maximum(0)));
    const int64_t forTest = s_valuesAheadForTest;
    m_run->valuesAhead = forTest >= 0 ? uint64_t(forTest) : kValuesAhead;
    if (!m_run->encoder)
    {
        Release();
        m_silent = true;
        return EncodeExit(kResult_Failed);
    }
    m_data.reserve(m_strokeCnt);
    for (unsigned i = 0; i < m_strokeCnt; ++i)
    {
        const CStrokeIO* stroke = strokes[i];
        m_data.push_back(std::make_shared<CEncodeData>(i, *m_run->encoder, stroke ? stroke->GetStrokeAttr() : nullptr,
                                                       stroke ? stroke->GetSmpStream() : nullptr, strokes[i]));
    }
    Init(m_strokeCnt, true);

    const EResult r = EncodeBegin(attributes);
    if (r != kResult_Success)
    {
        Release();
        m_silent = true;
        return EncodeExit(r);
    }
    // Every stroke's samples are known before any is coded, so the encoder
    // may write the file while the strokes are at work.
    m_order.clear();
    for (unsigned i = 0; i < m_strokeCnt; ++i)
    {
        m_order.push_back(i);
        const CEncodeData& data = *m_data[i];
        if (data.GetStrokeAttr() && data.GetSmpStream())
            m_run->encoder->AnnounceStroke(*data.GetStrokeAttr(), *data.GetSmpStream());
    }
    auto id = [this](unsigned i) {
        const SStrokeAttributes* attributes = m_data[i]->GetStrokeAttr();
        return attributes ? int64_t(attributes->id) : INT64_MIN;
    };
    std::stable_sort(m_order.begin(), m_order.end(), [&](unsigned a, unsigned b) { return id(a) > id(b); });
    std::vector<uint64_t> sizes;
    sizes.reserve(m_order.size());
    for (const unsigned i : m_order)
    {
        // A stroke's loop end is its number of values; 0 for a record whose samples were never loaded.
        const CSmpStreamBridge* samples = m_data[i]->GetSmpStream();
        sizes.push_back(samples ? uint64_t(std::max(0, samples->GetAttributes().loopEnd)) : 0);
    }
    m_run->SetStrokeSizes(sizes);
    if (m_strokeCnt == 0)
    {
        // No thread would ever report: end through the abort path, which
        // tells the listener once, from the event loop.
        m_failed = true;
        Cancel(kResult_Failed);
        Thread_OnAllCancelled();
        return kResult_Success;
    }
    // A thread that cannot be started cancels the run with -1 in the base,
    // which ends as an abort through the listener.
    StartThreads();
    return kResult_Success;
}

void CEncodeMultiThreaded::GetDetails(SDetails* details) const
{
    Brusk::Codec::Util::GetDetails(m_sink.get(), details);
}

void CEncodeMultiThreaded::Quit()
{
    if (m_sink)
        m_sink->Quit();
    if (m_finished || m_failed || !m_run)
        return;
    m_failed = true;
    Cancel(kResult_Cancelled);
}

Brusk::Thread::CThreadBase* CEncodeMultiThreaded::MultiThread_CreateThread(unsigned index)
{
    if (index >= m_order.size() || m_order[index] >= m_data.size() || !m_run)
        return nullptr;
    return new CEncodeStrokeThread(m_run, m_data[m_order[index]], index);
}

void CEncodeMultiThreaded::MultiThread_OnCompleted(Brusk::Thread::CThreadBase&)
{
    if (m_failed || m_strokeCnt == 0)
        return;
    ++m_completed;
    m_progress.OnProgress(unsigned(double(m_completed) * 100.0 / double(m_strokeCnt)));
}

void CEncodeMultiThreaded::MultiThread_OnAllCompleted()
{
    if (m_failed || m_finished)
        return;
    m_finished = true;
    EResult r = EncodeEnd();
    if (r != kResult_Success)
        r = EncodeExit(r);  // a file that could not be completed is not left behind
    m_listener.OnEncodeCompleted(r);
}

void CEncodeMultiThreaded::MultiThread_OnError(Brusk::Thread::CThreadBase& thread)
{
    // The first failure is the one the user hears of; the strokes still at
    // work are told to stop, and their cancellation must not replace it.
    if (m_failed)
        return;
    m_failed = true;
    if (m_sink)
        m_sink->Quit();
    const CEncodeData& data = static_cast<CEncodeStrokeThread&>(thread).GetData();
    m_loadResult = data.GetLoadResult();
    Cancel(data.GetNativeResult());
}

void CEncodeMultiThreaded::Thread_OnCompleted(Brusk::Thread::EResult result, Brusk::Thread::CThreadBase& thread)
{
    if (!m_abortPending)
    {
        // May end in the listener, which may give this driver up: nothing after.
        CMultiThreadBase::Thread_OnCompleted(result, thread);
        return;
    }
    CMultiThreadBase::Thread_OnCompleted(result, thread);
    if (!m_run || m_run->inWork == 0)
    {
        m_abortPending = false;
        FinishAbort(m_abortCode);
    }
}

void CEncodeMultiThreaded::MultiThread_Abort(int code)
{
    if (m_finished)
        return;
    if (m_run && m_run->inWork > 0)
    {
        // A stroke still reads the caller's samples: the caller may only
        // hear of the end once the last one has finished.
        m_abortPending = true;
        m_abortCode = code;
        return;
    }
    FinishAbort(code);
}

void CEncodeMultiThreaded::FinishAbort(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    Abort(EResult(code));
    if (!m_silent)
        m_listener.OnEncodeCompleted(EResult(code));
}

EResult CEncodeMultiThreaded::Abort(EResult r)
{
    Release();
    return EncodeExit(r);
}

void CEncodeMultiThreaded::Dispose()
{
    m_finished = true;
    WaitForStrokes();
    Release();
    CMultiThreadBase::Dispose();
}

void CEncodeMultiThreaded::WaitForStrokes()
{
    // Strokes no worker has taken are dropped; only those at work are waited for.
    StopPool();
    if (!m_run || m_run->inWork == 0)
        return;
    if (m_sink)
        m_sink->Quit();
    while (m_run->inWork > 0)
        wxMilliSleep(2);
}

void CEncodeMultiThreaded::Release()
{
    m_data.clear();
    if (m_sink)
        m_sink->Detach();
    m_sink.reset();
    m_run.reset();
}
}  // namespace Brusk::Codec::Util
