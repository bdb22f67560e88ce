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

// What a step gave, and the seconds it took.
template <class Result>
struct STimed
{
    Result result;
    double seconds;
};

template <class Step>
auto Timed(Step&& step) -> STimed<decltype(step())>
{
    const auto start = std::chrono::steady_clock::now();
    auto result = step();
    return {result, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// Our packing of the files below root into ours.zip of the work folder, and
// its unpacking into ours-out/ there; each step gives what the archive
// returned (0: done) and its time.
class COurs
{
public:
    COurs(const wxArrayString& files, const wxString& root, const wxString& work)
        : m_files(files), m_root(root), m_work(work), m_archive(work + "/ours.zip", m_quiet)
    {
    }
    STimed<unsigned> Zip()
    {
        return Timed([&] { return m_archive.Zip(m_files, m_root); });
    }
    STimed<unsigned> UnZip()
    {
        return Timed([&] { return m_archive.UnZip(m_work + "/ours-out"); });
    }

private:
    const wxArrayString& m_files;
    const wxString m_root, m_work;
    CQuiet m_quiet;
    Brusk::Zip::CArchive m_archive;
};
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
    const wxString root = wxFileName::DirName(tree).GetPath();

    if (oursOnly)
    {
        ZipBench::COurs ours(files, root, work);
        const auto [zipped, zipTime] = ours.Zip();
        const auto [unzipped, unzipTime] = ours.UnZip();
        std::printf("ours_zip_s %.3f result %u files %zu\n", zipTime, zipped, files.size());
        std::printf("ours_unzip_s %.3f result %u\n", unzipTime, unzipped);
        return zipped == 0 && unzipped == 0 ? 0 : 1;
    }

    // The tools pack the folder by its name from the folder above it.
    wxFileName above = wxFileName::DirName(tree);
    const std::string name = above.GetDirs().Last().utf8_string();
    above.RemoveLastDir();
    const std::string parent = above.GetPath().utf8_string();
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
        ZipBench::COurs ours(files, root, work);
        const auto [zipped, zipTime] = ours.Zip();
        const auto [refZipped, refZipTime] = ZipBench::Timed(
            [&] { return shell("cd '" + parent + "' && zip -0 -r -q '" + out + "/ref.zip' '" + name + "'"); });

        const auto [unzipped, unzipTime] = ours.UnZip();
        const auto [refUnzipped, refUnzipTime] =
            ZipBench::Timed([&] { return shell("unzip -q -o '" + out + "/ref.zip' -d '" + out + "/ref-out'"); });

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
