#pragma once

// Helpers of the threaded driver tests: an event loop to wait in, sample
// files on disk written with the block encoder, and coders that wrap the
// real ones to slow strokes down, fail them or watch them run.

#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/Section.h"
#include "External/Brusk/Codec/TQ1/Encode.h"
#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Threaded/StrokeIO.h"
#include "External/Brusk/Thread/ThreadBase.h"
#include "tests/support/LastingLoop.h"

#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DriverFixture
{
using namespace Brusk::Codec;
using namespace Brusk::Codec::Util;

// Runs the GUI thread's event loop until done() or the time-out.
inline bool RunUntil(const std::function<bool()>& done, long timeoutMs = 30000)
{
    wxEventLoop* const loop = &KorvaloTest::LastingLoop();
    wxEventLoopActivator active(loop);
    wxStopWatch clock;
    while (!done())
    {
        if (clock.Time() > timeoutMs)
            return false;
        loop->DispatchTimeout(2);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return true;
}

inline void RunFor(long ms)
{
    wxStopWatch clock;
    RunUntil([&] { return clock.Time() >= ms; }, ms + 1000);
}

// Finished worker threads end within one 100 ms poll after they are
// deleted; a test waits for that before the program may end under them.
inline void Settle()
{
    RunUntil([] { return Brusk::Thread::CThreadBase::S_GetAliveCountForTest() == 0; }, 30000);
    RunFor(250);
}

// A folder of its own for one test, removed with the object.
struct STempDir
{
    STempDir()
    {
        path = wxFileName::CreateTempFileName(wxS("drv"));
        wxRemoveFile(path);
        wxMkdir(path);
    }
    ~STempDir() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
    wxString File(const wxString& name) const { return path + wxFileName::GetPathSeparator() + name; }
    wxString path;
};

struct SStrokeShape
{
    int id;
    int frames;
    bool loop = false;
};

// Interleaved 14-bit values: a tone with a little noise, different per stroke.
inline std::vector<int32_t> Signal(int frames, int channels, int seed)
{
    std::vector<int32_t> out(size_t(frames) * size_t(channels));
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            state = state * 1664525u + 1013904223u;
            const double tone = std::sin(2 * M_PI * (110.0 + 40 * seed) * f / 44100.0 + c) * 6000.0;
            out[size_t(f) * size_t(channels) + size_t(c)] = int32_t(std::lround(tone)) + int32_t(int16_t(state >> 16) >> 6);
        }
    return out;
}

inline std::unique_ptr<CSmpStreamBridgeDecode> SourceOf(const std::vector<int32_t>& values, int channels, int loopBegin)
{
    auto stream = std::make_unique<CSmpStreamBridgeDecode>();
    stream->Write(values.data(), unsigned(values.size()));
    SSmpAttributes a;
    a.sampleRate = 44100;
    a.channelCnt = channels;
    a.srcBitDepth = 14;
    a.loopBegin = loopBegin;
    a.loopEnd = int(values.size());
    int32_t peak = 0;
    for (int32_t v : values)
        peak = std::max(peak, std::abs(v));
    a.srcPeakRef = a.srcPeakTrue = peak;
    stream->SetAttributes(a);
    return stream;
}

inline void Describe(CAttributes& attributes, const std::vector<SStrokeShape>& strokes, bool factory)
{
    attributes.GetCommon().SetName("Driver", "", "", factory);
    attributes.GetCommon().SetRevision(1);
    attributes.AddCategory()->subCategory = 2;
    SMapAttributes::SZoneParams zone(60);
    zone.SetNoteExtend_Hi(127);
    attributes.GetMap().AddZone(zone);
    for (const auto& s : strokes)
        attributes.GetMap().AddStroke(SMapAttributes::SStrokeParams(s.id));
}

// Writes a sample file with the strokes in this map order; returns each
// stroke's source values.
inline std::vector<std::vector<int32_t>> WriteSampleFile(const wxString& path, const SCodec& codec, int channels,
                                                         const std::vector<SStrokeShape>& strokes, bool factory = false,
                                                         const std::function<void(CAttributes&)>& tweak = {})
{
    CAttributes attributes;
    Describe(attributes, strokes, factory);
    if (tweak)
        tweak(attributes);
    SEncodeAttributes params;
    params.tgtBitDepth = 14;
    CProgress progress;
    TQ1::CEncode encoder(codec, params, progress);
    encoder.EncodeBegin(attributes);
    std::vector<std::vector<int32_t>> values;
    for (const auto& s : strokes)
    {
        values.push_back(Signal(s.frames, channels, s.id));
        auto source = SourceOf(values.back(), channels, s.loop ? s.frames / 2 * channels : s.frames * channels);
        SStrokeAttributes stroke;
        stroke.SetID(s.id);
        stroke.EnableLoop(s.loop);
        stroke.SetRootKey(60);
        encoder.EncodeStroke(stroke, *source);
    }
    RUzuOutputTavloFile out(path, Brusk::FileSystem::CFileType::s_kTSMP, unsigned(GetBinHdrVersion(codec, 1)), 0);
    encoder.EncodeEnd(&out);
    out.Close();
    return values;
}

// The whole payload of a sample file; false when it does not open.
inline bool ReadPayload(const wxString& path, RUzuStreamMemory* out)
{
    RUzuInputTavloFile file(path);
    if (!file.IsOpened())
        return false;
    std::vector<uint8_t> bytes(size_t(file.GetSize()));
    if (!bytes.empty() && file.Get(bytes.data(), int(bytes.size())) != int(bytes.size()))
        return false;
    out->AssignCopy(bytes.data(), bytes.size());
    return true;
}

// A sample file whose map lists stroke id `first` twice: a valid file of the
// strokes `first` and `second` is written beside it, then the map's record of
// `second` is given the id `first` and the payload goes into a new container.
// Both stroke sections stay in the file.
// The payload of a sample file as bytes (none when it does not open); the
// payload stays in the stream too, for finding its sections.
inline std::vector<uint8_t> PayloadBytes(const wxString& path, RUzuStreamMemory* payload)
{
    if (!ReadPayload(path, payload))
        return {};
    std::vector<uint8_t> bytes(size_t(payload->GetSize()));
    payload->Seek(0);
    payload->GetBytes(bytes.data(), bytes.size());
    return bytes;
}

// Puts the bytes into a new container as a sample file's payload.
inline void WritePayloadFile(const wxString& path, const SCodec& codec, const std::vector<uint8_t>& bytes)
{
    RUzuOutputTavloFile out(path, Brusk::FileSystem::CFileType::s_kTSMP, unsigned(GetBinHdrVersion(codec, 1)), 0);
    out.PutBytes(bytes.data(), bytes.size());
    out.Close();
}

inline void WriteSharedIdFile(const wxString& path, const SCodec& codec, int channels, uint8_t first, uint8_t second)
{
    const wxString valid = path + wxS(".valid");
    WriteSampleFile(valid, codec, channels, {{first, 700}, {second, 500}});
    RUzuStreamMemory payload;
    std::vector<uint8_t> bytes = PayloadBytes(valid, &payload);
    if (bytes.empty())
        return;
    TQ1::CSectionIterator it(codec.format, payload);
    if (!it.Seek(Pellix::TavloSmp::kTagMap))
        return;
    // The stroke records close the map: u32 id, then u16 strength (32767).
    const uint8_t record[] = {0, 0, 0, second, 0x7F, 0xFF};
    const auto body = bytes.begin() + long(it.GetBodyStart());
    const auto end = body + long(it.GetSize());
    const auto found = std::find_end(body, end, std::begin(record), std::end(record));
    if (found == end)
        return;
    found[3] = first;
    WritePayloadFile(path, codec, bytes);
}

inline std::vector<uint8_t> ReadBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    std::vector<uint8_t> out(file.IsOpened() ? size_t(file.Length()) : 0);
    if (!out.empty())
        file.Read(out.data(), out.size());
    return out;
}

inline std::vector<int32_t> ValuesOf(const CSmpStream& stream, unsigned count)
{
    std::vector<int32_t> out(count);
    stream.ReadAt(out.data(), count, 0);
    return out;
}

// What the wrapped coders do per stroke id.
struct SStrokePlan
{
    int delayMs = 0;
    bool fail = false;
    int code = 19;        // the exception code a failing stroke throws
    bool foreign = false; // throws something that is not the coder's code
    // Set: the stroke waits (up to 10 s) until this many strokes have
    // finished before it does its work.
    int holdUntilFinished = 0;
};

// Shared with the wrapped coders, which may outlive the driver.
struct SWatch
{
    std::map<int, SStrokePlan> plans;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    // Strokes whose real work ended in an exception (a cancel among them).
    std::atomic<int> thrown{0};
    std::atomic<bool> coderDestroyed{false};
    std::atomic<bool> coderDestroyedWhileRunning{false};
    // Set: the first strokes wait (up to 5 s) until this many run at once,
    // so that a busy machine cannot hide the overlap a test counts on.
    int overlap = 0;
    // Whether the encoder may write the file while strokes are at work, and
    // how far it had written ahead (stream position) the last time it did.
    bool writeAhead = true;
    std::atomic<uint64_t> writtenAhead{0};
    // A held stroke went on because its wait ran out, not because the
    // strokes it waited for had finished.
    std::atomic<bool> holdRanOut{false};

    SStrokePlan PlanOf(int id) const
    {
        auto it = plans.find(id);
        return it == plans.end() ? SStrokePlan{} : it->second;
    }
    void Enter()
    {
        ++started;
        const int now = ++running;
        int seen = maxRunning;
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now))
        {
        }
        for (int waited = 0; maxRunning < overlap && waited < 30000; ++waited)
            wxMilliSleep(1);
    }
    void Leave()
    {
        --running;
        ++finished;
    }
};

// Runs a stroke's plan around the real work: delay, then fail or do it.
template <class E, class F>
void RunPlanned(SWatch& watch, int id, F&& work)
{
    watch.Enter();
    const SStrokePlan plan = watch.PlanOf(id);
    if (plan.delayMs)
        wxMilliSleep(plan.delayMs);
    if (plan.holdUntilFinished > 0)
    {
        for (int waited = 0; watch.finished < plan.holdUntilFinished && waited < 10000; ++waited)
            wxMilliSleep(1);
        if (watch.finished < plan.holdUntilFinished)
            watch.holdRanOut = true;
    }
    if (plan.fail)
    {
        watch.Leave();
        if (plan.foreign)
            throw std::runtime_error("not the coder's code");
        throw static_cast<E>(plan.code);
    }
    try
    {
        work();
    }
    catch (...)
    {
        ++watch.thrown;
        watch.Leave();
        throw;
    }
    watch.Leave();
}

class CWatchedDecode : public CSmpDecode
{
public:
    CWatchedDecode(std::unique_ptr<CSmpDecode> real, std::shared_ptr<SWatch> watch) : m_real(std::move(real)), m_watch(std::move(watch)) {}
    ~CWatchedDecode() override
    {
        m_watch->coderDestroyed = true;
        if (m_watch->running > 0)
            m_watch->coderDestroyedWhileRunning = true;
    }
    void DecodeBegin(const RUzuStream& stream, CAttributes* attributes) override { m_real->DecodeBegin(stream, attributes); }
    void DecodeStroke(unsigned id, const RUzuStream& stream, SStrokeAttributes* stroke, CSmpStream* samples) override
    {
        RunPlanned<CSmpDecode::EException>(*m_watch, int(id), [&] { m_real->DecodeStroke(id, stream, stroke, samples); });
    }
    void DecodeEnd(const RUzuStream& stream, CAttributes* attributes) override { m_real->DecodeEnd(stream, attributes); }

private:
    std::unique_ptr<CSmpDecode> m_real;
    std::shared_ptr<SWatch> m_watch;
};

class CWatchedEncode : public CSmpEncode
{
public:
    CWatchedEncode(std::unique_ptr<CSmpEncode> real, std::shared_ptr<SWatch> watch) : m_real(std::move(real)), m_watch(std::move(watch)) {}
    ~CWatchedEncode() override
    {
        m_watch->coderDestroyed = true;
        if (m_watch->running > 0)
            m_watch->coderDestroyedWhileRunning = true;
    }
    void EncodeBegin(const CAttributes& attributes) override { m_real->EncodeBegin(attributes); }
    void EncodeStroke(const SStrokeAttributes& stroke, const CSmpStreamBridge& samples) override
    {
        RunPlanned<CSmpEncode::EException>(*m_watch, stroke.id, [&] {
            // Reads the caller's samples after the delay: a stroke whose data
            // was freed early shows up under the address sanitizer here.
            int32_t first = 0;
            samples.ReadAt(&first, 1, 0);
            m_real->EncodeStroke(stroke, samples);
        });
    }
    void EncodeEnd(RUzuStream* stream) override { m_real->EncodeEnd(stream); }
    void AnnounceStroke(const SStrokeAttributes& stroke, const CSmpStreamBridge& samples) override
    {
        if (m_watch->writeAhead)
            m_real->AnnounceStroke(stroke, samples);
    }
    void EncodeReady(RUzuStream* stream) override
    {
        m_real->EncodeReady(stream);
        m_watch->writtenAhead = stream->Tell();
    }
    // The driver holds the coding back by how far the writing has got.
    int GetStrokesWrittenAhead() const override { return m_real->GetStrokesWrittenAhead(); }

private:
    std::unique_ptr<CSmpEncode> m_real;
    std::shared_ptr<SWatch> m_watch;
};

// Records what a driver reports.
struct SReport : INotifyDecode, INotifyEncode, IProgress
{
    std::vector<int> completions;
    std::vector<unsigned> progress;
    std::function<void()> onCompleted;
    void OnDecodeCompleted(EResult r) override
    {
        completions.push_back(r);
        if (onCompleted)
            onCompleted();
    }
    void OnEncodeCompleted(EResult r) override
    {
        completions.push_back(r);
        if (onCompleted)
            onCompleted();
    }
    void OnProgress(unsigned percent) override { progress.push_back(percent); }
    void OnSetStatus(const wxString&) override {}
    void OnLog(const wxString&) override {}
};

inline void FreeStrokes(std::vector<CStrokeIO*>& strokes)
{
    for (CStrokeIO* s : strokes)
        delete s;
    strokes.clear();
}
}  // namespace DriverFixture
