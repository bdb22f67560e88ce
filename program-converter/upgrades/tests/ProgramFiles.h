#pragma once

// Program files for the conversion tests: programs built through a layout,
// saved into a fresh folder under the system's temporary folder.

#include "program-converter/archive/archive_base.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace ProgramFiles
{
// A new empty folder, removed with everything in it when the object goes.
class CFolder
{
public:
    explicit CFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / ("korvalo_" + name + "_" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CFolder() { std::filesystem::remove_all(m_path); }

    std::string operator/(const std::string& file) const { return (m_path / file).string(); }

private:
    std::filesystem::path m_path;
};

// A program of the layout at its defaults, with the given version word.
inline CArchive program(const SArchiveConfig& config, file_header::SVersion version)
{
    CArchive archive(config);
    archive.SetVersionHeader(version);
    return archive;
}

// Which layout's parameter has this name; -1 when none.
inline int paramByName(const SArchiveConfig& config, const std::string& name)
{
    for (int p = 0; p < CArchive::s_kMaxIndex; ++p)
    {
        const std::string known = config.paramName(p);
        if (known == name)
            return p;
        if (known == "Unknown_Parameter")
            break;
    }
    return -1;
}
}  // namespace ProgramFiles
