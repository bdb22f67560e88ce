// Arbitrary bytes as the source file of one conversion pair, chosen by the
// first byte. Every outcome is a known result; a file is written only for a
// success and then loads cleanly in the target layout.
#include "program-converter/archive/archive_base.h"
#include "program-converter/entry/ConvertProgram.h"
#include "program-converter/layouts/arden6_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta4_archive.h"
#include "program-converter/report/ProgramReport.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace ProgramConversionFuzz
{
// One input becomes a source file on disk, is converted to the extension its first byte selects,
// and the result code is checked against what was left on disk. Any output file is then loaded
// with the layout that the table pairs with that extension. Both paths are reused by later inputs
// of the same process, so the old output has to be removed before each conversion.
struct SPair
{
    const char* sourceExt;
    const char* destinationExt;
    // Points to a shared layout configuration that the pair does not own. It must match
    // destinationExt, because the converted file is loaded with it.
    const SArchiveConfig* target;
};

const SPair kPairs[] = {
    {"tv3f", "tv3f", &vorta3::ArchiveConfig}, {"tv3f", "tv4p", &vorta4::ArchiveConfig},
    {"td2p", "td2p", &dorsa2::ArchiveConfig}, {"td2p", "ta6p", &arden6::ArchiveConfig},
    {"ta5p", "ta6p", &arden6::ArchiveConfig},
};

// The process id keeps parallel runs apart: in process 42, "in.tv3f" ends in "_42_in.tv3f".
std::string tempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("korvalo_fuzz_program_conversion_" + std::to_string(getpid()) + "_" + name))
        .string();
}
}  // namespace ProgramConversionFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ProgramConversionFuzz;
    if (size == 0)
        return 0;
    // The modulo accepts any byte: 7 % 5 = 2 selects td2p to td2p. The empty input was turned away
    // above, so data[0] exists.
    const SPair& pair = kPairs[data[0] % std::size(kPairs)];
    const std::string input = tempPath(std::string("in.") + pair.sourceExt);
    const std::string output = tempPath(std::string("out.") + pair.destinationExt);
    {
        // The inner scope closes and flushes the stream before the converter opens the file. A
        // one-byte input leaves an empty source file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    // Without this, a file left by an earlier input could be taken for output of a failed
    // conversion.
    std::remove(output.c_str());

    programConverter::SProgramReport report("fuzz");
    const int result = programConverter::convertProgram(output, input, report, {});
    if (result < 0 || result > 5)
        __builtin_trap();
    const bool written = std::filesystem::exists(output);
    // Results 2 to 5 must leave no output; 0 and 1 may.
    if (result >= 2 && written)
        __builtin_trap();
    if (written)
    {
        CArchive converted(*pair.target);
        if (converted.LoadFile(output) != 0)
            __builtin_trap();
    }
    // Reached only when every check held, since a trap ends the process and leaves both files in
    // place.
    std::remove(output.c_str());
    std::remove(input.c_str());
    return 0;
}
