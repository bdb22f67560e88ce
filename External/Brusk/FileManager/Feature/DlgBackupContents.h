#pragma once

// The confirmation before a restore: names the archive, warns that the
// instrument's contents will be replaced, and on request shows the unpacked
// archive as a tree of partitions, banks and files.

#include <wx/dialog.h>
#include <wx/treectrl.h>

class wxButton;
class wxStaticLine;
class wxStaticText;

namespace Brusk::FileSystem
{
class CFile;
class CFolder;
}  // namespace Brusk::FileSystem

namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::Feature
{
class CTreeCtrlBackup : public wxTreeCtrl
{
public:
    CTreeCtrlBackup(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
};

class CDlgBackupContents : public wxDialog
{
public:
    enum : int
    {
        kIdDetails = 12343,
        kIdCancel = 12344,
        kIdRestore = 12345,
        kIdExpand = 12346,
    };

    // The command interface is not used.
    CDlgBackupContents(const FileSystem::CFile& archive, const FileSystem::CFolder& unpacked,
                       const ICommandEx& command);

    void Populate(const FileSystem::CFolder& unpacked);

    CTreeCtrlBackup* GetTree() const { return m_tree; }
    bool IsDetailsShown() const { return m_details; }

private:
    void OnDetails(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnExpand(wxCommandEvent& event);

    CTreeCtrlBackup* m_tree = nullptr;
    wxButton* m_expand = nullptr;
    wxStaticLine* m_line = nullptr;
    wxStaticText* m_label = nullptr;
    wxButton* m_detailsButton = nullptr;
    wxButton* m_cancel = nullptr;
    wxButton* m_restore = nullptr;
    bool m_details = false;
    bool m_expanded = false;
    wxSize m_collapsedSize;

    wxDECLARE_CLASS(CDlgBackupContents);
};
}  // namespace Brusk::FileManager::Feature
