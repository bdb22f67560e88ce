// Packs every file below a folder into a zip of stored entries and unpacks it
// again, each followed by the zip tools doing the same (zip -0 -r, unzip), and
// judges our times against theirs (goal: at most 1.2 times each).
// bench_zip.sh makes the folder. With --ours-only it only packs and unpacks
// once, leaving ours.zip and ours-out/ in the work folder.
//
//   bench_zip <folder to pack> <work folder> [--ours-only]
#include "External/Brusk/Zip/Archive.h"
#include "bench/BestTime.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    const bool oursOnly = argc == 4 && std::string(argv[3]) == "--ours-only";
    if (argc != 3 && !oursOnly)
    {
        std::fprintf(stderr, "usage: %s <folder to pack> <work folder> [--ours-only]\n", argv[0]);
        return 2;
    }
    wxInitializer init;
    const wxString tree = wxString::FromUTF8(argv[1]);
    const wxString work = wxString::FromUTF8(argv[2]);

    wxArrayString files;
    wxDir::GetAllFiles(tree, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
    files.Sort();

    if (oursOnly)
    {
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

    const std::string parent = wxFileName::DirName(tree).GetPath().utf8_string();
    const std::string name = wxFileName::DirName(tree).GetDirs().Last().utf8_string();
    const std::string out = work.utf8_string();
    const auto shell = [](const std::string& command) { return std::system(command.c_str()) == 0; };
    std::printf("bench_zip   %zu files, stored\n", files.size());
    bool right = true;
    const bool met = BenchSupport::MeasureUntilMet("bench_zip", [&](BenchSupport::CGoals& goals) {
        wxFileName::Rmdir(work + "/ours-out", wxPATH_RMDIR_RECURSIVE);
        wxFileName::Rmdir(work + "/ref-out", wxPATH_RMDIR_RECURSIVE);
        wxRemoveFile(work + "/ours.zip");
        wxRemoveFile(work + "/ref.zip");
        // Ours and the tool's in turns, so that a busy moment of the machine
        // falls on one pair rather than on one side.
        ZipBench::CQuiet quiet;
        Brusk::Zip::CArchive archive(work + "/ours.zip", quiet);
        auto start = std::chrono::steady_clock::now();
        const unsigned zipped = archive.Zip(files, wxFileName::DirName(tree).GetPath());
        const double zipTime = ZipBench::Seconds(start);
        start = std::chrono::steady_clock::now();
        const bool refZipped = shell("cd '" + parent + "' && zip -0 -r -q '" + out + "/ref.zip' '" + name + "'");
        const double refZipTime = ZipBench::Seconds(start);

        start = std::chrono::steady_clock::now();
        const unsigned unzipped = archive.UnZip(work + "/ours-out");
        const double unzipTime = ZipBench::Seconds(start);
        start = std::chrono::steady_clock::now();
        const bool refUnzipped = shell("unzip -q -o '" + out + "/ref.zip' -d '" + out + "/ref-out'");
        const double refUnzipTime = ZipBench::Seconds(start);

        if (zipped != 0 || unzipped != 0 || !refZipped || !refUnzipped)
        {
            std::printf("bench_zip: packing or unpacking failed (ours: zip %u, unzip %u; the tools: %s)\n", zipped,
                        unzipped, refZipped && refUnzipped ? "done" : "failed");
            right = false;
            goals.Fail();
            return;
        }
        const bool zipMet = goals.Judge("zip", zipTime <= 1.2 * refZipTime);
        const bool unzipMet = goals.Judge("unzip", unzipTime <= 1.2 * refUnzipTime);
        std::printf("  zip:   ours %7.2f s   zip -0 -r %7.2f s   ratio %.2f (goal <= 1.20)%s\n", zipTime, refZipTime,
                    zipTime / refZipTime, zipMet ? "" : "  MISSED");
        std::printf("  unzip: ours %7.2f s   unzip     %7.2f s   ratio %.2f (goal <= 1.20)%s\n", unzipTime, refUnzipTime,
                    unzipTime / refUnzipTime, unzipMet ? "" : "  MISSED");
        std::fflush(stdout);
    });
    return right && met ? 0 : 1;
}
