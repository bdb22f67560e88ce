#pragma once

// What the backup fix-ups need to read and change in the instrument files of
// an unpacked backup: the meta data, the main piano type of a sound pack, and
// a new bank and entry written into the file's container header.

#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/Result.h"

#include <wx/string.h>

namespace Brusk::Product::LocalFileUtil
{
// name inside folder, joined with the platform's path separator.
wxString JoinPath(wxString const& folder, wxString const& name);

// Opens the file through the instrument file factory with the identity
// location converter and returns the meta data read; false when it cannot be
// opened.
bool GetMetaData(wxString const& path, FileStream::CMetaData& meta, FileStream::EResult* result = nullptr);

// The main piano type of a VTSP sound pack, bare or in a container; false for
// any other file.
bool GetMainType(wxString const& path, int* type);

// 0 when the file already carries bank and entry or now does; the file is
// rewritten with a version-1 container header through a copy beside it
// (path + ".temp") that then takes its place. Otherwise the open error, or 5
// when the copy could not be written or put in place.
int UpdateMetaDataLocation(wxString const& path, unsigned bank, unsigned entry, FileStream::EVerify verify);
}  // namespace Brusk::Product::LocalFileUtil
