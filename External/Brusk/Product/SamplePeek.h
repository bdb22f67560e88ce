#pragma once

// What the models need to know of a sample file's header before they accept
// or transcode it, read by the sample codecs' header peek (it reads the
// opening sections on the caller's thread).

#include <wx/string.h>

namespace Brusk::Product
{
struct SSampleHeader
{
    unsigned codec = 0;  // container format: 1 to 4 are the four sample generations, others unknown
    bool factoryLibrary = false;
};

// An unreadable header gives an unknown codec and no factory library.
SSampleHeader PeekSampleHeader(wxString const& path);
}  // namespace Brusk::Product
