// Reads arbitrary bytes as the file cache's database, and as one date and time. A file that reads
// successfully is written again and read back, which must give the same
// names and times.
#include "External/Brusk/FileCache/CacheDatabase.h"

#include <wx/debug.h>
#include <wx/init.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using Brusk::FileManager::CCacheDatabase;

namespace CacheDatabaseFuzz
{
// A private scratch folder per process, removed when it ends.
class CScratch
{
public:
    CScratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/cache-db-fuzz-XXXXXX";
        if (::mkdtemp(templ.data()))
            m_folder = templ;
    }
    ~CScratch()
    {
        if (m_folder.empty())
            return;
        std::remove(Input().c_str());
        ::rmdir(m_folder.c_str());
    }
    bool Ok() const { return !m_folder.empty(); }
    std::string Input() const { return m_folder + "/in.xml"; }

private:
    std::string m_folder;
};

bool WriteFile(std::string const& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A failed wx check is a finding, not a message.
void AbortOnAssert(wxString const&, int, wxString const&, wxString const&, wxString const&)
{
    std::abort();
}
// The input as "date time": the database's quick read of a date and time
// must agree with the free-form parser it stands in for.
void CompareTimeParsers(const uint8_t* data, size_t size)
{
    if (size > 64)
        return;
    const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    const int space = text.Find(wxS(' '));
    if (space == wxNOT_FOUND)
        return;
    wxDateTime expected;
    wxString::const_iterator end;
    const bool valid = expected.ParseDateTime(text, &end) && expected.IsValid();
    wxDateTime got;
    if (Brusk::FileManager::ParseLastUse(text.Left(size_t(space)), text.Mid(size_t(space) + 1), &got) != valid ||
        (valid && got != expected))
        std::abort();
}
}  // namespace CacheDatabaseFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace CacheDatabaseFuzz;
    static wxInitializer s_wx;
    static CScratch s_scratch;
    static const bool s_asserts = (wxSetAssertHandler(&AbortOnAssert), true);
    (void)s_asserts;
    CompareTimeParsers(data, size);
    if (!s_scratch.Ok() || !WriteFile(s_scratch.Input(), data, size))
        return 0;

    CCacheDatabase db(wxString(s_scratch.Input()));
    const CCacheDatabase::EResult result = db.Read();
    if (result != CCacheDatabase::kResult_Ok)
    {
        if (db.GetCount() != 0)
            std::abort();  // a failed read adds nothing
        return 0;
    }
    // Written over the input, then read back: no entry of a four-digit year
    // may be lost or moved. (The free-form parser also finds years like 3 in
    // odd texts; those need not come back the same.)
    if (db.Write() != CCacheDatabase::kResult_Ok)
        return 0;
    CCacheDatabase back(wxString(s_scratch.Input()));
    if (back.Read() != CCacheDatabase::kResult_Ok)
        std::abort();
    for (wxString const& name : db.GetNamesByAge())
    {
        const int year = db.GetTime(name).GetYear();
        if (year >= 1000 && year <= 9999 && back.GetTime(name) != db.GetTime(name))
            std::abort();
    }
    return 0;
}
