/*
 * Checks the tree that links the files of a bundle with the files they depend on. A tree is built
 * from path entries or from addresses; SetDeps adds links, and Traverse lists the files in one of
 * four orders. Small helpers turn entries and results into plain strings, so an expectation reads
 * as a row of names. A file's class decides whether a walk starts from it, so the tests check
 * classes and orders side by side.
 */
#include "External/Brusk/FileManager/Feature/BundleFileList.h"

#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileSystem/File.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Brusk::FileManager::Feature;

namespace BundleFileListTests
{
// Entries written as "P1:S1,S2".
std::vector<SDep> Entries(std::initializer_list<const char*> entries)
{
    // "P1:S1,S2" becomes the file P1 with the list S1, S2. Empty parts are dropped, so "P:" would
    // give an entry without dependencies.
    std::vector<SDep> out;
    for (const char* entry : entries)
    {
        const wxString text(entry);
        wxArrayString deps;
        for (const wxString& dep : wxSplit(text.AfterFirst(':'), ','))
            if (!dep.empty())
                deps.Add(dep);
        out.emplace_back(text.BeforeFirst(':'), deps);
    }
    return out;
}

// Files named by their paths, or by their locations when they have none.
std::string Names(const std::vector<CFile*>& files)
{
    std::string out;
    for (const CFile* f : files)
        out += (out.empty() ? "" : " ") +
               (f->GetRelPath().empty() ? std::to_string(f->GetSpec().location) : f->GetRelPath().ToStdString());
    return out;
}

std::string Order(const CFileTree& tree, CFileTree::ETraverse order)
{
    // Names would dereference this null pointer if Traverse only appended.
    std::vector<CFile*> out{nullptr};  // Traverse empties what it is given
    tree.Traverse(order, out);
    return Names(out);
}

SFileSpec At(uint32_t location) { return SFileSpec(1, 0, location); }
}  // namespace BundleFileListTests

using namespace BundleFileListTests;

// An entry makes its file a starting point unless the file was named before: with A:B and B:A only
// A is one, and P stays one when Q names it later. In the third row the second entry for P ends
// that, so the walks start from Q alone, while kTraverseAll still lists P, A and C.
TEST(BundleFileTree, OrdersOfTreesFromMetaData)
{
    struct SCase
    {
        const char* name;
        std::vector<SDep> entries;
        std::string depthFirst, baseFiles, leavesFirst, all;
    };
    // Depth-first visits a shared file under each parent, while kTraverseAll gives each file once,
    // in the order first named. Leaves-first omits the base files and puts a file after its
    // dependencies. With A:B and B:A the walk goes A, B and stops at the A already on its path.
    const SCase cases[] = {
        {"two programs sharing a sound", Entries({"P1:S1,S2", "P2:S2,S3"}), "P1 S1 S2 P2 S2 S3", "P1 P2",
         "S1 S2 S2 S3", "P1 S1 S2 P2 S3"},
        {"a sound with a dependency of its own", Entries({"P1:S1,S2", "P2:S2,S3", "S2:X"}),
         "P1 S1 S2 X P2 S2 X S3", "P1 P2", "S1 X S2 X S2 S3", "P1 S1 S2 P2 S3 X"},
        {"an entry listed twice collects both lists", Entries({"P:A", "Q:B", "P:C"}), "Q B", "Q", "B", "P A Q B C"},
        {"a base file named later as a dependency stays a base file", Entries({"P:S", "Q:P"}), "P S Q P S", "P Q",
         "S S", "P S Q"},
        {"repeated dependencies of a sound count once", Entries({"P:S", "S:X,X,Y,X"}), "P S X Y", "P", "X Y S",
         "P S X Y"},
        {"no entries", {}, "", "", "", ""},
        {"two files depending on each other", Entries({"A:B", "B:A"}), "A B", "A", "B", "A B"},
        {"a file depending on itself", Entries({"P:P,S"}), "P S", "P", "S", "P S"},
        {"a cycle below a base file", Entries({"R:A", "A:B", "B:A"}), "R A B", "R", "B A", "R A B"},
        {"paths leaving the bundle are skipped", Entries({"P:../x,S,/abs", "../Q:S", "/R:S"}), "P S", "P", "S",
         "P S"},
    };
    for (const SCase& c : cases)
    {
        const CFileTree tree(c.entries, Brusk::FileSystem::CFolder("/bundle"));
        EXPECT_EQ(Order(tree, CFileTree::kTraverseFullTreeDepthFirst), c.depthFirst) << c.name;
        EXPECT_EQ(Order(tree, CFileTree::kTraverseBaseFiles), c.baseFiles) << c.name;
        EXPECT_EQ(Order(tree, CFileTree::kTraverseDepsOnlyLeavesFirst), c.leavesFirst) << c.name;
        EXPECT_EQ(Order(tree, CFileTree::kTraverseAll), c.all) << c.name;
        // A value outside the named orders falls back to kTraverseAll.
        EXPECT_EQ(Order(tree, CFileTree::ETraverse(7)), c.all) << c.name;
    }
}

TEST(BundleFileTree, ClassesOfFilesFromMetaData)
{
    // S2 and S3 are named as dependencies before their own entries, so they get both classes; P1
    // keeps its base class although S3 names it afterwards.
    const CFileTree tree(Entries({"P1:S1,S2", "P2:S2,S3", "S2:X", "S3:P1"}), Brusk::FileSystem::CFolder("/b"));
    const std::pair<const char*, CFile::EFileClass> expected[] = {
        {"P1", CFile::kFileClassBase},       {"S1", CFile::kFileClassDependency}, {"S2", CFile::kFileClassBoth},
        {"P2", CFile::kFileClassBase},       {"S3", CFile::kFileClassBoth},       {"X", CFile::kFileClassDependency},
    };
    for (const auto& [name, fileClass] : expected)
    {
        const CFile* file = tree.GetFile_Rel(name);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->GetFileClass(), fileClass) << name;
        // These entries hold paths and no addresses, so the address stays at its default.
        EXPECT_EQ(file->GetSpec(), SFileSpec()) << name;
        EXPECT_FALSE(file->IsTransferred()) << name;
    }
    EXPECT_EQ(tree.GetRootDir(), "/b");
}

TEST(BundleFileTree, PathsDifferingInCaseAreDifferentFiles)
{
    CFileTree tree;
    CFile* lower = tree.AddFile(wxString("Piano/grand.tpno"));
    CFile* upper = tree.AddFile(wxString("Piano/Grand.tpno"));
    EXPECT_NE(lower, upper);
    // Adding a known path returns the file already there and makes no second one.
    EXPECT_EQ(tree.AddFile(wxString("Piano/grand.tpno")), lower);
    EXPECT_EQ(tree.GetFile_Rel("Piano/Grand.tpno"), upper);
    EXPECT_EQ(tree.GetFile_Rel("PIANO/grand.tpno"), nullptr);
}

TEST(BundleFileTree, SetDepsUniqueAndAll)
{
    for (const auto mode : {CFileTree::kSetDepsUnique, CFileTree::kSetDepsAll})
    {
        SCOPED_TRACE(mode == CFileTree::kSetDepsUnique ? "unique" : "all");
        CFileTree tree({At(1), At(2), At(3), At(1)}, Brusk::FileSystem::CFolder("/b"));
        EXPECT_EQ(Order(tree, CFileTree::kTraverseAll), "1 2 3") << "a repeated address gives one file";
        // The second identical call shows the difference: kSetDepsUnique keeps 10 3, while
        // kSetDepsAll appends again and gives 10 3 10 3.
        for (int twice = 0; twice < 2; ++twice)
            tree.SetDeps(At(1), {At(10), At(3)}, mode);
        tree.SetDeps(At(99), {At(11)}, mode);
        EXPECT_EQ(tree.GetFile(At(11)), nullptr) << "no file at the address: nothing happens";

        const bool all = mode == CFileTree::kSetDepsAll;
        EXPECT_EQ(Names(tree.GetFile(At(1))->GetDeps()), all ? "10 3 10 3" : "10 3");
        // File 3 was a base file; named as a dependency it is no starting point.
        EXPECT_EQ(tree.GetFile(At(3))->GetFileClass(), CFile::kFileClassDependency);
        EXPECT_EQ(Order(tree, CFileTree::kTraverseBaseFiles), "1 2");
        EXPECT_EQ(Order(tree, CFileTree::kTraverseFullTreeDepthFirst), all ? "1 10 3 10 3 2" : "1 10 3 2");
        EXPECT_EQ(Order(tree, CFileTree::kTraverseDepsOnlyLeavesFirst), all ? "10 3 10 3" : "10 3");

        // A dependency that turns out to have dependencies of its own.
        tree.SetDeps(At(10), {At(12)}, mode);
        // File 10 was only a dependency; its own list makes it both, and each visit to 10 now
        // lists 12 before it.
        EXPECT_EQ(tree.GetFile(At(10))->GetFileClass(), CFile::kFileClassBoth);
        EXPECT_EQ(Order(tree, CFileTree::kTraverseDepsOnlyLeavesFirst), all ? "12 10 3 12 10 3" : "12 10 3");
    }
}

TEST(BundleFileTree, RemoveBaseFileRemovesOnlyBaseFiles)
{
    CFileTree tree({At(1), At(2)}, Brusk::FileSystem::CFolder("/b"));
    tree.SetDeps(At(1), {At(5)}, CFileTree::kSetDepsUnique);
    tree.RemoveBaseFile(At(5));
    EXPECT_EQ(Order(tree, CFileTree::kTraverseAll), "1 2 5") << "a dependency is not removed";
    tree.RemoveBaseFile(At(1));
    EXPECT_EQ(Order(tree, CFileTree::kTraverseAll), "2 5") << "its dependency stays";
    tree.RemoveBaseFile(At(1));
    EXPECT_EQ(Order(tree, CFileTree::kTraverseAll), "2 5");

    // In a tree from meta data a base file may be listed as a dependency too;
    // the lists forget it with the file.
    CFileTree meta(Entries({"P:S", "Q:P"}), Brusk::FileSystem::CFolder("/b"));
    // Files from meta data share the default address, so the address alone cannot tell P from Q;
    // the call takes P, the first base file, and leaves Q.
    meta.RemoveBaseFile(SFileSpec());
    EXPECT_EQ(Order(meta, CFileTree::kTraverseAll), "S Q");
    EXPECT_EQ(Order(meta, CFileTree::kTraverseFullTreeDepthFirst), "Q");
}

TEST(BundleFileTree, PathsAndTransferredFlagsByAddress)
{
    CFileTree tree({At(1), At(2)}, Brusk::FileSystem::CFolder("/tmp/bundle"));
    struct SCase
    {
        const char* name;
        wxString path;
        wxString relPath;
    };
    const SCase cases[] = {
        {"inside the root", "/tmp/bundle/Program/P.vp4", "Program/P.vp4"},
        {"outside the root", "/tmp/other/P.vp4", "../other/P.vp4"},
        {"the root's neighbour with a longer name", "/tmp/bundle2/P.vp4", "../bundle2/P.vp4"},
    };
    // The third row shares its leading characters with the root but not its folder, so a plain
    // prefix test would take it for a file inside.
    for (const SCase& c : cases)
    {
        tree.SetPath_Abs(At(1), c.path);
        EXPECT_EQ(tree.GetFile(At(1))->GetRelPath(), c.relPath) << c.name;
        EXPECT_EQ(tree.GetFile_Abs(c.path), tree.GetFile(At(1))) << c.name;
    }
    tree.SetPath_Rel(At(2), "Piano/G.tpno");
    // No file has address 7, so the path is not recorded.
    tree.SetPath_Rel(At(7), "Piano/None.tpno");
    EXPECT_EQ(tree.GetFile_Rel("Piano/G.tpno"), tree.GetFile(At(2)));
    EXPECT_EQ(tree.GetFile_Rel("Piano/None.tpno"), nullptr);

    // The unknown address comes first to show that it does not stop the one after it.
    tree.SetTransferred({At(7), At(2)});
    EXPECT_FALSE(tree.GetFile(At(1))->IsTransferred());
    EXPECT_TRUE(tree.GetFile(At(2))->IsTransferred());
}

TEST(BundleFileTree, CopiesAndInitKeepPathAndAddressOnly)
{
    CFileTree tree;
    CFile* file = tree.AddFile(At(1));
    EXPECT_EQ(file->GetFileClass(), CFile::kFileClassNone);
    file->SetFileClass(CFile::kFileClassBase);
    tree.SetDeps(At(1), {At(2)}, CFileTree::kSetDepsAll);
    file->SetRelPath("Program/P.vp4");
    file->SetTransferred(true);
    // A copy takes the path, address, transferred flag and class, but not the dependencies, which
    // are pointers to other files.
    const CFile copy(*file);
    EXPECT_EQ(copy.GetRelPath(), "Program/P.vp4");
    EXPECT_EQ(copy.GetSpec(), At(1));
    EXPECT_TRUE(copy.IsTransferred());
    EXPECT_EQ(copy.GetFileClass(), CFile::kFileClassBase);
    EXPECT_TRUE(copy.GetDeps().empty());

    // Init resets the flag, class and dependencies. With its class gone the file is no starting
    // point, so the last traversal finds nothing.
    file->Init();
    EXPECT_EQ(file->GetRelPath(), "Program/P.vp4");
    EXPECT_EQ(file->GetSpec(), At(1));
    EXPECT_FALSE(file->IsTransferred());
    EXPECT_EQ(file->GetFileClass(), CFile::kFileClassNone);
    EXPECT_TRUE(file->GetDeps().empty());
    EXPECT_EQ(Order(tree, CFileTree::kTraverseBaseFiles), "");
}
