#include "External/Brusk/Zip/Archive.h"

#include "External/Brusk/Zip/EntryCheck.h"

#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ArchiveDetail
{
constexpr size_t kZipPiece = 65536;
// Unpacking reads one byte less than packing writes; kept as the format's users expect.
constexpr size_t kUnzipPiece = 65535;

enum : unsigned
{
    kOk = 0,
    kFailed = 1,
    kCancelled = 2,
};

// The largest entry a local header without ZIP64 fields can describe.
constexpr uint64_t kLargestPlainEntry = 0xFFFFFFFFu;

// A central directory larger than this is not believed.
constexpr uint64_t kMaxDirectoryTail = 256u << 20;

std::string ReadTail(wxFFile& file, uint64_t fileSize, uint64_t count)
{
    std::string bytes(static_cast<size_t>(count), '\0');
    if (!file.Seek(static_cast<wxFileOffset>(fileSize - count)) || file.Read(bytes.data(), bytes.size()) != bytes.size())
        bytes.clear();
    return bytes;
}

// The end of the file that holds the central directory, as stored: the zip
// reader tidies names (it drops leading slashes) and file types, which would
// hide what the entries claim. Empty when there is no believable directory.
std::string ReadDirectoryTail(const wxString& path)
{
    wxFFile file(path, "rb");
    const wxFileOffset length = file.IsOpened() ? file.Length() : -1;
    if (length <= 0)
        return {};
    const uint64_t fileSize = static_cast<uint64_t>(length);
    std::string tail = ReadTail(file, fileSize, std::min<uint64_t>(fileSize, Brusk::Zip::kEndRecordSearch));
    const uint64_t needed = Brusk::Zip::DirectoryTailSize(tail);
    if (needed == 0 || needed > fileSize || needed > kMaxDirectoryTail)
        return {};
    if (needed > tail.size())
        tail = ReadTail(file, fileSize, needed);
    return tail;
}

double Percent(double done, double total)
{
    return total > 0 ? done / total * 100.0 : 100.0;
}

bool IsSymlinkEntry(const wxZipEntry& entry)
{
    return entry.IsMadeByUnix() && ((entry.GetExternalAttributes() >> 16) & S_IFMT) == S_IFLNK;
}

// Keeps the toolkit's own error texts (a file that cannot be opened, a damaged
// stream) out of its log window while the archive is read or written: the
// callers report a failure in their own words. The log is as before while the
// caller hears of progress, since the GUI runs then.
class CQuietLog
{
public:
    CQuietLog() : m_before(wxLog::EnableLogging(false)) {}
    ~CQuietLog() { wxLog::EnableLogging(m_before); }
    CQuietLog(const CQuietLog&) = delete;
    CQuietLog& operator=(const CQuietLog&) = delete;

    int Progress(Brusk::Zip::IZip& callback, double percent)
    {
        wxLog::EnableLogging(m_before);
        const int answer = callback.OnProgress(percent);
        wxLog::EnableLogging(false);
        return answer;
    }

private:
    bool m_before;
};

// Removes a temporary file unless it was handed over.
class CTempFile
{
public:
    explicit CTempFile(wxString path) : m_path(std::move(path)) {}
    ~CTempFile()
    {
        if (!m_path.empty() && wxFileExists(m_path))
            wxRemoveFile(m_path);
    }
    const wxString& Path() const { return m_path; }
    void Release() { m_path.clear(); }

private:
    wxString m_path;
};
}  // namespace ArchiveDetail

namespace Brusk::Zip
{
using namespace ArchiveDetail;

CArchive::CArchive(const wxString& path, IZip& callback) : m_path(path), m_callback(callback) {}

bool FixZipEntryModDate(wxZipEntry* entry, const wxDateTime& modified)
{
    const bool inexact = modified.GetSecond() % 2 != 0 || modified.GetMillisecond() != 0;
    entry->SetExtra(inexact ? "1" : "0", 1);
    return true;
}

bool GetZipEntryModDate(wxZipEntry* entry, wxDateTime& modified)
{
    modified = entry->GetDateTime();
    // An entry past 4 GiB (in size or place) has the writer's ZIP64 field in front of the marker.
    const char* extra = entry->GetExtra();
    size_t length = entry->GetExtraLen();
    while (length >= 4 && static_cast<uint8_t>(extra[0]) == 0x01 && extra[1] == 0)
    {
        const size_t field = 4 + (static_cast<uint8_t>(extra[2]) | static_cast<size_t>(static_cast<uint8_t>(extra[3])) << 8);
        if (field > length)
            break;
        extra += field;
        length -= field;
    }
    if (length == 1 && extra[0] == '1')
        modified += wxTimeSpan::Second();
    return true;
}

bool IsSafeEntryName(const wxString& name)
{
    return IsSafeStoredName(std::string_view(name.utf8_string()));
}

unsigned CArchive::Zip(const wxArrayString& files, const wxString& baseFolder)
{
    CQuietLog quiet;
    double total = 0;
    bool large = false;
    for (const wxString& file : files)
    {
        const wxULongLong size = wxFileName::GetSize(file);
        if (size == wxInvalidSize)
            continue;
        total += size.ToDouble();
        large = large || size.GetValue() >= kLargestPlainEntry;
    }

    // Written beside the destination and moved over it only when complete, so a
    // failed or cancelled run never replaces a good archive by a damaged one.
    const wxFileName target(m_path);
    CTempFile temp(wxFileName::CreateTempFileName(target.GetPathWithSep() + target.GetName() + "-"));
    if (temp.Path().empty())
        return kFailed;

    bool failed = false;
    bool cancelled = false;
    {
        wxFFileOutputStream out(temp.Path(), "wb");
        if (!out.IsOk())
            return kFailed;
        wxZipOutputStream zip(out, 0, wxConvUTF8);
        zip.SetLevel(0);
        // Only a file too large for the plain local header needs ZIP64 ones; the
        // directory of an archive past 4 GiB gets its ZIP64 records either way.
        if (large)
            zip.SetFormat(wxZIP_FORMAT_ZIP64);
        std::vector<char> buffer(kZipPiece);
        double done = 0;

        for (size_t i = 0; i < files.size() && !failed && !cancelled; ++i)
        {
            const wxString& path = files[i];
            wxFile in;
            if (!wxFileName::FileExists(path) || !in.Open(path, wxFile::read))
            {
                failed = true;
                break;
            }
            const wxFileOffset length = in.Length();
            wxDateTime modified;
            wxFileName fileName(path);
            if (length < 0 || !fileName.GetTimes(nullptr, &modified, nullptr))
            {
                failed = true;
                break;
            }
            fileName.MakeRelativeTo(baseFolder);

            auto* entry = new wxZipEntry(fileName.GetFullPath(wxPATH_UNIX), modified);
            entry->SetMethod(wxZIP_METHOD_STORE);
            FixZipEntryModDate(entry, modified);
            if (!zip.PutNextEntry(entry))
            {
                failed = true;
                break;
            }

            wxFileOffset copied = 0;
            while (copied < length)
            {
                const ssize_t got = in.Read(buffer.data(), buffer.size());
                if (got <= 0)
                {
                    failed = true;
                    break;
                }
                if (!zip.WriteAll(buffer.data(), got))
                {
                    failed = true;
                    break;
                }
                copied += got;
                if (quiet.Progress(m_callback, Percent(done + copied, total)) != 0)
                {
                    cancelled = true;
                    break;
                }
            }
            done += length;
        }
        if (!zip.Close() || !out.Close())
            failed = true;
    }

    if (failed)
        return kFailed;
    if (cancelled)
        return kCancelled;
    if (!wxRenameFile(temp.Path(), m_path, true))
        return kFailed;
    temp.Release();
    return kOk;
}

unsigned CArchive::UnZip(const wxString& folder, uint64_t byteLimit)
{
    CQuietLog quiet;
    wxFFileInputStream in(m_path, "rb");
    if (!in.IsOk())
        return kFailed;
    // A hostile entry anywhere refuses the whole archive before anything is written.
    const std::string tail = ReadDirectoryTail(m_path);
    if (tail.empty() || !AreEntriesSafe(tail))
        return kFailed;
    const std::set<std::string> oneSecondLater = NamesMarkedOneSecondLater(tail);

    double total = 0;
    uint64_t declared = 0;
    size_t entries = 0;
    {
        wxZipInputStream scan(in, wxConvLocal);
        for (std::unique_ptr<wxZipEntry> entry(scan.GetNextEntry()); entry; entry.reset(scan.GetNextEntry()))
        {
            const wxFileOffset size = entry->GetSize();
            if (size < 0 || uint64_t(size) > byteLimit - std::min(declared, byteLimit))
                return kFailed;
            declared += uint64_t(size);
            total += static_cast<double>(size);
            ++entries;
        }
    }
    if (entries == 0 || in.SeekI(0) != 0)
        return kFailed;
    if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return kFailed;

    wxZipInputStream zip(in, wxConvLocal);
    std::vector<char> buffer(kUnzipPiece);
    double done = 0;
    const wxString base = wxFileName::DirName(folder).GetPath(wxPATH_GET_SEPARATOR);
    wxString madeFolder;

    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry()))
    {
        if (entry->IsDir())
            continue;
        const wxString name = entry->GetName(wxPATH_UNIX);
        if (!IsSafeEntryName(name) || IsSymlinkEntry(*entry))
            return kFailed;

        const wxFileName target(base + name, wxPATH_UNIX);
        // Entries of one folder usually follow each other; its folder is made once.
        if (target.GetPath() != madeFolder)
        {
            madeFolder = target.GetPath();
            if (!wxFileName::Mkdir(madeFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
                return kFailed;
        }

        const wxFileOffset size = entry->GetSize();
        wxDateTime modified;
        GetZipEntryModDate(entry.get(), modified);
        if (entry->GetExtraLen() == 0 && oneSecondLater.count(std::string(name.utf8_string())))
            modified += wxTimeSpan::Second();

        bool failed = false;
        bool cancelled = false;
        {
            wxFFile out(target.GetFullPath(), "wb");
            if (!out.IsOpened())
                return kFailed;
            wxFileOffset copied = 0;
            while (!failed && !cancelled)
            {
                zip.Read(buffer.data(), buffer.size());
                const size_t got = zip.LastRead();
                const wxStreamError error = zip.GetLastError();
                // The stream reports its end together with the last piece.
                if (error != wxSTREAM_NO_ERROR && !(error == wxSTREAM_EOF && copied + static_cast<wxFileOffset>(got) == size))
                {
                    failed = true;
                    break;
                }
                if (got == 0)
                    break;
                if (copied + static_cast<wxFileOffset>(got) > size)
                {
                    failed = true;
                    break;
                }
                if (out.Write(buffer.data(), got) != got)
                {
                    failed = true;
                    break;
                }
                copied += got;
                if (quiet.Progress(m_callback, Percent(done + copied, total)) != 0)
                    cancelled = true;
                if (error == wxSTREAM_EOF)
                    break;
            }
            if (!failed && !cancelled && copied != size)
                failed = true;
            if (!out.Close())
                failed = true;
        }
        if (failed)
            return kFailed;
        if (cancelled)
            return kCancelled;

        if (!wxFileName(target).SetTimes(&modified, &modified, &modified))
            return kFailed;
        done += size;
    }
    return kOk;
}
}  // namespace Brusk::Zip
