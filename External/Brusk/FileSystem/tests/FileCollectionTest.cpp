/*
 * Exercises CFileCollection as an ordered list of files: filtering, folder scans, building from a
 * list of paths, lookup by extension, copying, removal and the common folder. Tests that need real
 * files build them in a CScratch directory, which disappears with the object, while the others use
 * invented paths such as /x/a.tpno and create nothing on disk. Table-driven cases run under
 * SCOPED_TRACE, so a failure reports the name of its row.
 */
#include "External/Brusk/FileSystem/FileCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace Brusk::FileSystem;

namespace FileCollectionTests
{
class CScratch
{
public:
    CScratch()
    {
        // mkdtemp overwrites the trailing X characters in place, so the template must be a
        // writable string handed over through the non-const data().
        std::string templ = (fs::temp_directory_path() / "collection-XXXXXX").string();
        m_root = ::mkdtemp(templ.data());
    }
    ~CScratch() { fs::remove_all(m_root); }
    wxString Path(std::string const& rel) const { return wxString((m_root / rel).string()); }
    void File(std::string const& rel) const
    {
        // ofstream does not create folders, so the parents must come first: "f/sub/b.tpno" makes
        // both f and f/sub.
        fs::create_directories((m_root / rel).parent_path());
        std::ofstream(m_root / rel) << "x";
    }

private:
    fs::path m_root;
};

// Bare names without folders keep the expectations independent of the random scratch path.
wxArrayString Names(CFileCollection const& c)
{
    wxArrayString out;
    for (CFile const* f : c)
        out.Add(f->GetFullName());
    return out;
}

TEST(FileCollection, FilterDropsBookkeepingFiles)
{
    struct SCase
    {
        const char* name;
        const char* file;
        bool kept;
    };
    // The prefix "._" counts at the start of a name, while the other entries must match the whole
    // name: desktop.ini.tpno merely begins like one and stays.
    const SCase cases[] = {
        {"resource fork copy", "._Sound.tsp", false},
        {"desktop.ini any case", "Desktop.INI", false},
        {"thumbnail cache any case", "thumbs.db", false},
        {"finder file", ".DS_Store", false},
        {"ordinary sound", "Sound.tsp", true},
        {"prefix only at start", "X._Sound.tsp", true},
        {"bare prefix", "._", false},
        {"name longer than desktop.ini", "desktop.ini.tpno", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh collection for each row makes the count, 0 or 1, the verdict on that row's file
        // alone.
        CFileCollection coll;
        coll.Add(wxString("/some/folder/") + c.file);
        coll.Filter();
        EXPECT_EQ(coll.GetCnt(), c.kept ? 1u : 0u);
    }
}

TEST(FileCollection, AddFolderFlatOrDeep)
{
    CScratch s;
    s.File("f/a.tpno");
    s.File("f/readme");
    s.File("f/.hidden.tpno");
    s.File("f/sub/b.tpno");
    s.File("f/sub/Thumbs.db");

    CFileCollection flat;
    flat.AddFolder(CFolder(s.Path("f")), kSubFolderSearch_None);
    EXPECT_TRUE(flat.IsFolder());
    // The flat scan leaves out sub/b.tpno as well as readme and .hidden.tpno, which leaves one of
    // the five files.
    EXPECT_EQ(Names(flat), wxArrayString(1, wxString("a.tpno")));

    CFileCollection deep;
    deep.AddFolder(CFolder(s.Path("f")), kSubFolderSearch_All);
    wxArrayString names = Names(deep);
    // A directory scan promises no order, so the names are sorted before they are compared by
    // position.
    names.Sort();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], wxString("a.tpno"));
    EXPECT_EQ(names[1], wxString("b.tpno"));
}

TEST(FileCollection, CreateSkipsMissingAndFiltersOnlyWithFolders)
{
    CScratch s;
    s.File("one.tpno");
    s.File("d/two.tsp");
    s.File(".DS_Store");

    wxArrayString before;
    before.Add(s.Path("missing.tpno"));
    before.Add(s.Path("one.tpno"));
    before.Add(s.Path(".DS_Store"));
    // The folder comes last, so its filter also covers the entries added before it. Of four paths,
    // the missing one is skipped and .DS_Store is dropped, leaving one.tpno and two.tsp from
    // inside d.
    before.Add(s.Path("d"));
    std::unique_ptr<CFileCollection> a(CFileCollection::S_Create(before));
    EXPECT_EQ(Names(*a).size(), 2u);  // the folder's filter removed .DS_Store
    EXPECT_TRUE(a->Contains(CFile(s.Path("one.tpno"))));
    // Contains compares paths case-sensitively, whereas GetFileNames below matches extensions in
    // either case.
    EXPECT_FALSE(a->Contains(CFile(s.Path("ONE.tpno"))));

    wxArrayString after;
    after.Add(s.Path("d"));
    after.Add(s.Path(".DS_Store"));
    std::unique_ptr<CFileCollection> b(CFileCollection::S_Create(after));
    EXPECT_EQ(b->GetCnt(), 2u);  // listed after the last folder: stays
}

TEST(FileCollection, FileNamesByExtensionKeepOrderAndAppend)
{
    CFileCollection coll;
    coll.Add(wxString("/x/a.tpno"));
    coll.Add(wxString("/x/b.TSP"));
    coll.Add(wxString("/x/c.tpno"));
    coll.Add(wxString("/x/d.tsp"));

    wxArrayString out;
    out.Add("kept");
    // This overload appends and goes through the extensions in the order given, keeping collection
    // order within each. Both TSP files therefore come before both TPNO files, although a.tpno was
    // added first.
    coll.GetFileNames(std::vector<CFileExtension>{FileExtension_kTSP, FileExtension_kTPNO}, out);
    const char* expected[] = {"kept", "/x/b.TSP", "/x/d.tsp", "/x/a.tpno", "/x/c.tpno"};
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], wxString(expected[i]));

    // The overloads for one extension and for no extension replace the contents of the array: five
    // entries become two, then four.
    coll.GetFileNames(FileExtension_kTPNO, out);
    EXPECT_EQ(out.size(), 2u);
    coll.GetFileNames(out);
    EXPECT_EQ(out.size(), 4u);
}

TEST(FileCollection, CopyRemoveAndIterate)
{
    CFileCollection coll;
    coll.Add(wxString("/x/a.tpno"));
    coll.Add(wxString("/x/b.tpno"));
    coll.Add(wxString("/x/c.tpno"));
    coll.SetZip(true);

    CFileCollection copy(coll);
    EXPECT_TRUE(copy.IsZip());
    EXPECT_EQ(copy.GetCnt(), 3u);
    // Different pointers show that the copy holds CFile objects of its own, so the removal below
    // leaves it at three files.
    EXPECT_NE(copy.Get(0), coll.Get(0));

    auto it = coll.Begin();
    ++it;
    coll.Remove(it);
    // After Remove the iterator already stands on the element that followed the removed one, so a
    // loop that removes must not advance it as well.
    EXPECT_EQ((*it)->GetFullName(), wxString("c.tpno"));
    EXPECT_EQ(coll.GetCnt(), 2u);
    EXPECT_THROW(coll.Get(5), std::out_of_range);

    // Init resets the zip flag but keeps the files.
    copy.Init();
    EXPECT_FALSE(copy.IsZip());
    EXPECT_EQ(copy.GetCnt(), 3u);
}

TEST(FileCollection, CommonFolder)
{
    struct SCase
    {
        const char* name;
        std::vector<const char*> paths;
        const char* folder;
    };
    // The common part is cut at whole folder names. "/a/b/f1" and "/a/bc/f2" share the text
    // "/a/b", yet b and bc are different folders, so the answer is "/a/".
    const SCase cases[] = {
        {"one file", {"/a/b/f.tpno"}, "/a/b/"},
        {"same file twice", {"/a/f", "/a/f"}, "/a/"},
        {"names share a prefix", {"/a/b/f1", "/a/bc/f2"}, "/a/"},
        {"sibling folders", {"/a/b/c/f", "/a/b/d/g"}, "/a/b/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFileCollection coll;
        for (const char* p : c.paths)
            coll.Add(wxString(p));
        EXPECT_EQ(coll.GetCommonFolder().GetFullPath(), wxString(c.folder));
    }
    EXPECT_EQ(CFileCollection().GetCommonFolder().GetFullPath(), wxString());
}
}  // namespace FileCollectionTests
