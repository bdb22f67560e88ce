#include "External/Brusk/FileManager/Util/NameUtil.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <set>
#include <string>

namespace NameUtilTests
{
using namespace Brusk::FileManager::Util;

class CTaken : public IGetUniqueName
{
public:
    explicit CTaken(std::set<wxString> names) : m_names(std::move(names)) {}
    bool DoesExist(wxString const& name) const override { return m_names.count(name) != 0; }

private:
    std::set<wxString> m_names;
};

TEST(UniqueName, Table)
{
    struct SCase
    {
        char const* name;
        std::set<wxString> taken;
        wxString input;
        bool ok;
        wxString expected;
    } const cases[] = {
        {"free name is kept", {}, wxS("Grand"), true, wxS("Grand")},
        {"free long name is cut to 16", {}, wxS("ABCDEFGHIJKLMNOPQRS"), true, wxS("ABCDEFGHIJKLMNOP")},
        {"taken gets 2", {wxS("Grand")}, wxS("Grand"), true, wxS("Grand 2")},
        {"number continues", {wxS("Grand 2"), wxS("Grand 3")}, wxS("Grand 2"), true, wxS("Grand 4")},
        {"long base is cut before the suffix", {wxS("ABCDEFGHIJKLMNOPQ")}, wxS("ABCDEFGHIJKLMNOPQ"), true,
         wxS("ABCDEFGHIJKLMN 2")},
        {"space first is no number", {wxS(" 5")}, wxS(" 5"), true, wxS(" 5 2")},
        {"999 is the last number", {wxS("Pad 999")}, wxS("Pad 999"), false, wxString()},
        {"a character the locale cannot write counts its UTF-8 bytes", {wxString(wxUniChar(0xE9), 16)},
         wxString(wxUniChar(0xE9), 16), true, wxString(wxUniChar(0xE9), 7) + wxS(" 2")},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxString out = wxS("untouched");
        EXPECT_EQ(GetUniqueName(CTaken(c.taken), c.input, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.expected : wxString(wxS("untouched")));
    }
}

TEST(UniqueName, MarksOnTheComputer)
{
    EXPECT_TRUE(FileNameHasUniqueness(wxS("a#1")));
    EXPECT_EQ(FileNameRemoveUniqueness(wxS("a#b#3")), wxS("a#b"));
    EXPECT_EQ(FileNameRemoveUniqueness(wxS("plain")), wxS("plain"));

    Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString base = folder.GetDir() + wxFILE_SEP_PATH;
    EXPECT_EQ(FileNameAddUniqueness(base + wxS("x.tpno")), base + wxS("x.tpno"));
    for (char const* name : {"x.tpno", "x#1.tpno", "x#2.tpno"})
        wxFFile(base + name, "wb").Write("1", 1);
    EXPECT_EQ(FileNameAddUniqueness(base + wxS("x.tpno")), base + wxS("x#3.tpno"));
}

class BackupNames : public ::testing::Test
{
protected:
    void Make(wxString const& relative)
    {
        wxFileName path(m_folder.GetDir() + wxFILE_SEP_PATH + relative);
        wxFileName::Mkdir(path.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFFile file(path.GetFullPath(), "wb");
        file.Write(relative);  // each file's content names its first path
    }
    std::set<wxString> Names(wxString const& sub) const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder.GetDir() + wxFILE_SEP_PATH + sub, &files);
        std::set<wxString> names;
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
    std::set<wxString> contents;
    for (wxString const& relative : Names(wxS("Program")))
    {
        bases.insert(wxFileName(relative).GetName());
        wxString text;
        wxFFile(m_folder.GetDir() + wxFILE_SEP_PATH + relative, "rb").ReadAll(&text);
        contents.insert(text);
    }
    EXPECT_EQ(bases, (std::set<wxString>{wxS("Lead"), wxS("Lead 2"), wxS("Pad 2"), wxS("Solo")}));
    EXPECT_EQ(contents.size(), 4u) << "every file keeps its own content";
}

TEST_F(BackupNames, MissingFolderIsFine)
{
    EXPECT_TRUE(Backup_EnsureUniqueNames(m_folder.GetDir(), wxS("Song")));
}
}  // namespace NameUtilTests
