/*
 * Answers the questions of FileSystemPlatform.h with plain POSIX calls and reports each failure
 * through the result alone. Folder identity and link tests share one lstat helper and so see a
 * link itself, whereas listing and reading follow links. No state is kept between calls, and every
 * descriptor or directory stream opened here is closed before its function returns.
 */
#include "External/Brusk/FileSystem/FileSystemPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <cstdlib>
#include <vector>

namespace Brusk::FileSystem::Platform
{
namespace FileSystemPosixDetail
{
// lstat of the path without trailing separators, so a link to a folder is
// seen as the link.
bool LStat(wxString const& path, struct stat* st)
{
    wxString p = path;
    // With a trailing slash lstat would resolve the link and report its target. "/tmp/x//" becomes
    // "/tmp/x"; the length test keeps the root "/" intact.
    while (p.length() > 1 && p.EndsWith(wxS("/")))
        p.RemoveLast();
    return ::lstat(p.fn_str(), st) == 0;
}
}  // namespace FileSystemPosixDetail

wxString MakePrivateUniqueFolder(wxString const& prefix)
{
    const wxCharBuffer bytes = (prefix + wxS("XXXXXX")).fn_str();
    if (!bytes.data())
        return wxString();
    // mkdtemp overwrites the six X in place, so it needs a writable copy, and the + 1 brings the
    // terminating NUL along.
    std::vector<char> templ(bytes.data(), bytes.data() + bytes.length() + 1);
    // mkdtemp creates the folder with mode 0700 under a name nobody held.
    if (::mkdtemp(templ.data()) == nullptr)
        return wxString();
    return wxString(templ.data(), *wxConvFileName);
}

bool MakePrivateFolder(wxString const& path)
{
    return !path.empty() && ::mkdir(path.fn_str(), 0700) == 0;
}

bool GetFolderId(wxString const& path, SFolderId* id)
{
    struct stat st;
    if (!FileSystemPosixDetail::LStat(path, &st) || !S_ISDIR(st.st_mode))
        return false;
    id->device = uint64_t(st.st_dev);
    id->node = uint64_t(st.st_ino);
    return true;
}

bool IsLink(wxString const& path)
{
    struct stat st;
    return FileSystemPosixDetail::LStat(path, &st) && S_ISLNK(st.st_mode);
}
std::vector<SFileEntry> ListFilesWithSizes(wxString const& folder)
{
    std::vector<SFileEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.fn_str()), &::closedir);
    if (!dir)
        return entries;
    // The descriptor belongs to the directory stream and is closed with it, so it must not be
    // closed separately.
    const int fd = ::dirfd(dir.get());
    while (dirent const* entry = ::readdir(dir.get()))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        // Flag 0 follows links: a link to a folder is skipped below, and a dangling link fails
        // here and is listed with size 0.
        const bool known = ::fstatat(fd, entry->d_name, &st, 0) == 0;
        if (known && S_ISDIR(st.st_mode))
            continue;
        entries.push_back({wxString(entry->d_name, *wxConvFileName), known ? uint64_t(st.st_size) : 0});
    }
    return entries;
}

bool ReadFileHead(wxString const& path, uint8_t* buffer, size_t size, SFileHead* head)
{
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // A read-only open also succeeds on a folder, so the type has to be checked here.
    const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    *head = SFileHead();
    // One read may deliver less than asked, so each round continues behind the bytes already
    // there. An error after some bytes ends the loop but still counts as success, with the shorter
    // count in head->read.
    while (file && head->read < size)
    {
        const ssize_t got = ::read(fd, buffer + head->read, size - head->read);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        head->read += size_t(got);
    }
    ::close(fd);
    if (!file)
        return false;
    head->size = uint64_t(st.st_size);
    head->modified = int64_t(st.st_mtime);
    return true;
}

bool GetOpenFileSize(std::FILE* file, uint64_t* size)
{
    struct stat st;
    // fstat sees what has reached the file; output still waiting in the stream's buffer is not
    // counted.
    if (!file || ::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = uint64_t(st.st_size);
    return true;
}
}  // namespace Brusk::FileSystem::Platform
