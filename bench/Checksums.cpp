// Throughput of the CRCs and of the USB framing over 64 MiB, beside zlib's
// crc32 on the same buffer.
#include "bench/BestTime.h"
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Port/PortUSBBase.h"
#include "instrument-protocol/Port/ProtocolBase.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace Pellix;
using namespace Pellix::Port;

namespace ChecksumsBench
{
// 64 << 20 is 67,108,864 bytes: a multiple of 8, which the fill loop in main relies on, and small
// enough for the unsigned sizes passed to the CRC classes.
constexpr size_t kBufferSize = size_t(64) << 20;
constexpr int kRuns = 5;
// The largest bulk transfer the instruments take.
constexpr unsigned kFrameSize = 0xC000;
// A full chunk with the port's prolog and epilog makes exactly kFrameSize, 49,152 bytes.
// CSinkProtocol sizes its buffer by this as well.
constexpr unsigned kChunk = kFrameSize - CPortUSBBase::kPrologSize - CPortUSBBase::kEpilogSize;

// Best of kRuns, in MB/s (10^6 bytes per second).
template <class F>
double MBps(size_t bytes, F&& run)
{
    // Longer than a run can take, so the first run replaces it. The shortest run gives the rate:
    // 67,108,864 bytes in 0.05 s come out as 1342.2 MB/s.
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        best = std::min(best, dt.count());
    }
    return double(bytes) / best / 1e6;
}

// A file-transfer style message: one chunk of bytes at a byte-aligned position.
class CChunkMsg : public CMsgBase
{
public:
    // Keeps the pointer and copies nothing, so data has to outlive the message.
    CChunkMsg(CProtocolBase* protocol, const uint8_t* data, unsigned size)
        : CMsgBase(protocol), m_data(data), m_size(size)
    {
    }
    unsigned Write(CBitStreamO* stream) const override
    {
        MsgProlog(stream, 20);
        // The bytes go straight into the buffer, not through the stream, so its position has to be
        // moved by hand below; otherwise the epilog would be written over the payload. The buffer
        // must have room for m_size bytes and the epilog.
        std::memcpy(stream->GetBuffer() + stream->GetPos() / 8, m_data, m_size);
        stream->SetPos(stream->GetPos() + m_size * 8);
        MsgEpilog(stream);
        return stream->GetPos() / 8;
    }
    unsigned Read(const CBitStreamI& stream) override { return 0; }

private:
    const uint8_t* m_data;
    unsigned m_size;
};

class CSinkProtocol : public CProtocolBase
{
public:
    explicit CSinkProtocol(CPortBase* port) : CProtocolBase(port, 10) {}
    // The receive figure includes this copy. payloadSize must not exceed kChunk, the size of sink.
    void OnReceive(const CBitStreamI& stream, const SInfoI& info) override
    {
        std::memcpy(sink, stream.GetBuffer() + stream.GetPos() / 8, info.payloadSize);
        received += info.payloadSize;
    }
    EProtocolID GetProtocolID() const override { return eProtocolFileTransfer; }

    uint8_t sink[kChunk];
    size_t received = 0;
};

// The sending side is stubbed out and reports 0: main hands each written frame straight to the
// inherited OnReceive, so no transfer is part of the timing.
class CLoopPort : public CPortUSBBase
{
public:
    unsigned Send(CProtocolBase*, const CBitStreamO&) override { return 0; }
    unsigned SendAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void Reply(CProtocolBase*, const CBitStreamO&) override {}
    unsigned ReplyAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const SResult&) override { return "transport error"; }
};
}  // namespace ChecksumsBench

int main()
{
    using namespace ChecksumsBench;
    std::vector<uint8_t> buffer(kBufferSize);
    // A fixed seed gives the same bytes in every run, so the printed checksums can be compared
    // between runs.
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < buffer.size(); i += 8)
    {
        const uint64_t v = rng();
        std::memcpy(&buffer[i], &v, 8);
    }
    const unsigned size = unsigned(buffer.size());
    bool right = true;
    const bool met = BenchSupport::MeasureUntilMet("bench_checksums", [&] {
        uint16_t crc16 = 0;
        const double mbCRC16 = MBps(size, [&] { crc16 = CRC::CCRC16(buffer.data(), size).Get(); });

        uint32_t crc32 = 0;
        const double mbCRC32 = MBps(size, [&] { crc32 = CRC::CCRC32X(buffer.data(), size).Get(); });

        uLong zcrc = 0;
        // With a null buffer crc32_z returns zlib's starting value, which the outer call carries
        // on from.
        const double mbZlib = MBps(size, [&] { zcrc = crc32_z(crc32_z(0, nullptr, 0), buffer.data(), buffer.size()); });

        CLoopPort port;
        CSinkProtocol sink(&port);
        port.RegisterProtocol(&sink);
        std::vector<uint8_t> frame(kFrameSize);
        int failures = 0;
        // size counts the payload only, so time spent on prologs and epilogs lowers the figure.
        const double mbFrames = MBps(size, [&] {
            for (size_t at = 0; at < buffer.size(); at += kChunk)
            {
                const unsigned n = unsigned(std::min<size_t>(kChunk, buffer.size() - at));
                CBitStreamO out(frame.data(), kFrameSize * 8);
                const unsigned bytes = CChunkMsg(&sink, buffer.data() + at, n).Write(&out);
                CBitStreamI in(frame.data(), bytes * 8);
                // Adds up over all kRuns runs: a frame refused each time counts 5.
                failures += port.OnReceive(in) != 0;
            }
        });

        std::printf("Checksums over %zu MiB (best of %d runs)\n", kBufferSize >> 20, kRuns);
        std::printf("  %-34s %9.1f MB/s   (0x%04X)\n", "CRC-16 (CCRC16)", mbCRC16, crc16);
        std::printf("  %-34s %9.1f MB/s   (0x%08X)\n", "CRC-32 (CCRC32X)", mbCRC32, crc32);
        std::printf("  %-34s %9.1f MB/s   (0x%08lX)\n", "zlib crc32 (reference)", mbZlib, zcrc);
        const bool fast = mbCRC32 >= 0.8 * mbZlib;
        std::printf("  %-34s %9.1f %%      (goal >= 80 %%)%s\n", "CRC-32 speed / zlib speed", 100.0 * mbCRC32 / mbZlib,
                    fast ? "" : "  MISSED");
        std::printf("  %-34s %9.1f MB/s   (%u-byte frames, %d rejected)\n", "USB frame write + receive", mbFrames,
                    kFrameSize, failures);
        if (uLong(crc32) != zcrc)
            std::printf("CRC-32 differs from zlib's crc32\n");
        // Kept across tries, unlike the speed: one wrong CRC or refused frame makes the program
        // return 1 even when a later try reaches the goal.
        right = right && uLong(crc32) == zcrc && failures == 0;
        return fast;
    });
    return right && met ? 0 : 1;
}
