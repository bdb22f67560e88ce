#pragma once

// The view types a partition description fills: a category entry, and the
// column formatter and view settings that the views define.

#include "External/Brusk/FileManager/View/Config.h"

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
