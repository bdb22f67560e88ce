// Loads arbitrary bytes as a Vorta 3 program file and reads, writes and saves
// every declared parameter of the result.
#include "program-converter/archive/archive_base.h"
#include "program-converter/layouts/vorta3_archive.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ProgramArchiveFuzz
{
std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            ("korvalo_fuzz_program_archive_" + std::to_string(getpid()) + "_" + name))
        .string();
}
}  // namespace ProgramArchiveFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = ProgramArchiveFuzz::tempPath("in.tv3f");
    static const std::string output = ProgramArchiveFuzz::tempPath("out.tv3f");
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        if (size > 0)
            out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    CArchive archive(vorta3::ArchiveConfig);
    const int result = archive.LoadFile(input);
    if (result != 0 && result != 2)
        __builtin_trap();
    archive.ValidateCRC();
    archive.GetVersionHeader();

    for (int b = 0; b < archive.GetBufferCount(); ++b)
        for (int p = 0; p <= vorta3::XXX_Reserved; ++p)
        {
            int value = 0;
            try
            {
                value = archive.GetValue(b, p);
            }
            catch (int)
            {
                continue;
            }
            archive.SetValue(b, p, value);
        }

    if (archive.SaveFile(output))
    {
        // A saved archive always carries a correct checksum.
        CArchive reloaded(vorta3::ArchiveConfig);
        const bool complete = archive.GetBINHeader().m_formatVersion == 1 &&
                              archive.GetPayload().size() >= archive.GetTotalSizeBytes();
        const int again = reloaded.LoadFile(output);
        if (again == 1 || (again == 0) != complete)
            __builtin_trap();
    }
    std::remove(output.c_str());
    std::remove(input.c_str());
    return 0;
}
