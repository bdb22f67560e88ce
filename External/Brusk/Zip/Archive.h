#pragma once

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>

class wxZipEntry;

namespace Brusk::Zip
{
// Told of the progress of a Zip or UnZip; a non-zero answer cancels.
class IZip
{
public:
    virtual int OnProgress(double percent) = 0;

protected:
    ~IZip() = default;
};

// Packs files into a zip file of stored entries and unpacks such a file.
// Results: 0 success, 1 failure, 2 cancelled.
class CArchive
{
public:
    CArchive(const wxString& path, IZip& callback);

    // Entries are named by the files' paths relative to baseFolder.
    unsigned Zip(const wxArrayString& files, const wxString& baseFolder);
    // Refuses, before writing anything, an archive whose entries declare more
    // than byteLimit bytes together, and stops an entry that yields more than
    // it declares.
    unsigned UnZip(const wxString& folder, uint64_t byteLimit = UINT64_MAX);

private:
    wxString m_path;
    IZip& m_callback;
};

// The zip date keeps even seconds only; a one-byte central extra field "1"
// records that the true time is one second later, "0" that it is exact. For an
// entry that needs ZIP64 fields the writer puts them in front of that byte.
bool FixZipEntryModDate(wxZipEntry* entry, const wxDateTime& modified);
bool GetZipEntryModDate(wxZipEntry* entry, wxDateTime& modified);

// Whether an entry name stays inside the folder it is unpacked into: not
// absolute, and no ".." component with either kind of slash.
bool IsSafeEntryName(const wxString& name);
}  // namespace Brusk::Zip
