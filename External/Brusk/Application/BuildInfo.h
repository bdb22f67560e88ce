#pragma once

#include <wx/string.h>

namespace Brusk
{
// What a build string says: "1418" is release build 1418, "beta,3" is build 3
// of the branch "beta".
struct SBuildInfo
{
    unsigned build = 0;
    wxString branch;
    unsigned patchLevel = 0;
};

SBuildInfo ParseBuildString(const wxString& text);

// "<name> v<major.minor> build <branch_><number>", e.g. "Korvalo v9.14 build beta_3".
wxString FormatAppVersion(const wxString& name, unsigned version, const wxString& branch, unsigned number);
}  // namespace Brusk
