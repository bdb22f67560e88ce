/*
 * Runs the Fix_ file functions and the CFile and CFolder value types against real entries on disk.
 * A test prepares its tree in a CScratch directory, calls the function, and where the effect on
 * disk matters looks again through std::filesystem, so that the result does not rest on the return
 * value alone. Recursive removal gets the closest attention: which paths it refuses, and that it
 * stops at symbolic links.
 */
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace Brusk::FileSystem;

namespace FileOpsTests
{
// A private scratch folder for one test.
class CScratch
{
public:
    CScratch()
    {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        std::string templ = (fs::temp_directory_path() / "fileops-XXXXXX").string();
        m_root = ::mkdtemp(templ.data());
    }
    ~CScratch() { fs::remove_all(m_root); }
    fs::path const& Root() const { return m_root; }
    wxString Path(std::string const& rel) const { return wxString((m_root / rel).string()); }
    void File(std::string const& rel, std::string const& body = "x") const
    {
        fs::create_directories((m_root / rel).parent_path());
        std::ofstream(m_root / rel) << body;
    }

private:
    fs::path m_root;
};

TEST(FileOps, DirExistsWithAndWithoutSeparator)
{
    CScratch s;
    fs::create_directories(s.Root() / "d");
    struct SCase
    {
        const char* name;
        wxString path;
        bool exists;
    };
    // One folder must be found with and without its trailing separator, and an empty path counts
    // as missing instead of standing for the current folder.
    const SCase cases[] = {
        {"empty path", wxString(), false},
        {"no trailing separator", s.Path("d"), true},
        {"trailing separator", s.Path("d") + "/", true},
        {"missing", s.Path("missing"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fix_DoesDirExist(c.path), c.exists);
    }
    s.File("f.tpno");
    EXPECT_TRUE(Fix_DoesFileExist(s.Path("f.tpno")));
    // An existing folder does not count as a file.
    EXPECT_FALSE(Fix_DoesFileExist(s.Path("d")));
}

TEST(FileOps, RemoveDirRecursiveRefusesShortPathsAndAcceptsMissing)
{
    // A missing path gives true, as the last check here shows, so false for these two means that
    // the path itself was refused.
    EXPECT_FALSE(Fix_RemoveDirRecursive("/ab"));
    EXPECT_FALSE(Fix_RemoveDirRecursive(""));
    CScratch s;
    EXPECT_TRUE(Fix_RemoveDirRecursive(s.Path("missing")));
}

TEST(FileOps, RemoveDirRecursiveRemovesNestedTree)
{
    CScratch s;
    s.File("x/f0.tpno");
    // The hidden file matters because a folder can be deleted only once it is empty: a listing
    // that skipped dot files would make the removal of x fail.
    s.File("x/.hidden");
    s.File("x/a/f1.tsp");
    s.File("x/a/b/f2.tsmp");
    EXPECT_TRUE(Fix_RemoveDirRecursive(s.Path("x")));
    EXPECT_FALSE(fs::exists(s.Root() / "x"));
}

TEST(FileOps, RemoveDirRecursiveNeverFollowsLinks)
{
    CScratch s;
    s.File("keep/precious.tpno");
    s.File("x/f.tpno");
    // Both kinds of link point out of x. The links themselves must go with the tree, while the
    // folder and the file they lead to stay.
    fs::create_directory_symlink(s.Root() / "keep", s.Root() / "x" / "link");
    fs::create_symlink(s.Root() / "keep" / "precious.tpno", s.Root() / "x" / "filelink");

    EXPECT_TRUE(Fix_RemoveDirRecursive(s.Path("x")));
    EXPECT_FALSE(fs::exists(s.Root() / "x"));
    EXPECT_TRUE(fs::exists(s.Root() / "keep" / "precious.tpno"));

    // A path that is itself a link is refused, and nothing behind it is touched.
    fs::create_directory_symlink(s.Root() / "keep", s.Root() / "toplink");
    EXPECT_FALSE(Fix_RemoveDirRecursive(s.Path("toplink")));
    EXPECT_TRUE(fs::exists(s.Root() / "keep" / "precious.tpno"));
}

TEST(FileOps, CreateDirMakesMissingParentsBelowAnExistingBase)
{
    CScratch s;
    fs::create_directories(s.Root() / "base");
    // Three levels, a, b and c, are missing here and are made by one call.
    EXPECT_TRUE(Fix_CreateDir(s.Path("base/a/b/c")));
    EXPECT_TRUE(fs::is_directory(s.Root() / "base/a/b/c"));
    EXPECT_TRUE(Fix_CreateDir(s.Path("base/a/b/c")));  // already there

    // A parent directly under the root is never created by the recursion.
    EXPECT_FALSE(Fix_CreateDir("/korvalo-no-such-root-folder/a/b/c"));
    // Looking at the disk as well catches a call that reports failure but has already made the
    // first level.
    EXPECT_FALSE(fs::exists("/korvalo-no-such-root-folder"));
}

TEST(FileOps, GetAllDirsAndFilesAppends)
{
    CScratch s;
    s.File("t/a.tpno");
    s.File("t/sub/b.tpno");
    wxArrayString folders, files;
    // The entry put in beforehand shows that results are appended: "before" plus a.tpno and the
    // nested b.tpno make three. The starting folder t is not listed among the folders.
    files.Add("before");
    Fix_GetAllDirsAndFiles(s.Path("t"), folders, files);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], wxString("before"));
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0], s.Path("t/sub"));

    wxArrayString none, none2;
    Fix_GetAllDirsAndFiles(s.Path("missing"), none, none2);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none2.empty());
}

TEST(FileOps, RenameReplacesTargetAndTimesRoundTrip)
{
    CScratch s;
    s.File("from.tpno", "new");
    s.File("to.tpno", "old");
    // The target already exists, so reading "new" back from it proves that it was replaced.
    EXPECT_TRUE(Fix_RenameFile(s.Path("from.tpno"), s.Path("to.tpno")));
    std::ifstream in(s.Root() / "to.tpno");
    std::string body;
    in >> body;
    EXPECT_EQ(body, "new");

    // A time in whole seconds survives file systems that store no fractions, which lets the test
    // ask for exact equality.
    const wxDateTime when(1, wxDateTime::Mar, 2020, 10, 30, 0);
    EXPECT_TRUE(Fix_SetFileTimes(s.Path("to.tpno"), &when, &when, &when));
    EXPECT_EQ(Fix_GetModificationTime(s.Path("to.tpno")), when);
    // A missing file is reported through an invalid date, so callers must check IsValid before
    // using the result.
    EXPECT_FALSE(Fix_GetModificationTime(s.Path("missing")).IsValid());
}

TEST(FileOps, FileAndFolderValues)
{
    CScratch s;
    s.File("Grand.tsmp3", "12345");
    CFile file(s.Path("Grand.tsmp3"));
    EXPECT_EQ(file.GetName(), wxString("Grand"));
    EXPECT_EQ(file.GetFullName(), wxString("Grand.tsmp3"));
    EXPECT_EQ(file.GetExtension(), FileExtension_kTSMP3);
    EXPECT_EQ(file.GetSizeBytes(), wxULongLong(5));
    EXPECT_TRUE(file.DoesExist());
    EXPECT_TRUE(file.Remove());
    // The same object now gives the opposite answer, so existence follows the disk and is not
    // remembered from the earlier call.
    EXPECT_FALSE(file.DoesExist());

    CFolder folder(s.Path("new/deeper"));
    EXPECT_EQ(folder.GetFullPath(), s.Path("new/deeper"));
    EXPECT_FALSE(folder.DoesExist());
    // Constructing a CFolder creates nothing; Create then makes both missing levels, new and
    // deeper.
    EXPECT_TRUE(folder.Create());
    EXPECT_TRUE(folder.DoesExist());

    wxString path, name, ext;
    // The parts come back without the characters that joined them: no trailing separator on the
    // path and no dot on the extension.
    CFile::SplitPath("/a/b/c.tpno", &path, &name, &ext);
    EXPECT_EQ(path, wxString("/a/b"));
    EXPECT_EQ(name, wxString("c"));
    EXPECT_EQ(ext, wxString("tpno"));
    // The longer text compares as smaller (9 characters against 5), so sorting with this function
    // puts long strings first.
    EXPECT_LT(CompareStringLength("long text", "short"), 0);
}
}  // namespace FileOpsTests
