#pragma once

// A file-dialog filter: a description and bare extensions (no dot, no star),
// the first being the default, none repeated without regard to case.

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Brusk::Widget
{
class CWildcard
{
public:
    CWildcard() = default;
    CWildcard(wxString const& description, wxString const& ext);
    CWildcard(wxString const& description, wxString const& ext1, wxString const& ext2);
    CWildcard(CWildcard const& other) = default;
    CWildcard& operator=(CWildcard const& other) = default;

    void AddExt(wxString const& ext);
    bool Contains(wxString const& ext) const;
    // The list must not be empty.
    wxString const& GetExt() const { return m_extensions[0]; }
    wxArrayString const& GetExts() const { return m_extensions; }
    wxString const& GetDescription() const { return m_description; }
    void SetDescription(wxString const& description) { m_description = description; }
    // "Desc (*.a;*.b)|*.a;*.b"; empty without extensions.
    wxString GetFormatted() const;

private:
    wxString m_description;
    wxArrayString m_extensions;
};
}  // namespace Brusk::Widget
