#pragma once

#include <wx/string.h>

namespace Brusk::Product
{
// Names of the program categories (the values of Pellix::ECategory, 0 to 46).
// -1 is the empty text; any other value outside the table is "Undefined".
wxString GetProgramCategoryName(int value);
unsigned GetProgramCategoryCnt();

// The category every partition offers as "no category"; it sorts last.
constexpr unsigned kCategoryNone = 17;
}  // namespace Brusk::Product
