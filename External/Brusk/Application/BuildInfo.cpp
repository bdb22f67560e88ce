/*
 * Splits a build string into release number or branch and patch level, and turns such parts back
 * into display text. Unreadable numbers become 0 rather than an error.
 */
#include "External/Brusk/Application/BuildInfo.h"

#include <climits>

namespace BuildInfoDetail
{
// A plain decimal number, or 0 for anything else (signs and trailing text included).
unsigned ReadDecimal(const wxString& text)
{
    // The digit test comes first because ToULong alone would accept a sign, as in "-5".
    if (text.empty() || !wxIsdigit(text[0]))
        return 0;
    unsigned long value = 0;
    if (!text.ToULong(&value, 10) || value > UINT_MAX)
        return 0;
    return static_cast<unsigned>(value);
}
}  // namespace BuildInfoDetail

namespace Brusk
{
SBuildInfo ParseBuildString(const wxString& text)
{
    SBuildInfo info;
    // Searches from the end, so a branch may contain commas: "a,b,7" gives branch "a,b" and patch
    // level 7.
    const int comma = text.Find(',', true);
    if (comma != wxNOT_FOUND)
    {
        info.branch = text.Left(comma);
        info.patchLevel = BuildInfoDetail::ReadDecimal(text.Mid(comma + 1));
    }
    else if (!text.empty())
        info.build = BuildInfoDetail::ReadDecimal(text);
    return info;
}

wxString FormatAppVersion(const wxString& name, unsigned version, const wxString& branch, unsigned number)
{
    const wxString prefix = branch.empty() ? wxString() : branch + "_";
    // Dividing by 100.0 keeps the fraction: 1005 prints as 10.05.
    return wxString::Format("%s v%.02f build %s%u", name, version / 100.0, prefix, number);
}
}  // namespace Brusk
