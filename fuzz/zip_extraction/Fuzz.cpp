// Unpacks arbitrary bytes as a zip file through the checked extraction into a
// scratch folder, within a byte limit, then makes sure that nothing appeared
// anywhere but inside the destination folder, that no symbolic link was made
// there and that no more bytes were written than the limit allows.
#include "External/Brusk/Zip/Archive.h"

#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ZipExtractionFuzz
{
namespace fs = std::filesystem;

// The archive and the destination sit a few folders deep in a folder of their
// own, so an entry that climbs out shows up in one of the folders above.
class CBox
{
public:
    CBox()
    {
        m_top = fs::temp_directory_path() / ("korvalo_fuzz_zip_" + std::to_string(getpid()));
        m_box = m_top / "a" / "b" / "box";
        fs::create_directories(m_box);
    }
    ~CBox()
    {
        std::error_code ignored;
        fs::remove_all(m_top, ignored);
    }
    fs::path Archive() const { return m_box / "in.zip"; }
    fs::path Destination() const { return m_box / "dest"; }

    // Each folder on the way holds only the next one; the box only the archive and the destination.
    bool IsOnlyInside() const
    {
        const fs::path chain[] = {m_top, m_top / "a", m_top / "a" / "b"};
        for (size_t i = 0; i < std::size(chain); ++i)
            if (!HoldsExactly(chain[i], {i + 1 < std::size(chain) ? chain[i + 1] : m_box}))
                return false;
        if (!HoldsExactly(m_box, {Archive(), Destination()}) && !HoldsExactly(m_box, {Archive()}))
            return false;
        std::error_code error;
        if (!fs::exists(Destination(), error))
            return true;
        for (auto it = fs::recursive_directory_iterator(Destination(), error); !error && it != fs::end(it);
             it.increment(error))
            if (it->is_symlink())
                return false;
        return !error;
    }

    uint64_t BytesWritten() const
    {
        uint64_t total = 0;
        std::error_code error;
        if (fs::exists(Destination(), error))
            for (auto it = fs::recursive_directory_iterator(Destination(), error); !error && it != fs::end(it);
                 it.increment(error))
                if (it->is_regular_file(error))
                    total += it->file_size(error);
        return total;
    }

    void Empty() const
    {
        std::error_code ignored;
        fs::remove_all(Destination(), ignored);
    }

private:
    static bool HoldsExactly(const fs::path& folder, std::initializer_list<fs::path> expected)
    {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
        {
            ++count;
            if (std::find(expected.begin(), expected.end(), entry.path()) == expected.end())
                return false;
        }
        return !error && count == expected.size();
    }

    fs::path m_top;
    fs::path m_box;
};

class CQuiet : public Brusk::Zip::IZip
{
public:
    int OnProgress(double) override { return 0; }
};
}  // namespace ZipExtractionFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer s_wx;
    static wxLogNull s_noLog;
    static const ZipExtractionFuzz::CBox s_box;
    {
        std::ofstream out(s_box.Archive(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out)
            return 0;
    }
    ZipExtractionFuzz::CQuiet progress;
    Brusk::Zip::CArchive archive(wxString::FromUTF8(s_box.Archive().string()), progress);
    constexpr uint64_t kLimit = 64 * 1024;
    const unsigned result = archive.UnZip(wxString::FromUTF8(s_box.Destination().string()), kLimit);
    if (result > 2 || !s_box.IsOnlyInside() || s_box.BytesWritten() > kLimit)
        std::abort();
    s_box.Empty();
    return 0;
}
