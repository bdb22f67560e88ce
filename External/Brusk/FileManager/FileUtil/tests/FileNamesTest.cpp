/*
 * Checks the file name functions in two ways. The descriptions, type comparison, ASCII check and
 * name check run on collections built from made-up paths. The backup repair runs on real files in
 * a temporary folder, where Make writes each file's relative path into it and Names lists what is
 * there afterwards. Names show whether the right renames took place, and contents show whether a
 * file was lost on the way.
 */
#include "External/Brusk/FileManager/FileUtil/FileNames.h"

#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Product.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <set>

namespace FileNamesTests
{
using namespace Brusk::FileManager;
using namespace Brusk::FileManager::Util;

// The paths need not exist, because the functions tested with them look only at names and
// extensions.
CLocalFileCollection Files(std::initializer_list<char const*> paths)
{
    CLocalFileCollection files;
    for (char const* path : paths)
        files.Add(wxString::FromUTF8(path));
    return files;
}

TEST(FileNames, TypeDescriptionNamesEachKindOnce)
{
    Brusk::Product::CProductBase const* model = Brusk::Product::Get();
    const wxString piano = model->GetFileDesc(Brusk::FileSystem::CFileExtension(wxS("tpno")));
    const wxString sample = model->GetFileDesc(Brusk::FileSystem::CFileExtension(wxS("tsmp")));
    // If both kinds had the same description, the list expected below would hold it once and the
    // last check would fail for the wrong reason.
    ASSERT_NE(piano, sample);
    EXPECT_EQ(GetFileTypeDesc(Files({"/a/x.tpno", "/a/y.TPNO"})), piano);
    EXPECT_EQ(GetFileTypeDesc(Files({"/a/x.tpno", "/a/y.tsmp", "/a/z.tpno", "/a/w.tsmp"})), piano + wxS(", ") + sample);
}

TEST(FileNames, SameTypes)
{
    EXPECT_TRUE(IsFileTypesSame(Files({})));
    EXPECT_TRUE(IsFileTypesSame(Files({"/a/x.tsmp"})));
    EXPECT_TRUE(IsFileTypesSame(Files({"/a/x.tsmp", "/a/y.TSMP"})));
    // The odd one stands last, so the whole collection has to be walked, and tsmp3 shows that a
    // shared beginning is not enough.
    EXPECT_FALSE(IsFileTypesSame(Files({"/a/x.tsmp", "/a/y.tsmp", "/a/z.tsmp3"})));
}

TEST(FileNames, AsciiNamesPassWithoutAsking)
{
    // A dialog here would fail the test: there is nobody to answer it.
    EXPECT_TRUE(IsFileNamesOk(Files({"/a/Grand Piano.tpno", "/a/Strings-2.tsmp"})));
    EXPECT_TRUE(IsFileNamesOk(Files({})));
}

TEST(FileNames, NameCheckIgnoresMarks)
{
    const CLocalFileCollection files = Files({"/a/Pad#3.tv3p", "/a/Lead.tv3p"});
    const CNameCheck check(&files);
    EXPECT_TRUE(check.DoesExist(wxS("Pad")));
    EXPECT_TRUE(check.DoesExist(wxS("Lead")));
    // The comparison is case-sensitive, and the candidate's own mark is not removed: Pad#3 is
    // compared with the stripped name Pad and does not match.
    EXPECT_FALSE(check.DoesExist(wxS("lead")));
    EXPECT_FALSE(check.DoesExist(wxS("Pad#3")));
}

// GoogleTest builds a new fixture for each test, so each one works in a temporary folder of its
// own.
class BackupNames : public ::testing::Test
{
protected:
    void Make(wxString const& relative)
    {
        wxFileName path(m_folder.GetDir() + wxFILE_SEP_PATH + relative);
        // Creates the missing parent folders as well, since opening a file for writing does not.
        // The file is closed when Make returns, before the repair runs.
        wxFileName::Mkdir(path.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFFile file(path.GetFullPath(), "wb");
        file.Write(relative);  // each file's content names its first path
    }
    std::set<wxString> Names(wxString const& sub) const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder.GetDir() + wxFILE_SEP_PATH + sub, &files);
        std::set<wxString> names;
        // Cuts off the folder and the separator after it: with /tmp/x as folder,
        // /tmp/x/Program/Pad.tv3p becomes Program/Pad.tv3p.
        for (wxString const& f : files)
            names.insert(f.Mid(m_folder.GetDir().length() + 1));
        return names;
    }
    Brusk::FileSystem::CTempFolder m_folder{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

TEST_F(BackupNames, DuplicatesAndMarksAreRenamedWithoutLosingFiles)
{
    Make(wxS("Program/Bank A/Lead.tv3f"));
    Make(wxS("Program/Bank B/Lead.tv3f"));
    Make(wxS("Program/Bank B/Pad#1.tv3f"));
    Make(wxS("Program/Bank B/Solo.tv3f"));
    ASSERT_TRUE(Backup_EnsureUniqueNames(m_folder.GetDir(), wxS("Program")));

    // The mark goes; the file counts itself, so the mark-free name is taken.
    std::set<wxString> bases;
    // Each file was written with a different text, so a file overwritten by a rename would leave
    // fewer than four contents.
    std::set<wxString> contents;
    for (wxString const& relative : Names(wxS("Program")))
    {
        bases.insert(wxFileName(relative).GetName());
        wxString text;
        wxFFile(m_folder.GetDir() + wxFILE_SEP_PATH + relative, "rb").ReadAll(&text);
        contents.insert(text);
    }
    // Only the names are compared, not the folders, so the test does not depend on which of the
    // two Lead files is kept.
    EXPECT_EQ(bases, (std::set<wxString>{wxS("Lead"), wxS("Lead 2"), wxS("Pad 2"), wxS("Solo")}));
    EXPECT_EQ(contents.size(), 4u) << "every file keeps its own content";
}

TEST_F(BackupNames, MissingFolderIsFine)
{
    // Song was never created, and a backup without that folder counts as success.
    EXPECT_TRUE(Backup_EnsureUniqueNames(m_folder.GetDir(), wxS("Song")));
}

TEST_F(BackupNames, MarkedTwinBecomesNumbered)
{
    Make(wxS("Program/Pad.tv3p"));
    Make(wxS("Program/Pad#1.tv3p"));
    ASSERT_TRUE(Backup_EnsureUniqueNames(m_folder.GetDir(), wxS("Program")));
    // Full relative paths are compared here, which also shows that the renamed file keeps its
    // folder and extension.
    EXPECT_EQ(Names(wxS("Program")), (std::set<wxString>{wxS("Program/Pad.tv3p"), wxS("Program/Pad 2.tv3p")}));
}

TEST_F(BackupNames, RepeatedNamesCountUp)
{
    Make(wxS("Program/A/Lead.tv3p"));
    Make(wxS("Program/B/Lead.tv3p"));
    Make(wxS("Program/C/Lead.tv3p"));
    Make(wxS("Program/C/Lead 2#4.tv3p"));
    ASSERT_TRUE(Backup_EnsureUniqueNames(m_folder.GetDir(), wxS("Program")));
    std::set<wxString> bases;
    for (wxString const& relative : Names(wxS("Program")))
        bases.insert(wxFileName(relative).GetName());
    // One Lead is kept. Lead 2 is taken by the marked file, so the other two become Lead 3 and
    // Lead 4. Lead 2#4 then has to lose its mark, finds its own base and the next two numbers
    // taken, and ends as Lead 5, which leaves no Lead 2.
    EXPECT_EQ(bases, (std::set<wxString>{wxS("Lead"), wxS("Lead 3"), wxS("Lead 4"), wxS("Lead 5")}));
}
}  // namespace FileNamesTests
