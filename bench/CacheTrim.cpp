// The file cache at 1,000, 10,000 and 30,000 cached files, each beside the
// least any cache must do, from one run:
// - trim: a cache of sparse files adding up to twice its smallest maximum is
//   trimmed to half; the reference lists the folder once and unlinks as many
//   files;
// - add to a full cache: 20 new files go into a cache filled to its maximum,
//   each add deleting the oldest files; the reference copies each file in and
//   unlinks as many files.
// Prints each figure at 1x, 10x and 30x with its growth (goal: 30x at most 40
// times 1x); trim also keeps its earlier goal of at most 1.5 times the reference.
#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "bench/BestTime.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace CacheTrimBench
{
using Brusk::FileManager::CFileCache;
using Brusk::FileManager::CLocalFile;

constexpr unsigned kAdds = 20;
// Half a MiB over the maximum: the first add trims.
constexpr unsigned long long kFull = (1ull * CFileCache::kMinSize << 20) + (1ull << 19);

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

wxString Name(unsigned i)
{
    return wxString::Format(wxS("sound%05u.tsmp"), i);
}

// count sparse files adding up to total bytes.
void Fill(wxString const& data, unsigned count, unsigned long long total)
{
    Brusk::FileSystem::Fix_RemoveDirRecursive(data);
    Brusk::FileSystem::Fix_CreateDir(data);
    const unsigned long long size = total / count;
    const std::filesystem::path folder(std::string(data.fn_str()));
    for (unsigned i = 0; i < count; ++i)
    {
        const std::filesystem::path path = folder / std::string(Name(i).fn_str());
        { std::ofstream{path}; }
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
    Fill(base + wxS("/Data"), count, 2ull * CFileCache::kMinSize << 20);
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
double TimeTrimReference(wxString const& base, unsigned count, unsigned remove, unsigned* left)
{
    const wxString data = base + wxS("/Data");
    Fill(data, count, 2ull * CFileCache::kMinSize << 20);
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

// kAdds small instrument files to add, each a little larger than the cached
// files, so that every add deletes the oldest one or two.
std::vector<wxString> MakeSources(wxString const& folder, unsigned count)
{
    Brusk::FileSystem::Fix_RemoveDirRecursive(folder);
    Brusk::FileSystem::Fix_CreateDir(folder);
    const size_t payload = size_t((1ull * CFileCache::kMinSize << 20) / count) + 4096;
    std::vector<wxString> paths;
    for (unsigned i = 0; i < kAdds; ++i)
    {
        FileStreamFixtures::SVbin v;
        v.type = "tsmp";
        v.payload.assign(payload, uint8_t(i));
        const FileStreamFixtures::Bytes bytes = FileStreamFixtures::MakeVbin(v);
        paths.push_back(folder + wxString::Format(wxS("/new%05u.tsmp"), i));
        std::ofstream(std::string(paths.back().fn_str()), std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return paths;
}

// Seconds per add into a full cache.
double TimeAdd(wxString const& base, unsigned count, std::vector<wxString> const& sources, unsigned* left)
{
    Fill(base + wxS("/Data"), count, kFull);
    Brusk::FileSystem::Fix_RemoveFile(base + wxS("/cache_db.xml"));
    CFileCache cache(base, CFileCache::kMinSize);
    const auto start = std::chrono::steady_clock::now();
    for (wxString const& source : sources)
        cache.Add(CLocalFile::S_GetPtr(source));
    const double took = Seconds(start) / double(sources.size());
    *left = Count(base + wxS("/Data"));
    return took;
}

// Copying each file in and unlinking as many of the oldest files.
double TimeAddReference(wxString const& base, unsigned count, std::vector<wxString> const& sources, unsigned remove)
{
    const wxString data = base + wxS("/Data");
    Fill(data, count, kFull);
    const auto start = std::chrono::steady_clock::now();
    unsigned removed = 0;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        wxCopyFile(sources[i], data + wxString::Format(wxS("/new%05u.tsmp"), unsigned(i)));
        for (unsigned until = unsigned((i + 1) * remove / sources.size()); removed < until; ++removed)
            wxRemoveFile(data + wxS("/") + Name(removed));
    }
    return Seconds(start) / double(sources.size());
}
}  // namespace CacheTrimBench

int main()
{
    using namespace CacheTrimBench;
    wxInitializer init;
    Brusk::FileSystem::CTempFolder work(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString base = work.GetDir() + wxS("/cache");
    const unsigned sizes[3] = {1000, 10000, 30000};
    const bool met = BenchSupport::MeasureUntilMet("bench_cache_trim", [&](BenchSupport::CGoals& goals) {
        BenchSupport::SScaling trim{"cache_trim trim to half", {}}, add{"cache_trim add to a full cache (per add)", {}};
        bool right = true;
        for (int s = 0; s < 3; ++s)
        {
            const unsigned count = sizes[s];
            // As many rounds at every size, so that the best of them is as fair a
            // figure at each. Alternate ours and the reference and keep the best
            // of each, so that other work on the machine weighs on both alike.
            const int rounds = 3;
            double ours = 1e9, reference = 1e9;
            unsigned oursLeft = 0, referenceLeft = 0;
            for (int round = 0; round < rounds; ++round)
            {
                ours = std::min(ours, TimeTrim(base, count, &oursLeft));
                reference = std::min(reference, TimeTrimReference(base, count, count - oursLeft, &referenceLeft));
            }
            trim.ours[s] = ours;
            trim.reference[s] = reference;
            right = right && oursLeft == referenceLeft;

            const std::vector<wxString> sources = MakeSources(work.GetDir() + wxS("/sources"), count);
            double addOurs = 1e9, addReference = 1e9;
            unsigned addLeft = 0;
            for (int round = 0; round < rounds; ++round)
            {
                addOurs = std::min(addOurs, TimeAdd(base, count, sources, &addLeft));
                const unsigned removed = count + kAdds - addLeft;
                addReference = std::min(addReference, TimeAddReference(base, count, sources, removed));
            }
            add.ours[s] = addOurs;
            add.reference[s] = addReference;
            right = right && addLeft < count + kAdds;  // the adds did trim
        }
        for (int s = 1; s < 3; ++s)
            if (!goals.Judge("trim against the reference at " + std::to_string(sizes[s]), trim.ours[s] <= 1.5 * trim.reference[s]))
                std::printf("cache_trim trim to half at %u files: %.2f times the reference (goal <= 1.5)  MISSED\n", sizes[s],
                            trim.ours[s] / trim.reference[s]);
        goals.Judge("trim growth", BenchSupport::PrintScaling(trim, sizes, "files"));
        goals.Judge("add growth", BenchSupport::PrintScaling(add, sizes, "files"));
        if (!right)
        {
            std::printf("cache_trim: the trim left other files than the reference, or the adds did not trim\n");
            goals.Fail();
        }
    });
    return met ? 0 : 1;
}
