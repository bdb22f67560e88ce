#pragma once

// A plain report list of instrument files: one partition, the dependencies of
// a file, or the files that use it; filled from the file manager's partition
// images. Each row keeps its own copy of the address it shows.

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/listctrl.h>

#include <deque>
#include <map>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}
namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::View
{
using Pellix::Protocol::FileTransfer::SFileSpec;

// The icon of each partition of the current model, looked up once.
class CIconCache
{
public:
    static CIconCache& Get();

    Art::EIcon GetIcon(unsigned partition) const;
    wxBitmap GetBitmap(unsigned partition) const;
    wxBitmapBundle GetBitmapBundle(unsigned partition) const;
    // Forgets every entry, so that another model's icons are looked up anew.
    void Reset() { m_icons.clear(); }

private:
    mutable std::map<unsigned, Art::EIcon> m_icons;
};

// A row-colour hook; the plain one never recolours a row.
class CFormatter
{
public:
    virtual ~CFormatter() = default;
    virtual bool IsAltRowColor() const { return false; }
    virtual wxColour GetRowColor() { return wxColour(); }
    virtual void Reset() {}
};

class CFileListSimple : public wxListView
{
public:
    enum EMode : uint32_t
    {
        kModeReplace = 0,
        kModeEmbedded = 1,
        kModeDepSelect = 2,
    };
    enum EDepMode
    {
        kDepModeUses = 0,
        kDepModeUsedBy = 1,
        kDepModeNone = 2,
    };
    struct SConfig
    {
        explicit SConfig(EMode mode = kModeReplace) : mode(mode) {}
        EMode mode;
        bool showBank = true;
        bool showSize = false;
        bool showCategory = false;
        bool showInfo = false;
    };

    CFileListSimple(wxWindow* parent, int id, const wxSize& size, const SConfig& config, const wxFont& font);
    ~CFileListSimple() override;

    void Populate(const ICommandEx& command, unsigned partition);
    void Populate(const Protocol::FileTransfer::CFile& file, const ICommandEx& command, EDepMode depMode);

    unsigned GetDepCnt() const { return m_depCnt; }
    bool IsError() const { return m_error; }
    bool IsItemSelected() const { return GetSelectedItemCount() > 0; }
    // Valid while the row lives; ask IsItemSelected first.
    const SFileSpec* GetSelectedItem() const;
    // Rows that show no file are skipped.
    void GetSelectedItems(std::vector<SFileSpec>& out) const;
    // The file of the selected row as the list showed it when it was filled from a partition; no place
    // when no row is selected or the row was not filled from one.
    Util::SChosenSound GetSelectedSound() const;
    void EnableMultiSelection(bool enable);
    void StretchLastCol();
    void Reset();

    static wxString FormatBank(const ICommandEx& command, const SFileSpec& spec);
    static wxString FormatLocation(const ICommandEx& command, const SFileSpec& spec);
    static wxString FormatSize(unsigned size, const SFileSpec& spec);
    static wxString FormatCategory(unsigned category, const SFileSpec& spec);

private:
    // Adds a row at the top; a non-null spec is copied into the row.
    void AddItem(Art::EIcon icon, const wxString& slot, const wxString& bank, const wxString& location,
                 const wxString& name, const wxString& size, const wxString& category, const wxString& info,
                 const SFileSpec* spec, bool marked);
    void GetRefs(const ICommandEx& command, const SFileSpec& spec, std::vector<SFileSpec>& out);
    void Adjust(EDepMode depMode);
    void OnSize(wxSizeEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    bool m_populated = false;
    bool m_error = false;
    bool m_slotLabels = false;
    unsigned m_depCnt = 0;
    SConfig m_config;
    CFormatter* m_formatter;
    wxFont m_font;
    wxString m_slotHeading = wxS("Slot");
    std::deque<SFileSpec> m_rowSpecs;  // the addresses the rows point at
    // By row address: the file a row of a partition's list showed.
    std::map<const SFileSpec*, Util::SChosenSound> m_rowSounds;

    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::View
