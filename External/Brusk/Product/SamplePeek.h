#pragma once

// What the models need to know of a sample file's header before they accept
// or transcode it. The sample codecs' header peek (it reads the header
// sections on the caller's thread) plugs in here through SetSampleHeaderPeek;
// until it is set, every header counts as unreadable.

#include <wx/string.h>

namespace Brusk::Product
{
struct SSampleHeader
{
    unsigned codec = 0;  // container format: 1 to 4 are the four sample generations, others unknown
    bool factoryLibrary = false;
};

using SampleHeaderPeek = SSampleHeader (*)(wxString const& path);

// nullptr restores the unreadable answer.
void SetSampleHeaderPeek(SampleHeaderPeek peek);
// An unreadable header gives an unknown codec and no factory library.
SSampleHeader PeekSampleHeader(wxString const& path);
}  // namespace Brusk::Product
