#pragma once

// The view types a partition description fills: a category entry, the column
// formatter of a file list and the configuration of a partition's view. They belong to the
// views; this header is the place where the views' own definitions plug in
// (when the views land, they take these definitions over and this header
// includes theirs). Nothing here is more than the views ask of a partition.

#include <wx/string.h>

namespace Brusk::FileManager
{
// One category a partition offers: its id and display name.
struct SCat
{
    unsigned id = 0;
    wxString name;
};
}  // namespace Brusk::FileManager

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

// A formatter that shows nothing; the default of a view configuration.
class CEmptyFormatter final : public IFormatter
{
public:
    wxString FormatEntry(unsigned) const override { return wxString(); }
    wxString FormatCategory(unsigned) const override { return wxString(); }
    wxString FormatName(wxString const&) const override { return wxString(); }
    wxString FormatExtra(wxString const&) const override { return wxString(); }
    wxString FormatVersion(unsigned) const override { return wxString(); }
    wxString FormatSize(unsigned) const override { return wxString(); }

    static CEmptyFormatter const& S_Get()
    {
        static const CEmptyFormatter s_formatter;
        return s_formatter;
    }
};

// What one partition's view shows and offers.
struct SConfig
{
    IFormatter const* formatter = &CEmptyFormatter::S_Get();
    bool colDate = false;
    bool colExtra = false;
    bool colCategory = false;
    bool colVersion = true;
    bool setCategory = false;
    bool setFocus = false;
    bool colDependencies = false;
    bool cleanFormatProgress = false;
    bool dedicatedBanks = false;
    bool unused = false;  // nothing sets it
    bool clavinetHack = false;
    bool splitPane = false;
    bool colReferences = false;
    wxString entity = wxS("sound");
    wxString entityRelated = wxS("sound");
    wxString entityRelatedPlural = wxS("sounds");
    bool isSampLib = false;
    bool isPiano = false;
    bool isList = false;
    bool duplicate = false;
    bool transfer = true;
    bool namesMayRepeat = true;
};
}  // namespace Brusk::FileManager::View
