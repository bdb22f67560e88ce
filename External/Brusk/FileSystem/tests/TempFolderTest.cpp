/*
 * Follows CTempFolder from creation to removal and checks the folders that CStdPaths reports. A
 * folder goes either with its object or, for the application life span, when CAppExit runs; until
 * then its name is listed in CExitHook. Clear moves the old contents aside for a worker to delete,
 * and the tests hold, release and await that worker to see each stage. Several tests guard one
 * rule: removal leaves alone what the object did not create and whatever a link leads to.
 */
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileSystem/StdPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using Brusk::FileSystem::CExitHook;
using Brusk::FileSystem::CTempFolder;

namespace TempFolderTests
{
fs::path P(wxString const& s)
{
    return fs::path(s.ToStdString());
}

TEST(TempFolder, PrivateUniqueFolderUnderTemp)
{
    // Both objects are alive at once, so their folders must have different names.
    CTempFolder a(CTempFolder::kLifeSpan_Object);
    CTempFolder b(CTempFolder::kLifeSpan_Object);
    EXPECT_NE(a.GetDir(), b.GetDir());
    EXPECT_FALSE(a.GetDir().EndsWith("/"));
    struct stat st;
    // lstat does not follow links, so a symbolic link to a folder would fail the directory check
    // below.
    ASSERT_EQ(::lstat(a.GetDir().fn_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits; what remains must be access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The inner file does not exist, so the answer rests on where the path lies and not on what is
    // there.
    EXPECT_TRUE(CTempFolder::S_IsTempFolder(a.GetDir() + "/inner/file.tpno"));
    EXPECT_FALSE(CTempFolder::S_IsTempFolder("/korvalo-elsewhere/file.tpno"));
}

TEST(TempFolder, LifeSpans)
{
    struct SCase
    {
        const char* name;
        CTempFolder::ELifeSpan span;
        bool survivesObject;
    };
    const SCase cases[] = {
        {"object life span", CTempFolder::kLifeSpan_Object, false},
        {"application life span", CTempFolder::kLifeSpan_App, true},
    };
    std::vector<fs::path> appFolders;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Kept outside the inner scope because the path is needed after the object has been
        // destroyed.
        fs::path dir;
        {
            CTempFolder folder(c.span);
            dir = P(folder.GetDir());
            std::ofstream(dir / "work.tpno") << "data";
            // Nested folders and a file mean that a plain removal of an empty directory would not
            // be enough.
            fs::create_directories(dir / "sub" / "deeper");
        }
        EXPECT_EQ(fs::exists(dir), c.survivesObject);
        if (c.survivesObject)
            appFolders.push_back(dir);
    }
    // Must be an ASSERT, since Last on an empty array is not allowed.
    ASSERT_FALSE(CExitHook::s_appLifeSpanFolderNames.empty());
    EXPECT_EQ(P(CExitHook::s_appLifeSpanFolderNames.Last()), appFolders.back());

    // Runs the exit handling by hand inside the test process, the moment at which folders of
    // application life span have to go.
    Brusk::CAppExit::S_OnAppExit();
    for (const auto& dir : appFolders)
        EXPECT_FALSE(fs::exists(dir));
}

TEST(TempFolder, NeverRemovesWhatItDidNotCreate)
{
    fs::path dir;
    fs::path moved;
    {
        CTempFolder folder(CTempFolder::kLifeSpan_Object);
        dir = P(folder.GetDir());
        // Someone else's folder now holds the name.
        moved = dir.string() + "-moved";
        // Moving the original away instead of deleting it keeps its inode in use, so the new
        // folder of the same name is certain to have a different one.
        fs::rename(dir, moved);
        fs::create_directory(dir);
        std::ofstream(dir / "theirs.txt") << "keep";
        // Leaving the foreign folder alone still counts as success, so 0 does not prove that the
        // name is free.
        EXPECT_EQ(folder.Remove(), 0);
        EXPECT_TRUE(fs::exists(dir / "theirs.txt"));
    }
    // Checked again because the destructor has had its own chance to remove the folder by now.
    EXPECT_TRUE(fs::exists(dir / "theirs.txt"));
    fs::remove_all(dir);
    fs::remove_all(moved);
}

TEST(TempFolder, RemovalDoesNotFollowLinks)
{
    // The link targets sit in a second temporary folder that outlives the first, so they can be
    // inspected after its destructor has run.
    std::unique_ptr<CTempFolder> outside(new CTempFolder(CTempFolder::kLifeSpan_Object));
    const fs::path keep = P(outside->GetDir()) / "keep.tpno";
    std::ofstream(keep) << "precious";
    fs::path dir;
    {
        CTempFolder folder(CTempFolder::kLifeSpan_Object);
        dir = P(folder.GetDir());
        fs::create_directory_symlink(P(outside->GetDir()), dir / "link");
        fs::create_symlink(keep, dir / "filelink");
    }
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(keep));
}

TEST(TempFolder, ClearCreateAndRemove)
{
    CTempFolder folder(CTempFolder::kLifeSpan_Object);
    const fs::path dir = P(folder.GetDir());
    std::ofstream(dir / "a.tpno") << "x";
    EXPECT_EQ(folder.Clear(), 0);
    // GetDir is asked afresh after each step, because Create may settle on another name, as the
    // end of this test shows.
    EXPECT_TRUE(fs::is_directory(P(folder.GetDir())));
    EXPECT_TRUE(fs::is_empty(P(folder.GetDir())));

    EXPECT_EQ(folder.Remove(), 0);
    EXPECT_FALSE(fs::exists(P(folder.GetDir())));
    EXPECT_EQ(folder.Create(), 0);
    EXPECT_TRUE(fs::is_directory(P(folder.GetDir())));
    // Create on a folder that already exists succeeds as well.
    EXPECT_EQ(folder.Create(), 0);

    // The name taken by someone else: a new private folder is made instead.
    const fs::path old = P(folder.GetDir());
    fs::remove(old);
    // A check that followed the link would find a directory and accept it, so the link has to be
    // recognised as such.
    fs::create_symlink("/", old);
    EXPECT_EQ(folder.Create(), 0);
    EXPECT_NE(P(folder.GetDir()), old);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(P(folder.GetDir()))));
    // Removes the link itself, not the directory it points to.
    fs::remove(old);
}

// The folders that wait for the worker, holding a file of the given name.
std::vector<fs::path> WaitingWith(const fs::path& tempRoot, const std::string& name)
{
    // Matching on a file inside "old" as well as on "-removing-" lets a caller count its own
    // folders alone, even when other tests have some waiting in the same place.
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(tempRoot))
        if (entry.path().filename().string().find("-removing-") != std::string::npos &&
            fs::exists(entry.path() / "old" / name))
            found.push_back(entry.path());
    return found;
}

TEST(TempFolder, ClearLeavesTheOldContentsToTheWorker)
{
    std::unique_ptr<CTempFolder> outside(new CTempFolder(CTempFolder::kLifeSpan_Object));
    const fs::path keep = P(outside->GetDir()) / "keep.tpno";
    std::ofstream(keep) << "precious";

    CTempFolder folder(CTempFolder::kLifeSpan_Object);
    const fs::path dir = P(folder.GetDir());
    // The folder's unique name is built into the marker files, so WaitingWith cannot mistake those
    // of another run for these.
    const std::string first = dir.filename().string() + "-first.tpno";
    const std::string second = dir.filename().string() + "-second.tpno";
    for (int i = 0; i < 200; ++i)
        std::ofstream(dir / ("f" + std::to_string(i) + ".tpno")) << i;
    std::ofstream(dir / first) << "old";
    fs::create_directories(dir / "sub" / "deeper");
    std::ofstream(dir / "sub" / "deeper" / "g.tpno") << "g";
    fs::create_directory_symlink(P(outside->GetDir()), dir / "link");

    // Without the hold, the worker could delete the moved contents before they are counted below.
    CTempFolder::S_HoldRemovals(true);
    EXPECT_EQ(folder.Clear(), 0);
    // The caller has its empty folder back under the same name at once; the
    // old contents wait, moved aside, for the worker.
    EXPECT_EQ(P(folder.GetDir()), dir);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(WaitingWith(dir.parent_path(), first).size(), 1u);

    // A new run does not meet the folder still waiting.
    std::ofstream(dir / second) << "newer";
    EXPECT_EQ(folder.Clear(), 0);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(WaitingWith(dir.parent_path(), first).size(), 1u);
    // Each Clear gets a waiting folder of its own, so both marker files are found once and neither
    // run overwrites the other.
    EXPECT_EQ(WaitingWith(dir.parent_path(), second).size(), 1u);

    // The hold must be lifted before waiting, since the counts above depend on removals standing
    // still until then.
    CTempFolder::S_HoldRemovals(false);
    CTempFolder::S_WaitForRemovals();
    EXPECT_TRUE(WaitingWith(dir.parent_path(), first).empty());
    EXPECT_TRUE(WaitingWith(dir.parent_path(), second).empty());
    // The worker takes the contents that were moved aside; the live folder stays in use.
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::exists(keep)) << "a link is removed, never followed";
}

TEST(StdPaths, FoldersFollowTheEnvironment)
{
    auto& paths = Brusk::FileSystem::CStdPaths::S_Get();
    EXPECT_FALSE(paths.GetFolder_Temp().GetFullPath().empty());
    EXPECT_FALSE(paths.GetFolder_UserData().GetFullPath().empty());
    EXPECT_FALSE(paths.GetFolder_Documents().GetFullPath().empty());
    const wxString exec = paths.GetFolder_Exec().GetFullPath();
    EXPECT_TRUE(fs::is_directory(P(exec)));
    // The program folder comes without a trailing separator, while the resources folder ends in
    // one or is empty, so code that joins paths must treat the two differently.
    EXPECT_FALSE(exec.EndsWith("/"));
    const wxString res = paths.GetFolder_AppResources().GetFullPath();
    EXPECT_TRUE(res.empty() || res.EndsWith("/Resources/"));
}
}  // namespace TempFolderTests
