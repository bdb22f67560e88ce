// Packs every file below a folder into a zip of stored entries and unpacks it
// again, printing the times; bench_zip.sh runs it beside the zip tools.
#include "External/Brusk/Zip/Archive.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>

namespace ZipBench
{
class CQuiet : public Brusk::Zip::IZip
{
public:
    int OnProgress(double) override { return 0; }
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace ZipBench

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <folder to pack> <work folder>\n", argv[0]);
        return 2;
    }
    wxInitializer init;
    const wxString tree = wxString::FromUTF8(argv[1]);
    const wxString work = wxString::FromUTF8(argv[2]);

    wxArrayString files;
    wxDir::GetAllFiles(tree, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
    files.Sort();

    ZipBench::CQuiet quiet;
    Brusk::Zip::CArchive archive(work + "/ours.zip", quiet);

    auto start = std::chrono::steady_clock::now();
    const unsigned zipped = archive.Zip(files, wxFileName::DirName(tree).GetPath());
    const double zipTime = ZipBench::Seconds(start);

    start = std::chrono::steady_clock::now();
    const unsigned unzipped = archive.UnZip(work + "/ours-out");
    const double unzipTime = ZipBench::Seconds(start);

    std::printf("ours_zip_s %.3f result %u files %zu\n", zipTime, zipped, files.size());
    std::printf("ours_unzip_s %.3f result %u\n", unzipTime, unzipped);
    return zipped == 0 && unzipped == 0 ? 0 : 1;
}
