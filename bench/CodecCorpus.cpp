/*
 * Gives the codec benchmarks their input and context: PCM cut from a sound font, the machine's
 * load and processor count, and digests of bytes. The font reader loads the whole file, walks its
 * nested chunks to find the sample data and header table, then cuts, filters, sorts and trims the
 * samples. The functions share no state.
 */
#include "bench/CodecCorpus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include <sched.h>

namespace CodecCorpus
{
namespace
{
// The top byte is widened first because 128 or more shifted by 24 would not fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
}  // namespace

std::vector<std::vector<int16_t>> ReadSoundFont(const std::string& path, size_t bytes)
{
    std::vector<std::vector<int16_t>> out;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "sfbk", 4) != 0)
        return out;
    const uint8_t* smpl = nullptr;
    size_t smplSize = 0;
    const uint8_t* shdr = nullptr;
    size_t shdrSize = 0;
    // Walk the chunks, descending into LIST chunks.
    std::vector<std::pair<size_t, size_t>> ranges{{12, file.size()}};
    while (!ranges.empty())
    {
        auto [pos, end] = ranges.back();
        ranges.pop_back();
        while (pos + 8 <= end)
        {
            const uint32_t size = U32(&file[pos + 4]);
            const size_t body = pos + 8;
            // The loop condition keeps body at or below end, so this subtraction cannot wrap; an
            // oversized chunk ends only its own range.
            if (size > end - body)
                break;
            if (std::memcmp(&file[pos], "LIST", 4) == 0 && size >= 4)
                ranges.push_back({body + 4, body + size});
            else if (std::memcmp(&file[pos], "smpl", 4) == 0)
            {
                smpl = &file[body];
                smplSize = size;
            }
            else if (std::memcmp(&file[pos], "shdr", 4) == 0)
            {
                shdr = &file[body];
                shdrSize = size;
            }
            // Odd-sized chunks carry a pad byte: size 5 advances 6 from body.
            pos = body + size + (size & 1);
        }
    }
    if (!smpl || !shdr)
        return out;
    const size_t count = smplSize / 2;
    for (size_t h = 0; h + 46 <= shdrSize; h += 46)
    {
        const uint32_t start = U32(shdr + h + 20);
        const uint32_t end = U32(shdr + h + 24);
        // Testing the order first keeps end - start from wrapping, and the bound by count keeps
        // the copy inside the sample data.
        if (end <= start || end > count || end - start < 64 || end - start > 44100 * 20)
            continue;
        std::vector<int16_t> pcm(end - start);
        for (uint32_t i = start; i < end; ++i)
            pcm[i - start] = int16_t(smpl[2 * i] | smpl[2 * i + 1] << 8);
        out.push_back(std::move(pcm));
    }
    // Equal lengths stay in header order, so the selection is repeatable.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    size_t total = 0;
    size_t keep = 0;
    // The sample that crosses the budget is kept whole: 1.5 MB samples against 4 MB give three,
    // 4.5 MB.
    while (keep < out.size() && total < bytes)
        total += out[keep++].size() * 2;
    out.resize(keep);
    return out;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return (line.empty() ? std::string("unknown") : line) + "\n";
}

unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return 1;
}

uint64_t Digest(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // Passing the result back in as h continues the digest, so block boundaries do not change it.
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

uint64_t FileDigest(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    uint64_t h = kDigestStart;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        h = Digest(h, buffer, n);
    std::fclose(f);
    return h;
}
}  // namespace CodecCorpus
