#pragma once

// A test's own catalogue of instrument names: a temporary file, used from
// construction on and removed when the holder goes.

#include "External/Brusk/InstrumentList/InstrumentList.h"

#include <wx/filefn.h>
#include <wx/filename.h>

namespace KorvaloTest
{
struct SNamesFile
{
    SNamesFile() : path(wxFileName::CreateTempFileName(wxS("korvalo-names")))
    {
        Brusk::CInstrumentList::S_SetFileNameForTests(path);
    }
    ~SNamesFile()
    {
        if (wxFileExists(path))
            wxRemoveFile(path);
    }
    SNamesFile(const SNamesFile&) = delete;
    SNamesFile& operator=(const SNamesFile&) = delete;

    const wxString path;
};
}  // namespace KorvaloTest
