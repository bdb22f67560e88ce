// Reads arbitrary bytes as the sniffed-names file, looks names up, writes the
// file as at program exit and reads what was written once more.
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"

#include <wx/init.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace SniffedNamesFuzz
{
namespace fs = std::filesystem;

class CFolder
{
public:
    CFolder() : m_folder(fs::temp_directory_path() / ("korvalo_fuzz_sniffed_" + std::to_string(getpid())))
    {
        fs::create_directories(m_folder);
    }
    ~CFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path File() const { return m_folder / "sniffed_names.xml"; }

private:
    fs::path m_folder;
};

void LookUp()
{
    using Brusk::CInstrumentList;
    CInstrumentList& list = CInstrumentList::S_Get();
    for (uint32_t hash : {0u, 1u, 0xFFFFFFFFu})
        for (CInstrumentList::EMap map : {CInstrumentList::kMapPiano, CInstrumentList::kMapSampLib})
            (void)list.GetName(map, hash);
}
}  // namespace SniffedNamesFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer s_wx;
    static const SniffedNamesFuzz::CFolder s_folder;
    static const bool s_pointed = [] {
        Brusk::CInstrumentList::S_SetFileNameForTests(wxString::FromUTF8(s_folder.File().string()));
        return true;
    }();
    (void)s_pointed;
    {
        std::ofstream out(s_folder.File(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out)
            return 0;
    }
    SniffedNamesFuzz::LookUp();
    Brusk::CAppExit::S_OnAppExit();
    // What the program wrote must read back as well.
    SniffedNamesFuzz::LookUp();
    Brusk::CAppExit::S_OnAppExit();
    return 0;
}
