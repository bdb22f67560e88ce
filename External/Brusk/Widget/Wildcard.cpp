/*
 * Keeps the extensions of one file-dialog filter in the order they were added and joins them into
 * the filter string that wx expects.
 */
#include "External/Brusk/Widget/Wildcard.h"

namespace Brusk::Widget
{
CWildcard::CWildcard(wxString const& description, wxString const& ext) : m_description(description)
{
    m_extensions.Add(ext);
}

CWildcard::CWildcard(wxString const& description, wxString const& ext1, wxString const& ext2)
    : CWildcard(description, ext1)
{
    // Goes through the duplicate check, so "txt" and "TXT" leave one entry, the first.
    AddExt(ext2);
}

void CWildcard::AddExt(wxString const& ext)
{
    if (!Contains(ext))
        m_extensions.Add(ext);
}

bool CWildcard::Contains(wxString const& ext) const
{
    // Different lengths rule out a match before the case-blind comparison.
    for (wxString const& stored : m_extensions)
        if (stored.length() == ext.length() && stored.CmpNoCase(ext) == 0)
            return true;
    return false;
}

wxString CWildcard::GetFormatted() const
{
    if (m_extensions.empty())
        return wxString();
    wxString patterns;
    for (wxString const& ext : m_extensions)
        patterns += (patterns.empty() ? wxS("*.") : wxS(";*.")) + ext;
    // Without a description the string starts at the bracket: "(*.a)|*.a".
    return (m_description.empty() ? wxString() : m_description + wxS(" ")) + wxS("(") + patterns + wxS(")|") +
           patterns;
}
}  // namespace Brusk::Widget
