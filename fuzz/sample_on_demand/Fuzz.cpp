// Reads arbitrary bytes as a sample file on disk the way the transcoder does
// when it takes the strokes one at a time: the checksums tested in pieces,
// the opening sections and every stroke's header peeked, the closing
// sections, then each stroke read from the file and decoded on its own
// thread, several at once, as the encode driver loads them.
//
// The first byte chooses what the rest is: with its low bit set, the whole
// file as it lies on disk; without, the payload alone, put into a container
// with valid checksums so that mutations reach the sections behind them.
#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/Threaded/ContainerStream.h"
#include "External/Brusk/Codec/Threaded/DecodeBundle.h"

#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <unistd.h>

namespace SampleOnDemandFuzz
{
constexpr size_t kMaxInput = 1 << 20;
// Strokes loaded at once, as the encode driver's threads do.
constexpr size_t kAtOnce = 3;

// One file per process, rewritten for every input and removed at exit.
struct SScratch
{
    SScratch() : path(std::filesystem::temp_directory_path() / ("korvalo_on_demand_" + std::to_string(getpid()) + ".tsmp3")) {}
    ~SScratch()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path;
    wxInitializer wx;
};

struct SListener : Brusk::Codec::Util::INotifyDecode
{
    void OnDecodeCompleted(Brusk::Codec::Util::EResult) override {}
};

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void WriteContainer(const wxString& path, const uint8_t* data, size_t size)
{
    using namespace Brusk::Codec;
    RUzuStreamMemory payload;
    payload.AssignCopy(data, size);
    SCodec codec = ProbeCodec(payload);
    if (codec.format == Pellix::TavloSmp::kFormat_None)
        codec.format = Pellix::TavloSmp::kFormat_3;
    Util::RUzuOutputTavloFile out(path, Brusk::FileSystem::CFileType::s_kTSMP, unsigned(GetBinHdrVersion(codec, 1)), 0);
    out.PutBytes(data, size);
    out.Close();
}

// Only the generations whose strokes are read one at a time: the older ones
// go to the whole-file decode, which has a target of its own and needs the
// event loop to end.
bool ReadsStrokesOneAtATime(const wxString& path)
{
    const Brusk::Codec::Util::RUzuStreamContainer file(path);
    if (!file.IsOpened())
        return false;
    const auto format = Brusk::Codec::ProbeCodec(file).format;
    return format == Pellix::TavloSmp::kFormat_3 || format == Pellix::TavloSmp::kFormat_4;
}
}  // namespace SampleOnDemandFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Brusk::Codec::Util;
    using namespace SampleOnDemandFuzz;
    static SScratch scratch;
    if (size == 0 || size > kMaxInput)
        return 0;
    const wxString path(scratch.path.string());
    if (data[0] & 1)
        WriteFile(scratch.path, data + 1, size - 1);
    else
        WriteContainer(path, data + 1, size - 1);
    if (!ReadsStrokesOneAtATime(path))
        return 0;

    SListener listener;
    Brusk::Codec::CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    {
        CDecodeBundle decode(path, listener);
        bool pending = false;
        decode.DecodeOnDemand(&attributes, &strokes, &pending);
        // A map without strokes ends as a whole-file decode does: there is
        // nothing to read.
        if (pending)
            return 0;
    }
    for (size_t first = 0; first < strokes.size(); first += kAtOnce)
    {
        std::vector<std::thread> threads;
        for (size_t i = first; i < strokes.size() && i < first + kAtOnce; ++i)
            threads.emplace_back([record = strokes[i]] {
                record->Load();
                record->Unload();
            });
        for (auto& thread : threads)
            thread.join();
    }
    for (auto* record : strokes)
        delete record;
    return 0;
}
