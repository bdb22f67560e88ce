#pragma once

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// What the file-system helpers need of the operating system beyond wxWidgets:
// private folders made in one step, telling a folder from a link to one, and
// the head of a file read in as few calls as the system allows.
namespace Brusk::FileSystem::Platform
{
// Identity of a folder on disk, to tell whether a path still names it.
struct SFolderId
{
    uint64_t device = 0;
    uint64_t node = 0;

    bool operator==(SFolderId const& other) const { return device == other.device && node == other.node; }
};

// Creates a new folder readable only by the user, named prefix followed by
// six random characters, and returns its path; empty when that fails.
wxString MakePrivateUniqueFolder(wxString const& prefix);
// Creates the folder readable only by the user; fails when anything already
// holds the name (a link is never followed).
bool MakePrivateFolder(wxString const& path);
// The identity of the folder at path; false when path is no folder or is a link.
bool GetFolderId(wxString const& path, SFolderId* id);
// True when path itself is a symbolic link.
bool IsLink(wxString const& path);

// One entry of a folder that is not a folder (links followed), with its size
// in bytes (0 when it cannot be read).
struct SFileEntry
{
    wxString name;
    uint64_t size = 0;
};
// Every such entry directly in the folder, hidden ones included, in listing
// order; one call per entry, relative to the open folder. Empty when the
// folder cannot be read.
std::vector<SFileEntry> ListFilesWithSizes(wxString const& folder);

// A file's size, its modification time in seconds since 1970, and how many of
// its first bytes were read.
struct SFileHead
{
    uint64_t size = 0;
    int64_t modified = 0;
    size_t read = 0;
};
// Reads up to size bytes from the start of the file by one open, one status
// query, the reads and one close; false when path cannot be opened for
// reading or names a folder.
bool ReadFileHead(wxString const& path, uint8_t* buffer, size_t size, SFileHead* head);

// The size in bytes of the regular file open as file, asked of the open file
// itself, so that its read position and read-ahead stay as they are; false
// for anything but a regular file.
bool GetOpenFileSize(std::FILE* file, uint64_t* size);
}  // namespace Brusk::FileSystem::Platform
