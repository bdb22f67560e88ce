#pragma once

// Reading and rewriting instrument files on the computer outside a local
// file's own state: the meta data, the main type of a sound pack, and a new
// bank and entry in the file's container header.

#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/Result.h"

#include <wx/string.h>

namespace Brusk::FileManager
{
class CLocalFilePtr;
}

namespace Brusk::FileManager::Util
{
// name inside folder, joined with the platform's path separator.
wxString JoinPath(wxString const& folder, wxString const& name);

// The meta data through a reader of its own (identity location converter,
// no checksum check); false when the file cannot be read.
bool GetMetaData(wxString const& path, FileStream::CMetaData& meta, FileStream::EResult* result = nullptr);

// The main type of the sound pack the file holds; false (and *type
// untouched) for any other file.
bool GetMainType(wxString const& path, int* type);
bool GetMainType(CLocalFilePtr const& file, int* type);

// 0 when the file already carries bank and entry or now does. The new file
// is written beside the old one (path + ".temp") and renamed over it, so the
// old file stays whole until the new one is complete. Otherwise the open
// error, the failing stream's result, or 5 when the copy cannot take its
// place.
FileStream::EResult S_UpdateMetaDataLocation(wxString const& path, unsigned bank, unsigned entry,
                                             FileStream::EVerify verify);
// The file's header and date made those of the record (bank, entry, category,
// content version and date), as S_UpdateMetaDataLocation writes it.
FileStream::EResult S_UpdateMetaData(wxString const& path, FileStream::CMetaData const& record,
                                     FileStream::EVerify verify);
// The same for a local file, which is closed and forgets what it read.
FileStream::EResult S_UpdateMetaDataLocation(CLocalFilePtr& file, unsigned bank, unsigned entry,
                                             FileStream::EVerify verify);
}  // namespace Brusk::FileManager::Util
