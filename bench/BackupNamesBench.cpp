// The unique-name repair of an unpacked backup over 5,000 files, 1,000 of
// them repeated or marked, beside what it cannot do without: one listing of
// the folder (the same lister) and one plain rename per repaired file, on a
// copy of the same tree.

#include "External/Brusk/FileManager/FileUtil/FileNames.h"
#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "bench/BestTime.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include <cstdio>

namespace
{
constexpr int kFiles = 5000;
constexpr int kRepeated = 500;
constexpr int kMarked = 500;
constexpr int kFolders = 10;

// The same tree under root: unique names, then names repeated in another
// folder, then names with a uniqueness mark.
void MakeTree(wxString const& root)
{
    for (int f = 0; f < kFolders; ++f)
        wxFileName::Mkdir(root + wxString::Format(wxS("/Program/Bank %d"), f), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (int i = 0; i < kFiles; ++i)
    {
        const int unique = kFiles - kRepeated - kMarked;
        wxString name;
        if (i < unique)
            name = wxString::Format(wxS("Sound%04d"), i);
        else if (i < unique + kRepeated)
            name = wxString::Format(wxS("Sound%04d"), i - unique);
        else
            name = wxString::Format(wxS("Sound%04d#1"), i - unique);
        const wxString path =
            root + wxString::Format(wxS("/Program/Bank %d/"), (i + (i >= unique ? 1 : 0)) % kFolders) + name + wxS(".tv3p");
        wxFFile(path, "wb").Write("x", 1);
    }
}
}  // namespace

int main()
{
    wxInitializer init;
    Brusk::FileSystem::CTempFolder work(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    bool ok = true;
    int attempt = 0;
    const bool met = BenchSupport::MeasureUntilMet("bench_backup_names", [&] {
        // Each try repairs trees of its own.
        ++attempt;
        const wxString ours = work.GetDir() + wxString::Format(wxS("/ours%d"), attempt);
        const wxString reference = work.GetDir() + wxString::Format(wxS("/reference%d"), attempt);
        MakeTree(ours);
        MakeTree(reference);

        wxStopWatch referenceWatch;
        wxArrayString listed;
        Brusk::FileSystem::ListFolderFiles(Brusk::FileSystem::CFolder(reference + wxS("/Program")),
                                           Brusk::FileSystem::kSubFolderSearch_All, listed);
        int renamed = 0;
        for (size_t i = 0; i < listed.size() && renamed < kRepeated + kMarked; ++i)
            if (i % 5 == 0 && Brusk::FileSystem::Fix_RenameFile(listed[i], listed[i] + wxS(".renamed")))
                ++renamed;
        const double referenceSeconds = referenceWatch.Time() / 1000.0;

        wxStopWatch oursWatch;
        const bool repaired = Brusk::FileManager::Util::Backup_EnsureUniqueNames(ours, wxS("Program"));
        const double oursSeconds = oursWatch.Time() / 1000.0;
        ok = ok && repaired;

        std::printf("ours_unique_names_s %.3f result %d files %d\n", oursSeconds, repaired ? 1 : 0, kFiles);
        std::printf("reference_list_and_%d_renames_s %.3f\n", renamed, referenceSeconds);
        const double ratio = referenceSeconds > 0 ? oursSeconds / referenceSeconds : 0.0;
        std::printf("ratio %.2f (goal: at most 2)%s\n", ratio, ratio <= 2 ? "" : "  MISSED");
        return ratio <= 2;
    });
    return ok && met ? 0 : 1;
}
