// The restore's confirmation dialog for real under a display: its tree of an
// unpacked archive and the details part growing and shrinking the dialog.
#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/Feature/DlgBackupContents.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/ffile.h>

#include <map>
#include <string>

using Brusk::FileManager::Feature::CDlgBackupContents;

namespace DlgBackupContentsTests
{
// The temporary folder plays the unpacked archive and is filled by Put. The dialog also receives
// the path of a backup file, which no test creates.
class DlgBackupContents : public ::testing::Test
{
protected:
    // A model has to be set before a dialog is built, since the tree test takes its expected
    // partition icon from it. Set returns 0 on success.
    void SetUp() override { ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{46, 301, 12, 10, 0}), 0); }
    void Put(const wxString& relative)
    {
        const wxFileName path(m_folder.GetDir() + "/" + relative);
        // Creates the folders on the way first, because opening a file for writing does not. One
        // byte of content will do, as the tree is checked by names and images.
        Brusk::FileSystem::Fix_CreateDir(path.GetPath());
        wxFFile(path.GetFullPath(), "wb").Write("x", 1);
    }
    // Every item below parent as "label:image", with its own items after it in brackets.
    std::string Tree(wxTreeCtrl& tree, const wxTreeItemId& parent)
    {
        std::string text;
        // Each level of the recursion has its own cookie, so walking the children of an item does
        // not disturb the walk of its parent.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk(); item = tree.GetNextChild(parent, cookie))
        {
            text += " " + tree.GetItemText(item).utf8_string() + ":" + std::to_string(tree.GetItemImage(item));
            // Counts direct children only, which is enough to decide whether brackets are needed.
            if (tree.GetChildrenCount(item, false) > 0)
                text += " [" + Tree(tree, item) + " ]";
        }
        return text;
    }
    // Runs the button's handler before returning, so a test can check its effect on the next line
    // without an event loop.
    static void Click(wxDialog& dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog.FindWindow(id));
        dialog.ProcessWindowEvent(event);
    }

    Brusk::FileSystem::CTempFolder m_folder{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    RulesTests::CFakeCommand m_command;
};
}  // namespace DlgBackupContentsTests

using DlgBackupContentsTests::DlgBackupContents;

TEST_F(DlgBackupContents, TreeOfPartitionsBanksAndFiles)
{
    Put("Program/Bank A/Ballad.tv4p");
    // A folder below the bank is flattened: Waltz is expected directly under Bank A, beside
    // Ballad.
    Put("Program/Bank A/deeper/Waltz.tv4p");
    // This bank gets no item of its own, and Anthem appears straight under Program.
    Put("Program/program/Anthem.tv4p");  // a bank folder named like its partition
    // A file outside any bank is not listed, nor is meta.xml at the top.
    Put("Program/loose.tv4p");
    // Mystery is no partition of the model, so it and everything below it carry the warning image.
    Put("Mystery/Box/Thing.bin");
    Put("meta.xml");
    CDlgBackupContents dialog(Brusk::FileSystem::CFile(m_folder.GetDir() + "/My Backup.tv4b"), m_folder.GetDir(),
                              m_command);
    // Taken from the model instead of a fixed number, so the test holds if the icons are
    // renumbered.
    const int program = int(Brusk::Product::Get()->GetPartitionByName("Program")->GetIcon());
    const int folder = int(Brusk::Art::kFolder), warning = int(Brusk::Art::kWarning);
    const auto n = [](int image) { return std::to_string(image); };
    EXPECT_EQ(Tree(*dialog.GetTree(), dialog.GetTree()->GetRootItem()),
              " Mystery:" + n(warning) + " [ Box:" + n(warning) + " [ Thing:" + n(warning) + " ] ] Program:" +
                  n(folder) + " [ Bank A:" + n(folder) + " [ Ballad:" + n(program) + " Waltz:" + n(program) +
                  " ] Anthem:" + n(program) + " ]");
    EXPECT_EQ(dialog.GetTitle(), "Restore");
    // The tree is already filled by the constructor but stays hidden until the details are asked
    // for.
    EXPECT_FALSE(dialog.GetTree()->IsShown());
}

TEST_F(DlgBackupContents, DetailsGrowTheDialogAndHidingReturnsToTheFirstSize)
{
    Put("Program/Bank A/Ballad.tv4p");
    CDlgBackupContents dialog(Brusk::FileSystem::CFile(m_folder.GetDir() + "/My Backup.tv4b"), m_folder.GetDir(),
                              m_command);
    const wxSize first = dialog.GetSize();
    auto* details = static_cast<wxButton*>(dialog.FindWindow(CDlgBackupContents::kIdDetails));
    Click(dialog, CDlgBackupContents::kIdDetails);
    EXPECT_TRUE(dialog.IsDetailsShown());
    EXPECT_TRUE(dialog.GetTree()->IsShown());
    EXPECT_EQ(details->GetLabel(), "Hide Details <<");
    EXPECT_EQ(dialog.GetSize(), wxSize(first.GetWidth(), first.GetHeight() + 200));

    // Resizes the open dialog as a user might. Hiding must restore the remembered size: taking 200
    // off the current height would leave the dialog 80 too high and 120 too wide.
    dialog.SetSize(dialog.GetSize() + wxSize(120, 80));
    Click(dialog, CDlgBackupContents::kIdDetails);
    EXPECT_EQ(details->GetLabel(), "Show Details >>");
    EXPECT_FALSE(dialog.GetTree()->IsShown());
    EXPECT_EQ(dialog.GetSize(), first);

    auto* expand = static_cast<wxButton*>(dialog.FindWindow(CDlgBackupContents::kIdExpand));
    // The tree is hidden again at this point, yet the button must still expand and collapse its
    // items and change its own label.
    Click(dialog, CDlgBackupContents::kIdExpand);
    EXPECT_EQ(expand->GetLabel(), "Collapse");
    wxTreeItemIdValue cookie;
    const wxTreeItemId partition = dialog.GetTree()->GetFirstChild(dialog.GetTree()->GetRootItem(), cookie);
    EXPECT_TRUE(dialog.GetTree()->IsExpanded(partition));
    Click(dialog, CDlgBackupContents::kIdExpand);
    EXPECT_EQ(expand->GetLabel(), "Expand");
    EXPECT_FALSE(dialog.GetTree()->IsExpanded(partition));
}
