// Peeks at arbitrary bytes as a sample file on disk, as the product models do
// before they accept or transcode a file: the container, the probe and the
// opening sections.
#include "External/Brusk/Codec/Threaded/DecodeBundle.h"

#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace SamplePeekFuzz
{
// One file per process, rewritten for every input and removed at exit.
struct SScratch
{
    SScratch() : path(std::filesystem::temp_directory_path() / ("korvalo_peek_" + std::to_string(getpid()) + ".tsmp3")) {}
    ~SScratch()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path;
    wxInitializer wx;
};
}  // namespace SamplePeekFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SamplePeekFuzz::SScratch scratch;
    {
        std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const Brusk::Codec::Util::CPeekBundle peek(wxString(scratch.path.string()));
    const auto format = peek.GetCodec().format;
    if (format > Pellix::TavloSmp::kFormat_4)
        std::abort();
    // Only a file whose header sections were read can be a factory sound.
    if (format == Pellix::TavloSmp::kFormat_None && peek.IsFactoryLibrary())
        std::abort();
    return 0;
}
