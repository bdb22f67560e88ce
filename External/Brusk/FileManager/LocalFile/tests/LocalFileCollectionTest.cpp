/*
 * Builds small folders of real files and compares the names a collection then holds with the
 * expected list. Most tests go the same way: Touch or Located writes a file, the collection takes
 * in a path or a folder, and FullNames flattens it for one comparison that covers both content and
 * order. Where the order of a folder walk is not at stake, Sorted removes it from the comparison.
 * The last two tests work on path text alone and need no temporary folder.
 */
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"

#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <fstream>
#include <unistd.h>

using namespace Brusk::FileManager;
using Brusk::FileSystem::CFolder;
using Brusk::FileSystem::CTempFolder;

namespace
{
class LocalFileCollectionTest : public ::testing::Test
{
protected:
    // Joins text and creates nothing, so a test can also use it to name a file that does not
    // exist.
    wxString Path(wxString const& relative) const { return m_dir.GetDir() + "/" + relative; }

    // Creates the parent folders first, since an ofstream does not; "sub/deeper/low.tpno" would
    // otherwise leave no file behind and raise no error. The unnamed stream closes at the end of
    // its statement, so the byte is on disk before the path is returned.
    wxString Touch(wxString const& relative)
    {
        const wxString path = Path(relative);
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        std::ofstream(path.ToStdString()) << "x";
        return path;
    }

    // Gives the file a header with this bank and entry, which is what the sort by location
    // compares; the other header fields keep the fixture's defaults.
    wxString Located(std::string const& name, uint16_t bank, uint16_t entry)
    {
        FileStreamFixtures::SVbin v;
        v.bank = bank;
        v.entry = entry;
        return FileStreamFixtures::WriteFile(m_dir, name, FileStreamFixtures::MakeVbin(v));
    }

    static wxArrayString FullNames(CLocalFileCollection const& collection)
    {
        wxArrayString names;
        for (auto it = collection.Begin(); it != collection.End(); ++it)
            names.Add((*it)->GetFullName());
        return names;
    }

    // Takes its list by value, so the sort leaves the caller's names as they were.
    static wxArrayString Sorted(wxArrayString names)
    {
        names.Sort();
        return names;
    }

    // GoogleTest builds a new fixture object for each test, so the files of one test do not show
    // up in the folder walk of another.
    CTempFolder m_dir{CTempFolder::kLifeSpan_Object};
};

TEST_F(LocalFileCollectionTest, FolderWithoutSystemFiles)
{
    // "Thumbs.DB" and "Desktop.INI" are in unusual letter case, and "._x.tv3p" ends like the
    // wanted "x.tv3p": neither exact case nor a familiar extension may save a file from the
    // filter.
    for (const char* name : {"._x.tv3p", "Thumbs.DB", ".DS_Store", "Desktop.INI", "x.tv3p"})
        Touch(name);
    CLocalFileCollection collection;
    collection.Add(Path("._old.tv3p"));
    collection.AddFolder(CFolder(m_dir.GetDir()), kSubFolderSearch_None);
    EXPECT_EQ(FullNames(collection), wxArrayString(1, "x.tv3p")) << "the filter also drops files added before";
    EXPECT_TRUE(collection.IsFolder());
    EXPECT_FALSE(collection.IsZip());
}

TEST_F(LocalFileCollectionTest, SearchModes)
{
    Touch("top.tpno");
    Touch("sub/mid.tpno");
    Touch("sub/deeper/low.tpno");
    struct
    {
        const char* name;
        ESubFolderSearch search;
        // Written in sorted order, because the names found are sorted before the comparison.
        std::vector<wxString> expect;
    } const cases[] = {
        {"only the folder itself", kSubFolderSearch_None, {"top.tpno"}},
        {"every depth", kSubFolderSearch_All, {"low.tpno", "mid.tpno", "top.tpno"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new collection for each case: AddFolder adds to what is there, so "top.tpno" of the
        // first case would be counted again in the second.
        CLocalFileCollection collection;
        collection.AddFolder(CFolder(m_dir.GetDir()), c.search);
        EXPECT_EQ(Sorted(FullNames(collection)), wxArrayString(c.expect.size(), c.expect.data()));
    }
}

TEST_F(LocalFileCollectionTest, LinkToTheParentFolderIsNotWalked)
{
    Touch("a.tpno");
    Touch("sub/b.tpno");
    // Without the link the test would pass and prove nothing, hence the ASSERT. Following it would
    // list a.tpno and b.tpno again below sub/loop, and again below that.
    ASSERT_EQ(symlink(m_dir.GetDir().ToStdString().c_str(), Path("sub/loop").ToStdString().c_str()), 0);
    CLocalFileCollection collection;
    collection.AddFolder(CFolder(m_dir.GetDir()), kSubFolderSearch_All);
    const wxString expect[] = {"a.tpno", "b.tpno"};
    EXPECT_EQ(Sorted(FullNames(collection)), wxArrayString(2, expect));
}

TEST_F(LocalFileCollectionTest, PopulateSkipsMissingPathsAndAssignKeepsThem)
{
    const wxString file = Touch("one.tpno");
    Touch("dir/two.tpno");
    wxArrayString paths;
    // The missing path comes first, which shows that skipping it does not end the loop over the
    // others.
    paths.Add(Path("missing.tpno"));
    paths.Add(file);
    paths.Add(Path("dir"));
    CLocalFileCollection collection;
    CLocalFileCollection::S_Populate(paths, collection);
    const wxString populated[] = {"one.tpno", "two.tpno"};
    EXPECT_EQ(FullNames(collection), wxArrayString(2, populated));
    EXPECT_TRUE(collection.IsFolder());

    // The folder flag is already set by S_Populate; setting the zip flag too lets the checks below
    // see Assign clear both.
    collection.SetZip(true);
    wxArrayString assigned;
    assigned.Add(Path("missing.tpno"));
    assigned.Add(Path("._hidden.tpno"));
    collection.Assign(assigned);
    const wxString kept[] = {"missing.tpno", "._hidden.tpno"};
    EXPECT_EQ(FullNames(collection), wxArrayString(2, kept)) << "no existence check, no filter";
    EXPECT_FALSE(collection.IsFolder());
    EXPECT_FALSE(collection.IsZip());
}

TEST_F(LocalFileCollectionTest, CopiesShareTheFiles)
{
    CLocalFileCollection collection;
    collection.Add(Path("a.tpno"));
    collection.SetZip(true);
    CLocalFileCollection copy(collection);
    // Compares the addresses of the two file objects: copying a collection copies handles, so
    // metadata read through one is there for the other.
    EXPECT_EQ(copy.Get(0).Get(), collection.Get(0).Get());
    EXPECT_TRUE(copy.IsZip());
    CLocalFileCollection assigned;
    assigned.Add(Path("b.tpno"));
    // The target already holds b.tpno, so a result of a.tpno alone shows that assignment replaces
    // the list and does not append to it.
    assigned = collection;
    EXPECT_EQ(FullNames(assigned), wxArrayString(1, "a.tpno"));
    EXPECT_EQ(collection.Get(0)->GetRefCnt(), 4) << "three collections and the handle of this line";
    collection.Remove(collection.Begin());
    EXPECT_EQ(collection.GetCnt(), 0u);
    EXPECT_EQ(copy.GetCnt(), 1u);
}

// Traced by bank and entry: z (1, 5), m (1, 9), then a and b, both (2, 0) and so ordered by name,
// then plain.txt, which has no location. Having z before m shows that the name counts only in a
// tie.
TEST_F(LocalFileCollectionTest, SortByLocationPutsUnlocatedFilesLastAndTiesByName)
{
    CLocalFileCollection collection;
    collection.Add(Touch("plain.txt"));
    collection.Add(Located("b.tpno", 2, 0));
    collection.Add(Located("z.tpno", 1, 5));
    collection.Add(Located("a.tpno", 2, 0));
    collection.Add(Located("m.tpno", 1, 9));
    collection.Sort(CLocalFileCollection::kSort_Location);
    const wxString expect[] = {"z.tpno", "m.tpno", "a.tpno", "b.tpno", "plain.txt"};
    EXPECT_EQ(FullNames(collection), wxArrayString(5, expect));
}

TEST_F(LocalFileCollectionTest, SortByNameComparesBytes)
{
    CLocalFileCollection collection;
    for (const wxString& name : {wxString::FromUTF8("\xC3\xA9t\xC3\xA9.tpno"), wxString("b.tpno"),
                                 wxString("B.tpno"), wxString("a.tpno")})
        collection.Add(Path(name));
    collection.Sort(CLocalFileCollection::kSort_Name);
    // The first bytes decide: B is 0x42, a is 0x61, b is 0x62 and the accented name starts with
    // 0xC3. An order without regard to case would put B after a.
    const wxString expect[] = {"B.tpno", "a.tpno", "b.tpno", wxString::FromUTF8("\xC3\xA9t\xC3\xA9.tpno")};
    EXPECT_EQ(FullNames(collection), wxArrayString(4, expect)) << "a name the locale cannot write is not empty";
}

TEST(LocalFileCollection, CommonFolder)
{
    // In the second case the texts agree up to "/a/b", but a shared start of a folder name is no
    // shared folder, so the result steps back to "/a/".
    struct
    {
        const char* name;
        std::vector<wxString> paths;
        const char* folder;
    } const cases[] = {
        {"paths part in a folder", {"/a/b/c/x", "/a/b/d/y"}, "/a/b/"},
        {"paths part inside a folder name", {"/a/bc/x", "/a/bd/y"}, "/a/"},
        {"a single file", {"/a/b/x"}, "/a/b/"},
        {"no file", {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLocalFileCollection collection;
        collection.Assign(wxArrayString(c.paths.size(), c.paths.data()));
        EXPECT_EQ(collection.GetCommonFolder().GetFullPath(), wxString(c.folder));
    }
}

// Each look-up goes through a handle made separately from the listed one, so a match must come
// from the path and not from the object's address. The last path is the listed one less its final
// letter, which rules out a match by prefix.
TEST(LocalFileCollection, ContainsComparesTheWholePathWithCase)
{
    CLocalFileCollection collection;
    EXPECT_FALSE(collection.Contains(CLocalFile::S_GetPtr("/a/x.tpno")));
    collection.Add("/a/x.tpno");
    EXPECT_TRUE(collection.Contains(CLocalFile::S_GetPtr("/a/x.tpno")));
    EXPECT_FALSE(collection.Contains(CLocalFile::S_GetPtr("/a/X.tpno")));
    EXPECT_FALSE(collection.Contains(CLocalFile::S_GetPtr("/a/x.tpn")));
}
}  // namespace
