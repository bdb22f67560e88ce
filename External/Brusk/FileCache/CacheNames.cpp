/*
 * Decides whether a text can stand as a single file name, scanning its characters and refusing at
 * the first forbidden one.
 */
#include "External/Brusk/FileCache/CacheNames.h"

namespace Brusk::FileManager
{
bool IsPlainFileName(wxString const& name)
{
    if (name.empty() || name == wxS(".") || name == wxS(".."))
        return false;
    for (wxUniChar c : name)
    {
        const auto code = c.GetValue();
        if (code < 0x20 || code == 0x7F || c == wxS('/') || c == wxS('\\'))
            return false;
    }
    return true;
}
}  // namespace Brusk::FileManager
