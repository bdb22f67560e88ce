// Opening and verifying a 256 MiB VBIN container, beside reading the same
// file and computing zlib's crc32 over it. The file is written once through
// the container writer and stays in the page cache, so both figures measure
// the checksum pass rather than the disk.
#include "External/Brusk/FileStream/VbinInputStream.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "bench/BestTime.h"

#include <wx/init.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace Brusk::FileStream;

namespace VbinVerifyBench
{
// A whole number of chunks, 512 of 512 KiB, so the loop in WriteContainer writes exactly the size
// declared in the metadata.
constexpr size_t kPayloadSize = size_t(256) << 20;
constexpr size_t kChunk = size_t(512) << 10;
constexpr int kRuns = 5;

// Runs the work kRuns times and returns the shortest time, since other load on the machine can
// only lengthen a run.
template <class F> double BestSeconds(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        best = std::min(best, dt.count());
    }
    return best;
}

// Writes the container in chunks of pseudo-random bytes from a fixed seed, so the payload is the
// same on every run. A short write ends it with false.
bool WriteContainer(wxString const& path)
{
    std::vector<uint8_t> chunk(kChunk);
    std::mt19937 random(7);
    CMetaData meta(1, 2, "bench", CMetaData::s_kNone, unsigned(kPayloadSize), Brusk::FileSystem::CFileType::s_kTSMP,
                   wxDateTime(), 1, CMetaData::s_kNone);
    RUZUFileOutputStream out(path, meta, RUZUFileOutputStream::kVersion_1);
    for (size_t done = 0; done < kPayloadSize; done += kChunk)
    {
        for (auto& b : chunk)
            b = uint8_t(random());
        out.Write(chunk.data(), chunk.size());
        if (out.LastWrite() != chunk.size())
            return false;
    }
    // The result of closing counts as well: the file is usable only if that succeeded.
    return out.Close();
}

// Checksums the file from its first byte to its last, not just the payload. A file that cannot be
// opened gives 0.
unsigned long ReferenceCrc(wxString const& path)
{
    std::vector<uint8_t> buffer(kChunk);
    FILE* f = std::fopen(path.fn_str(), "rb");
    if (!f)
        return 0;
    unsigned long crc = crc32(0L, Z_NULL, 0);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        crc = crc32(crc, buffer.data(), uInt(got));
    std::fclose(f);
    return crc;
}
}  // namespace VbinVerifyBench

int main(int argc, char** argv)
{
    using namespace VbinVerifyBench;
    wxInitializer init(argc, argv);
    Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString path = folder.GetDir() + "/bench.tsmp";
    if (!WriteContainer(path))
    {
        std::fprintf(stderr, "could not write %s\n", static_cast<const char*>(path.utf8_str()));
        return 1;
    }
    ReferenceCrc(path);  // warm the page cache

    // Stays false once a check has failed, over all runs and tries.
    bool verified = true;
    const bool met = BenchSupport::MeasureUntilMet("bench_vbin", [&] {
        const double ours = BestSeconds([&] {
            // Metadata and stream are made anew in each run, so every run opens the file again.
            // The stream is built before the flag is tested, so the timed work stays the same
            // after a failure.
            CMetaData meta;
            RUZUFileInputStream stream(path, meta, kVerify_Check);
            verified = verified && stream.GetResult() == kResult_Success;
        });
        // Volatile, so that the compiler has to keep the checksum results in use.
        volatile unsigned long sink = 0;
        const double reference = BestSeconds([&] { sink = sink + ReferenceCrc(path); });

        const double mib = double(kPayloadSize) / double(1 << 20);
        std::printf("bench_vbin: open and verify a %.0f MiB VBIN file (best of %d)\n", mib, kRuns);
        std::printf("  VBIN open + verify      %8.1f ms  %8.0f MiB/s%s\n", ours * 1e3, mib / ours,
                    verified ? "" : "  (VERIFY FAILED)");
        std::printf("  read + zlib crc32       %8.1f ms  %8.0f MiB/s\n", reference * 1e3, mib / reference);
        // With a reference of 100 ms, opening and verifying may take up to 130 ms.
        const bool quick = ours <= 1.3 * reference;
        std::printf("  ratio (ours/reference)  %8.2f  (goal: at most 1.30)%s\n", ours / reference, quick ? "" : "  MISSED");
        return quick;
    });
    return verified && met ? 0 : 1;
}
