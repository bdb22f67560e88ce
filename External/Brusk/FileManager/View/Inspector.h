/*
 * CInspector owns the scrolled column and a growing set of CPnlInfo panels, which it creates on
 * demand and reuses. Each panel combines an icon, a name, a summary line and an embedded list, and
 * can be pointed at another file through RePopulate. The command interface is borrowed from the
 * caller and read at each change of selection.
 */
#pragma once

// The side panel that describes the selected files: one information panel
// per file (at most ten) with its partition's icon, its name, how it is tied
// to other files and the list of those files.

#include "External/Brusk/FileManager/View/Config.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <vector>

class wxBoxSizer;
class wxStaticBitmap;
class wxStaticText;

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}
namespace Brusk::Widget
{
class CStaticText;
}
namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::View
{
using Pellix::Protocol::FileTransfer::SFileSpec;
class CFileListSimple;

class CPnlInfo : public wxPanel
{
public:
    CPnlInfo(wxWindow* parent, int id, const Protocol::FileTransfer::CFile& file, const ICommandEx& command,
             const SConfig& config);

    void Populate(const Protocol::FileTransfer::CFile& file, const ICommandEx& command, const SConfig& config);
    void RePopulate(const Protocol::FileTransfer::CFile& file, const ICommandEx& command, const SConfig& config);

    wxString GetDependencyLine() const;
    const CFileListSimple* GetList() const { return m_list; }

private:
    // The controls are children of the panel, so wxWidgets destroys them with it.
    wxStaticBitmap* m_icon;
    Widget::CStaticText* m_name;
    wxStaticText* m_depLine;
    CFileListSimple* m_list;
    // The partition whose icon is on show; RePopulate compares against it.
    unsigned m_partition;
};

class CInspector : public wxScrolled<wxPanel>
{
public:
    static constexpr unsigned kMaxPanels = 10;

    // Leaves the window uncreated and its controls null, so OnChange must not be called on it.
    CInspector() = default;
    CInspector(wxWindow* parent, int id);

    void SetCommandEx(ICommandEx* command) { m_command = command; }
    void SetConfig(const SConfig& config);
    void OnChange(const std::vector<SFileSpec>& selection);

    const std::vector<CPnlInfo*>& GetPanels() const { return m_panels; }
    wxString GetEmptyLabel() const;
    bool IsEmptyLabelShown() const;

private:
    void OnSize(wxSizeEvent& event);

    // Not owned. While it is null, OnChange shows no panel.
    ICommandEx* m_command = nullptr;
    SConfig m_config;
    wxBoxSizer* m_column = nullptr;
    Widget::CStaticText* m_empty = nullptr;
    // In display order, hidden ones at the end; it does not shrink.
    std::vector<CPnlInfo*> m_panels;
};
}  // namespace Brusk::FileManager::View
