// Trims a file cache of 2,000 and of 8,000 sparse cached files down to half
// its size, beside the least any trim must do: one listing of the folder and
// unlinking as many files. Prints both times and their ratio.
#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace CacheTrimBench
{
using Brusk::FileManager::CFileCache;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

wxString Name(unsigned i)
{
    return wxString::Format(wxS("sound%05u.tsmp"), i);
}

// count sparse files adding up to twice the cache's smallest maximum, so a
// trim deletes half of them.
void Fill(wxString const& data, unsigned count)
{
    Brusk::FileSystem::Fix_RemoveDirRecursive(data);
    Brusk::FileSystem::Fix_CreateDir(data);
    const unsigned long long size = (2ull * CFileCache::kMinSize << 20) / count;
    for (unsigned i = 0; i < count; ++i)
    {
        const std::string path((data + wxS("/") + Name(i)).fn_str());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f)
            std::fclose(f);
        std::filesystem::resize_file(path, size);
    }
}

unsigned Count(wxString const& data)
{
    wxArrayString files;
    wxDir::GetAllFiles(data, &files, wxS("*.*"), wxDIR_FILES);
    return unsigned(files.size());
}

double TimeTrim(wxString const& base, unsigned count, unsigned* left)
{
    Fill(base + wxS("/Data"), count);
    Brusk::FileSystem::Fix_RemoveFile(base + wxS("/cache_db.xml"));
    CFileCache cache(base, CFileCache::kMinSize);  // every file enters the database at one time
    const auto start = std::chrono::steady_clock::now();
    cache.Trim();
    const double took = Seconds(start);
    *left = Count(base + wxS("/Data"));
    return took;
}

// One listing, then unlinking as many files as the trim deleted, in the same
// (name) order.
double TimeReference(wxString const& base, unsigned count, unsigned remove, unsigned* left)
{
    const wxString data = base + wxS("/Data");
    Fill(data, count);
    const auto start = std::chrono::steady_clock::now();
    wxArrayString files;
    wxDir::GetAllFiles(data, &files, wxS("*.*"), wxDIR_FILES);
    files.Sort();
    for (size_t i = 0; i < remove && i < files.size(); ++i)
        wxRemoveFile(files[i]);
    const double took = Seconds(start);
    *left = Count(data);
    return took;
}
}  // namespace CacheTrimBench

int main()
{
    using namespace CacheTrimBench;
    wxInitializer init;
    Brusk::FileSystem::CTempFolder work(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString base = work.GetDir() + wxS("/cache");
    bool met = true;
    for (unsigned count : {2000u, 8000u})
    {
        // Alternate the two and keep the best of each, so that other work on
        // the machine weighs on both alike.
        double ours = 1e9, reference = 1e9;
        unsigned oursLeft = 0, referenceLeft = 0;
        for (int round = 0; round < 5; ++round)
        {
            ours = std::min(ours, TimeTrim(base, count, &oursLeft));
            reference = std::min(reference, TimeReference(base, count, count - oursLeft, &referenceLeft));
        }
        const double ratio = ours / reference;
        met = met && ratio <= 1.5 && oursLeft == referenceLeft;
        std::printf("cache_trim files %u: ours %.1f ms (left %u), listing+unlink %.1f ms (left %u), ratio %.2f (goal <= 1.5)\n",
                    count, ours * 1e3, oursLeft, reference * 1e3, referenceLeft, ratio);
    }
    return met ? 0 : 1;
}
