#pragma once

// What the main window asks of the page that shows one partition of the
// connected instrument, and the events a page sends up to it. The shell's
// views factory makes the pages.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class wxWindow;

namespace Brusk::ProtocolManager
{
class IProgress;
}

namespace Brusk::FileManager
{
class ICommand;
class ICommandEx;
}  // namespace Brusk::FileManager

namespace Brusk::FileManager::View
{
struct SConfig;
struct SCategory;
class IFileListCtrl;

// Each a wxCommandEvent with id 0 whose object is the page, queued on the page.
extern const wxEventType EVT_PARTITIONCTRL_SELECTION_CHANGE;
extern const wxEventType EVT_PARTITIONCTRL_DOWNLOAD_MODE_ENABLE;
extern const wxEventType EVT_PARTITIONCTRL_SELECTION_REPLACE;
extern const wxEventType EVT_PARTITIONCTRL_SELECTION_REPLACE_WITH_FILE;  // the file in the string
extern const wxEventType EVT_PARTITIONCTRL_SELECTION_RELINK;
extern const wxEventType EVT_PARTITIONCTRL_SELECTION_RELINK_DEP;  // the dependency in the integer
extern const wxEventType EVT_PARTITIONCTRL_BUTTON_WARNING;
extern const wxEventType EVT_PARTITIONCTRL_BUTTON_WARNING2;
// A file list's request to upload its selection as a bundle; it passes the page unchanged.
extern const wxEventType EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION;

class IPartitionPage
{
public:
    using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

    // The warning area below the panes.
    struct SWarning
    {
        int level = 0;  // 0 none, 1 tip, 2 warning
        wxString text;
        bool sortOnFileErrors = false;
        bool showButton1 = false;
        bool showButton2 = false;
        wxString button1Label;
        wxString button2Label;
    };

    virtual wxWindow* GetWindow() = 0;

    // Wiring, in this order.
    virtual void ConnectFileManagerCommand(ICommand* command, unsigned partition) = 0;
    virtual void Hack_ConnectCommandEx(ICommandEx* command) = 0;
    virtual void ConnectProgress(ProtocolManager::IProgress* progress) = 0;
    virtual void SetConfig(const SConfig& config) = 0;
    virtual const SConfig& GetConfig() const = 0;
    virtual void SetLoadOnArrowKeys(bool on) = 0;
    virtual bool GetLoadOnArrowKeys() const = 0;
    virtual void Hack_SetBankTranslation(const unsigned* table, unsigned count) = 0;
    virtual bool SetSplitPane(bool split) = 0;
    virtual bool GetSplitPane() const = 0;
    virtual void SetExpanded(bool expanded) = 0;
    virtual bool GetExpanded() const = 0;
    virtual void SetShowDeletedSpace(bool show) = 0;
    // The shared bank list follows this page's panes.
    virtual void ConnectToBankList() = 0;

    // Commands on the active pane.
    virtual void InvertSelection() = 0;
    virtual void ClearSearch() = 0;
    virtual void FocusSearchBox() = 0;
    virtual void SetSelection(const std::vector<SFileSpec>& files) = 0;
    virtual void SetBank(unsigned bank) = 0;
    virtual void SelectAllFiles(bool all) = 0;
    virtual void SetFocusToList() = 0;
    virtual void OnFileSelected_SoundLibrary(wxCommandEvent& event) = 0;
    // True when the instrument took the command.
    virtual bool CleanPartition() = 0;
    virtual bool FormatPartition() = 0;
    virtual void ShowWarning(const SWarning& warning) = 0;
    // The active pane's file commands; a page without one ignores it.
    virtual void DeleteSelection() {}
    virtual void RenameSelection() {}
    virtual void DuplicateSelection() {}
    virtual void RestoreDependencies() {}

    // Queries.
    virtual unsigned GetPartition() const = 0;
    virtual unsigned GetBank() const = 0;
    virtual unsigned GetFileManagerState() const = 0;
    virtual uint64_t GetFreeBytes() const = 0;
    virtual std::vector<SFileSpec> GetSelection() const = 0;
    virtual std::vector<SFileSpec> GetSelectionInclEmpty() const = 0;
    virtual uint64_t GetSelectionSizeBytes() const = 0;
    virtual bool IsSelectionDeletable() const = 0;
    virtual bool IsSelectionReplacable() const = 0;
    virtual bool IsSelectionRelinkable() const = 0;
    virtual bool IsDownloading() const = 0;
    virtual bool IsCleanEnabled() const = 0;
    virtual bool IsRenameSupported() const = 0;
    virtual IFileListCtrl* GetFileListCtrl() = 0;
    virtual wxString GetCurrentPartitionName() const = 0;
    virtual void GetCurrentCategories(std::vector<SCategory>& categories) const = 0;

protected:
    ~IPartitionPage() = default;
};
}  // namespace Brusk::FileManager::View
