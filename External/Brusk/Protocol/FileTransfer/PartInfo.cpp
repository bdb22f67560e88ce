/*
 * Stores a bank's display name and derives from it a name fit for one folder, replacing unusable
 * characters one for one.
 */
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

namespace Brusk::Protocol::FileTransfer
{
void CBankProps::SetBankName(const wxString& name)
{
    if (&name != &m_nameUI)
        m_nameUI = name;
    m_nameFS = m_nameUI;
    S_MakeNameFS(m_nameFS);
}

void CBankProps::S_MakeNameFS(wxString& name)
{
    wxString safe;
    safe.reserve(name.length());
    for (wxString::const_iterator it = name.begin(); it != name.end(); ++it)
    {
        const wxUniChar c = *it;
        const bool bad = c == '/' || c == '\\' || c.GetValue() < 0x20 || c.GetValue() == 0x7F;
        safe += bad ? wxUniChar('_') : c;
    }
    // The whole name is compared, so "V1.2" keeps its dot while ".." becomes "__".
    if (safe == "." || safe == "..")
        safe.Replace(".", "_");
    name = safe;
}
}  // namespace Brusk::Protocol::FileTransfer
