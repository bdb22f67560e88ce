/*
 * Joins folder and name with the platform's separator, added even after a trailing one.
 */
#include "External/Brusk/Product/Models2/ModelCommon.h"


#include <wx/filename.h>

namespace Brusk::Product::ModelCommon
{
wxString JoinPath(wxString const& folder, wxString const& name)
{
    return folder + wxFileName::GetPathSeparator() + name;
}

}  // namespace Brusk::Product::ModelCommon
