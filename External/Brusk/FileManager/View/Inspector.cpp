/*
 * Shows one panel per selected file in a scrolled column. A change of selection reaches
 * CInspector::OnChange, which looks up each file through the command interface and hands it to a
 * CPnlInfo. The panel fills its embedded list first and then words the line above it from the
 * number of entries found. Panels are kept and refilled from one selection to the next; those not
 * needed are hidden. SetCommandEx and SetConfig take effect at the next OnChange.
 */
#include "External/Brusk/FileManager/View/Inspector.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/View/FileListSimple.h"
#include "External/Brusk/Widget/Geometry.h"
#include "External/Brusk/Widget/StaticText.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Brusk::FileManager::View
{
using Protocol::FileTransfer::CFile;
using Widget::CCoord;

CPnlInfo::CPnlInfo(wxWindow* parent, int id, const CFile& file, const ICommandEx& command, const SConfig& config)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel"), m_partition(file.GetPartition())
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    m_icon = new wxStaticBitmap(this, wxID_ANY, CIconCache::Get().GetBitmapBundle(m_partition));
    header->Add(m_icon, 0, wxRIGHT, CCoord(10));
    m_name = new Widget::CStaticText(this, wxID_ANY, file.GetName());
    // Taken before the name turns bold, so that the list below gets the regular font.
    const wxFont listFont = m_name->GetFont();
    m_name->SetBold(true);
    header->Add(m_name, 0, wxALIGN_CENTER, 0);
    mainSizer->Add(header, 0, wxEXPAND | wxALL, CCoord(10));
    m_depLine = new wxStaticText(this, wxID_ANY, wxString());
    mainSizer->Add(m_depLine, 0, wxLEFT | wxRIGHT, CCoord(10));
    m_list = new CFileListSimple(this, wxID_ANY, wxDefaultSize, CFileListSimple::SConfig(CFileListSimple::kModeEmbedded),
                                 listFont);
    mainSizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, CCoord(10));
    mainSizer->AddSpacer(CCoord(10));
    SetSizer(mainSizer);
    Populate(file, command, config);
    // Skip lets the sizer do its own layout as well; the height of -1 keeps the list's present
    // height.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        m_list->SetSize(GetClientSize().x, -1);
    });
}

void CPnlInfo::Populate(const CFile& file, const ICommandEx& command, const SConfig& config)
{
    // References win when both switches are set: the list then shows who uses the file, not what
    // the file uses.
    const CFileListSimple::EDepMode mode = config.hasReferences     ? CFileListSimple::kDepModeUsedBy
                                           : config.hasDependencies ? CFileListSimple::kDepModeUses
                                                                    : CFileListSimple::kDepModeNone;
    m_list->Populate(file, command, mode);
    // Read only after the list is filled, because the wording depends on the number of entries: 1
    // takes the singular name, 3 the plural, and 0 gives a sentence of its own.
    const int n = int(m_list->GetDepCnt());
    wxString line;
    if (m_list->IsError())
        line = wxS("No information available.");
    else if (config.hasReferences)
        line = n > 0 ? wxString::Format(wxS("Used by %d %s:"), n,
                                        n == 1 ? config.relatedEntityName : config.relatedEntityNamePlural)
                     : wxString::Format(wxS("Not used by any %ss."), config.relatedEntityName);
    else if (!config.hasDependencies || config.relatedEntityNamePlural.empty())
        line = wxS("No information available.");
    else
        line = n > 0 ? wxString::Format(wxS("Using %d %s:"), n,
                                        n == 1 ? config.relatedEntityName : config.relatedEntityNamePlural)
                     : wxString::Format(wxS("Not using any %s."), config.relatedEntityNamePlural);
    m_depLine->SetLabel(line);
    Layout();
    // Raises the panel's minimum to what the sizer now needs, so that a longer list is not cut
    // off.
    GetSizer()->SetSizeHints(this);
}

void CPnlInfo::RePopulate(const CFile& file, const ICommandEx& command, const SConfig& config)
{
    // The icon depends on the partition alone, so it is left as it is while the files come from
    // the same one.
    if (file.GetPartition() != m_partition)
    {
        m_partition = file.GetPartition();
        m_icon->SetBitmap(CIconCache::Get().GetBitmapBundle(m_partition));
    }
    m_name->SetLabel(file.GetName());
    Populate(file, command, config);
}

wxString CPnlInfo::GetDependencyLine() const
{
    return m_depLine->GetLabel();
}

CInspector::CInspector(wxWindow* parent, int id)
{
    // The base was default-constructed, so the window exists only from here on; the children below
    // need it as their parent.
    Create(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxBORDER_NONE | wxCLIP_CHILDREN, "panel");
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    m_empty = new Widget::CStaticText(this, wxID_ANY, wxS("No ") + m_config.entityName + wxS(" selected."));
    mainSizer->Add(m_empty, 0, wxEXPAND, 0);
    m_column = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(m_column, 0, wxEXPAND | wxALL, 0);
    // Takes up the spare height, which keeps the panels at the top.
    mainSizer->AddStretchSpacer(1);
    SetSizer(mainSizer);
    // Steps of 20 pixels, 50 of them, give a first virtual height of 1000 pixels; FitInside in
    // OnChange replaces it with the real one.
    SetScrollbars(0, 20, 0, 50);
    EnableScrolling(false, true);
    Bind(wxEVT_SIZE, &CInspector::OnSize, this);
}

void CInspector::SetConfig(const SConfig& config)
{
    CIconCache::Get().Reset();
    m_config = config;
}

wxString CInspector::GetEmptyLabel() const
{
    return m_empty->GetLabel();
}

bool CInspector::IsEmptyLabelShown() const
{
    return m_empty->IsShown();
}

// Refills the panels in selection order. With three panels made and two files selected, panels 0
// and 1 are refilled and panel 2 is hidden; five files would reuse all three and add two.
void CInspector::OnChange(const std::vector<SFileSpec>& selection)
{
    // Holds back repainting until Thaw at the end. The two must stay paired, so the loop below
    // leaves with break and not with return.
    Freeze();
    if (selection.empty())
        m_empty->SetLabel(wxS("No ") + m_config.entityName + wxS(" selected."));
    m_empty->Show(selection.empty());
    unsigned filled = 0;
    if (m_command)
    {
        for (const SFileSpec& spec : selection)
        {
            if (filled == kMaxPanels)
                break;
            const CPartition* image = m_command->GetPartitionConst(spec.partition);
            CFile* file = nullptr;
            // The first file that cannot be found ends the walk; the files after it get no panel.
            if (!image || image->GetFile(spec, &file) != 0 || !file)
                break;
            if (filled < m_panels.size())
            {
                m_panels[filled]->RePopulate(*file, *m_command, m_config);
                m_panels[filled]->Show();
            }
            else
            {
                auto* panel = new CPnlInfo(this, wxID_ANY, *file, *m_command, m_config);
                const int width = GetClientSize().x;
                panel->SetSize(width, -1);
                // Pins the width only. The height of -1 leaves the column to ask the panel for its
                // best height.
                panel->SetMinSize(wxSize(width, -1));
                m_panels.push_back(panel);
                m_column->Add(panel, 0, wxEXPAND | wxBOTTOM, CCoord(20));
            }
            ++filled;
        }
    }
    for (size_t i = filled; i < m_panels.size(); ++i)
        m_panels[i]->Hide();
    Layout();
    // Makes the scroll range match the panels now shown, after Layout has placed them.
    FitInside();
    Thaw();
}

void CInspector::OnSize(wxSizeEvent& event)
{
    event.Skip();
    const int width = GetClientSize().x;
    // Hidden panels are resized too, so that they have the right width when they are shown again.
    for (CPnlInfo* panel : m_panels)
    {
        panel->SetSize(width, -1);
        panel->SetMinSize(wxSize(width, -1));
    }
}
}  // namespace Brusk::FileManager::View
