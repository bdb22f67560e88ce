// Loads arbitrary bytes as a Vorta 3 program file and reads, writes and saves
// every declared parameter of the result. Everything stays in memory.
#include "program-converter/archive/archive_base.h"
#include "program-converter/layouts/vorta3_archive.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ProgramArchiveFuzz
{
// Building the layout's tables costs more than a whole input; LoadBytes replaces
// everything of an archive but its tables and the header fields a short file
// does not reach, so one archive serves every input once its header is reset.
CArchive& fresh(CArchive& archive)
{
    archive.GetBINHeader() = vorta3::ArchiveConfig.defaultHeader;
    return archive;
}
}  // namespace ProgramArchiveFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CArchive loaded(vorta3::ArchiveConfig);
    static CArchive reloaded(vorta3::ArchiveConfig);
    CArchive& archive = ProgramArchiveFuzz::fresh(loaded);
    const int result = archive.LoadBytes(std::span<const uint8_t>(data, size));
    if (result != 0 && result != 2)
        __builtin_trap();
    archive.ValidateCRC();
    archive.GetVersionHeader();

    // Only declared parameters: every one lies inside the storage, so none may throw.
    for (int b = 0; b < archive.GetBufferCount(); ++b)
    {
        const CBuffer& buffer = archive.GetBuffer(b);
        for (int p = 0; p < int(buffer.m_params.size()); ++p)
        {
            if (!buffer.GetParamInfo(p).IsPresent())
                continue;
            const int value = archive.GetValue(b, p);
            if (archive.SetValue(b, p, value) && archive.GetValue(b, p) != value)
                __builtin_trap();
        }
    }

    std::vector<uint8_t> saved;
    if (archive.SaveBytes(saved))
    {
        // A saved archive always carries a correct checksum and saves the same bytes again.
        const int again = ProgramArchiveFuzz::fresh(reloaded).LoadBytes(saved);
        if (again == 1 || (again == 0) != (archive.GetBINHeader().m_formatVersion == 1))
            __builtin_trap();
        std::vector<uint8_t> resaved;
        if (again == 0 && (!reloaded.SaveBytes(resaved) || resaved != saved))
            __builtin_trap();
    }
    return 0;
}
