// What the fuzz targets that read a description document share: wx started
// once with its failed checks turned into findings, and the input written to
// a file in a folder of this run.
#pragma once

#include "External/Brusk/FileSystem/TempFolder.h"

#include <wx/debug.h>
#include <wx/ffile.h>
#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzMetaInput
{
inline void AbortOnAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) { std::abort(); }

// A failed check is a finding.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The folder of this run; the first call starts wx.
inline wxString Folder()
{
    static wxInitializer s_wx;
    static const bool s_asserts = (wxSetAssertHandler(&AbortOnAssert), true);
    (void)s_asserts;
    static Brusk::FileSystem::CTempFolder s_folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    return s_folder.GetDir();
}

// The input as "in.xml" in that folder; empty when it could not be written.
inline wxString WriteInput(const uint8_t* data, size_t size)
{
    const wxString path = Folder() + "/in.xml";
    wxFFile file(path, "wb");
    if (!file.IsOpened() || (size > 0 && file.Write(data, size) != size))
        return wxString();
    return path;
}
}  // namespace FuzzMetaInput
