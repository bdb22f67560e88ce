#pragma once

// The per-partition view settings that every view of a partition page keeps a
// copy of, and the column formatter they carry.

#include <wx/string.h>

namespace Brusk::FileManager::View
{
// The column texts of a file list.
class IFormatter
{
public:
    virtual wxString FormatEntry(unsigned location) const = 0;
    virtual wxString FormatCategory(unsigned category) const = 0;
    virtual wxString FormatName(wxString const& name) const = 0;
    virtual wxString FormatExtra(wxString const& name) const = 0;
    virtual wxString FormatVersion(unsigned version) const = 0;
    virtual wxString FormatSize(unsigned bytes) const = 0;

protected:
    ~IFormatter() = default;
};

// Formats every column as an empty text: the formatter of a record that was never filled.
class CFormatDummy final : public IFormatter
{
public:
    wxString FormatEntry(unsigned) const override { return wxString(); }
    wxString FormatCategory(unsigned) const override { return wxString(); }
    wxString FormatName(wxString const&) const override { return wxString(); }
    wxString FormatExtra(wxString const&) const override { return wxString(); }
    wxString FormatVersion(unsigned) const override { return wxString(); }
    wxString FormatSize(unsigned) const override { return wxString(); }
};

inline const CFormatDummy s_formatDummy;

// How the views of one partition present it and which commands they offer.
struct SConfig
{
    IFormatter const* formatter = &s_formatDummy;
    bool showColDate = false;
    bool showColExtra = false;
    bool showColCategory = false;
    bool showColVersion = true;
    bool setCategorySupported = false;
    bool setFocusSupported = false;
    bool hasDependencies = false;
    bool cleanFormatCancellable = false;
    bool dedicatedBanks = false;
    bool clavinetHack = false;
    bool dualViewSupported = false;
    bool hasReferences = false;
    wxString entityName = wxS("sound");
    wxString relatedEntityName = wxS("sound");
    wxString relatedEntityNamePlural = wxS("sounds");
    bool isSampLib = false;
    bool isPiano = false;
    bool isList = false;
    bool duplicateSupported = false;
    bool transfersAllowed = true;
    bool duplicateNamesAllowed = true;
};
}  // namespace Brusk::FileManager::View
