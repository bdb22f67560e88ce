/*
 * Keeps copies of certain kinds of file in a data folder, finds them again by name and checksum,
 * and deletes the least recently used when the folder outgrows its limit. Contents are verified
 * before a file is added or copied out. The database holds the order of use and m_sizes the sizes,
 * and both must follow what happens on disk. Methods call one another while holding m_lock, so it
 * has to be re-entrant. An asynchronous copy runs from CopyAsync through CopyAsync_OnDone, which
 * arms a timer, to Notify, which tells the listener.
 */
#include "External/Brusk/FileCache/FileCache.h"

#include "External/Brusk/FileCache/CacheDatabase.h"
#include "External/Brusk/FileCache/CacheNames.h"
#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileSystemPlatform.h"
#include "External/Brusk/FileSystem/StdPaths.h"
#include "External/Brusk/FileStream/Result.h"

#include <wx/filename.h>
#include <wx/hashmap.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace Brusk::FileManager
{
namespace FileCacheDetail
{
using FileSystem::CFile;
using FileSystem::CFileCollection;
using FileSystem::CFolder;

wxString Join(CFolder const& folder, wxString const& name)
{
    return folder.GetFullPath() + s_kPathSep + name;
}

// The folder's files as the cache sees them: directly in it, matching
// "*.*", without the files operating systems leave behind.
void List(CFolder const& folder, CFileCollection& files)
{
    files.AddFolder(folder, FileSystem::kSubFolderSearch_None);
}

// Whether a file of the folder, named as in ListFilesWithSizes, is one that
// List gives: not hidden, with a dot, and no bookkeeping file.
bool IsListed(wxString const& name)
{
    // SSizes::Set and SSizes::Forget use this same test, so a name enters and leaves the byte
    // total alike.
    return !name.StartsWith(wxS(".")) && name.Find(wxS('.')) != wxNOT_FOUND && !FileSystem::IsBookkeepingFile(name);
}

// Every file of the data folder (hidden ones too) with its size, read in one
// pass, and the bytes of those List gives.
template <typename TSizes>
TSizes ReadSizes(CFolder const& folder)
{
    TSizes sizes;
    const auto entries = FileSystem::Platform::ListFilesWithSizes(folder.GetFullPath());
    sizes.all.reserve(entries.size());
    for (auto const& entry : entries)
    {
        // Hidden files and those without a dot can be found by name in all, but do not count
        // towards the size limit.
        if (IsListed(entry.name))
            sizes.listedBytes += entry.size;
        sizes.all.emplace(entry.name, entry.size);
    }
    return sizes;
}

// The text wxFileName gives for the folder of a file directly in folder.
wxString FolderText(CFolder const& folder)
{
    // The "x" is only a placeholder and is never created. Going through wxFileName gives the
    // spelling that IsInDataFolder gets for a file's folder, so the two can be compared as text.
    return wxFileName(Join(folder, wxS("x"))).GetPath();
}

// True when both name one folder: the same object on disk, or, when either
// cannot be examined, the same path once dots are resolved.
bool SameFolder(CFolder const& a, CFolder const& b)
{
    FileSystem::Platform::SFolderId idA, idB;
    if (FileSystem::Platform::GetFolderId(a.GetFullPath(), &idA) &&
        FileSystem::Platform::GetFolderId(b.GetFullPath(), &idB))
        return idA == idB;
    // This fallback compares text only, so one folder reached through a symbolic link counts as
    // another here.
    wxFileName na = wxFileName::DirName(a.GetFullPath()), nb = wxFileName::DirName(b.GetFullPath());
    na.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    nb.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return na.GetPath() == nb.GetPath();
}

// "what failed: why." or "what failed." when the system gave no reason.
wxString FailureText(wxString const& what, wxString const& why)
{
    // The text in what must not be empty, as its first letter is made a capital. From "copying
    // failed" and "Disk full" comes "Copying failed: Disk full."
    wxString text = what;
    text[0] = wxToupper(text[0]);
    return why.empty() ? text + wxS(".") : text + wxS(": ") + why + wxS(".");
}

// Only a checksum mismatch keeps a result of its own; other stream errors become kResult_Verify.
unsigned VerifyResult(FileStream::EResult result)
{
    if (result == FileStream::kResult_Success)
        return CFileCache::kResult_Ok;
    return result == FileStream::kResult_Checksum ? CFileCache::kResult_Checksum : CFileCache::kResult_Verify;
}
}  // namespace FileCacheDetail

using namespace FileCacheDetail;

bool IsCachedKind(FileSystem::CFile const& file)
{
    const FileSystem::CFileExtension ext = file.GetExtension();
    return ext == FileSystem::FileExtension_kTPNO || ext == FileSystem::FileExtension_kTSMP ||
           ext == FileSystem::FileExtension_kTSMP3 || ext == FileSystem::FileExtension_kTSMP4;
}

// A size out of range is pulled to the nearer limit here, whereas SetMaxSize refuses it.
CFileCache::CFileCache(CFolder const& base, uint32_t maxSizeMiB)
    : m_maxSize(std::clamp(maxSizeMiB, kMinSize, kMaxSize))
{
    // The order matters: m_base gives m_data, m_data gives m_dataText, and CreateDB reads from
    // both folders. The base is filled in even when no folder could be made.
    ProposeBaseFolder(base, &m_base);
    m_data = CFolder(Join(m_base, s_kDataFolder));
    m_dataText = FolderText(m_data);
    if (!m_data.DoesExist())
        m_data.Create();  // a failure shows as result 5 of later calls
    CreateDB();
}

CFileCache::~CFileCache()
{
    // A timer armed by CopyAsync_OnDone must not fire Notify while the object is being taken down.
    Stop();
    if (m_copyJob)
        m_copyJob->Release();  // a running copy ends on its own and tells nobody
    // Adding and copying change the database only in memory, so their times reach the disk here
    // unless a move or a rescan wrote them sooner.
    m_database->WriteIfChanged();
}

CFolder CFileCache::S_GetDefaultCacheBaseFolder()
{
    return CFolder(Join(FileSystem::CStdPaths::S_Get().GetFolder_UserLocalData(), wxS("Cache")));
}

uint32_t CFileCache::GetCurrentSize() const
{
    std::lock_guard lock(m_lock);
    // The shift rounds down to whole MiB: 5767168 bytes, which is 5.5 MiB, gives 5.
    return uint32_t(ReadSizes<SSizes>(m_data).listedBytes >> 20);
}

unsigned CFileCache::SetMaxSize(uint32_t maxSizeMiB)
{
    std::lock_guard lock(m_lock);
    if (maxSizeMiB < kMinSize || maxSizeMiB > kMaxSize)
        return kResult_Range;
    // A smaller limit takes effect at once, through the Trim that follows.
    m_maxSize = maxSizeMiB;
    Trim();
    return kResult_Ok;
}

// Picks and if need be makes the new folders, copies the database and the files, and then switches
// over. The members that name the place change only after MoveCacheFolder has returned kResult_Ok.
unsigned CFileCache::SetLocation(CFolder const& folder)
{
    std::lock_guard lock(m_lock);
    m_moveFailure.clear();
    // Another spelling of the current folder must not move the files onto
    // themselves and then delete them.
    if (folder.GetFullPath() == m_base.GetFullPath() || SameFolder(folder, m_base))
        return kResult_Ok;
    // Folders this move makes are removed again when it fails.
    const CFolder fallback = S_GetDefaultCacheBaseFolder();
    const CFolder wanted = folder.GetFullPath().empty() ? fallback : folder;
    // Both must be asked before ProposeBaseFolder runs, since it may create either folder.
    const bool hadWanted = wanted.DoesExist();
    const bool hadFallback = fallback.DoesExist();
    CFolder proposal;
    const bool usable = ProposeBaseFolder(folder, &proposal);
    // The proposal is either the wanted folder or the default one, so the earlier state of that
    // one tells whether this call made it.
    const bool madeBase = proposal.GetFullPath() == wanted.GetFullPath() ? !hadWanted : !hadFallback;
    auto unmakeBase = [&] {
        if (madeBase && proposal.DoesExist())
            FileSystem::Fix_RemoveDir(proposal.GetFullPath());  // only when empty
    };
    // ProposeBaseFolder may fall back to the default folder, which can be the one already in use;
    // that too means the wanted folder was not usable.
    if (!usable || proposal.GetFullPath() == m_base.GetFullPath() || SameFolder(proposal, m_base))
    {
        m_moveFailure = wxString::Format(wxS("The folder \"%s\" cannot be used."), wanted.GetFullPath());
        return kResult_Folder;
    }
    const CFolder data(Join(proposal, s_kDataFolder));
    const bool hadData = data.DoesExist();
    if (!hadData && !data.Create())
    {
        m_moveFailure = wxString::Format(wxS("The folder \"%s\" cannot be made."), data.GetFullPath());
        unmakeBase();
        return kResult_Folder;
    }

    // The move copies the database as a file, so its latest state must be on disk, and the file
    // must exist even when nothing has changed.
    m_database->Write();
    const unsigned moved = MoveCacheFolder(m_base, proposal);
    if (moved != kResult_Ok)
    {
        if (!hadData)
            FileSystem::Fix_RemoveDir(data.GetFullPath());  // only when empty
        unmakeBase();
        // MoveCacheFolder left its reason in m_moveFailure; it is read here as an argument and
        // then replaced by the full message.
        m_moveFailure = wxString::Format(wxS("The file cache could not be moved to \"%s\": %s It stays in \"%s\"."),
                                         proposal.GetFullPath(), m_moveFailure, m_base.GetFullPath());
        return moved;
    }
    m_base = proposal;
    m_data = data;
    m_dataText = FolderText(m_data);
    // m_verified knows its file by name without a folder, so a check made in the old folder must
    // not vouch for a file of that name in the new one.
    m_verified = SVerified();
    ResetFilePtr();
    CreateDB();
    return kResult_Ok;
}

wxString CFileCache::GetMoveFailure() const
{
    std::lock_guard lock(m_lock);
    return m_moveFailure;
}

void CFileCache::SetTrimEnabled(bool enabled)
{
    std::lock_guard lock(m_lock);
    m_trimEnabled = enabled;
    // With trimming off this returns at once; switched on, it cuts back what has built up
    // meanwhile.
    Trim();
}

unsigned CFileCache::Add(CLocalFilePtr file, wxString* damaged)
{
    std::lock_guard lock(m_lock);
    if (damaged)
        damaged->clear();
    SFileRef ref;
    // S_GetRef refuses a missing file, another kind, or one whose metadata cannot be read.
    if (!S_GetRef(file, &ref) || !IsPlainFileName(ref.name))
        return kResult_NotUsable;
    bool found = false;
    if (const unsigned result = DoesExist(ref, &found); result != kResult_Ok)
        return result;
    if (found)
    {
        // The header's checksum says nothing of the bytes behind it: the held
        // copy is kept only when they pass, and a damaged one makes way.
        wxString why;
        const unsigned held = VerifyCached(ref.name, &why);
        if (held == kResult_Ok)
        {
            m_database->Touch(ref.name);
            ResetFilePtr();
            return kResult_Ok;
        }
        if (damaged)
            *damaged = why;
        if (IsInDataFolder(file->GetFullPath()))
            return held;  // the file to add was that copy
    }
    if (const unsigned verified = IsFileVerifiedOk(file); verified != kResult_Ok)
        return verified;
    // The copy below replaces that file, so its earlier check no longer counts.
    if (m_verified.name == ref.name)
        m_verified = SVerified();
    if (!CopyFileReplacing(file->GetFullPath(), DataPath(ref.name)))
        return kResult_CopyFailed;
    // Size and time are recorded before trimming, so that the new file counts towards the limit
    // and stands among the most recently used.
    m_sizes.Set(ref.name, CFile(DataPath(ref.name)).GetSizeBytes().GetValue());
    m_database->Touch(ref.name);
    if (m_trimEnabled)
        TrimKnown();
    // The remembered lookup may date from before the file was replaced, so the next one must start
    // afresh.
    ResetFilePtr();
    return kResult_Ok;
}

// Answers at once when size and modification time match the last good check; otherwise it reads
// the file, and deletes it if it fails. One check is remembered, so calls that alternate between
// two names read the file each time.
unsigned CFileCache::VerifyCached(wxString const& name, wxString* why)
{
    std::lock_guard lock(m_lock);
    if (why)
        why->clear();
    if (!IsPlainFileName(name))
        return kResult_NotUsable;
    CLocalFilePtr file = CLocalFile::S_GetPtr(DataPath(name));
    if (!IsCachedKind(*file) || !file->DoesExist())
        return kResult_NotUsable;
    SVerified stamp;
    // Taken before the file is read, so that a change during the reading shows as a mismatch at
    // the next call.
    const bool stamped = Stamp(file->GetFullPath(), &stamp);
    stamp.name = name;
    if (stamped && m_verified.name == name && m_verified.size == stamp.size && m_verified.modified == stamp.modified)
        return kResult_Ok;
    FileStream::EResult result = FileStream::kResult_Error;
    file->Open(&result, FileStream::kVerify_Check);
    file->Close();
    if (result == FileStream::kResult_Success)
    {
        // A file written within the clock's last tick or two could change
        // again without its time changing: only one settled before it was
        // read is taken as checked.
        const int64_t settled = int64_t(
            (std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2)).time_since_epoch().count());
        // A file changed one second before this point is reported as good but not remembered, so
        // the next call reads it again; one changed three seconds before is remembered.
        if (stamped && stamp.modified < settled)
            m_verified = stamp;
        return kResult_Ok;
    }
    if (why)
        *why = FileStream::GetErrorString(result);
    // No lookup may keep what it read of the file that goes.
    ResetFilePtr();
    RemoveCached(*file, false);
    return VerifyResult(result);
}

// Fills stamp only when both queries succeed, and leaves its name to the caller. The time is a raw
// tick count of the file clock, the one VerifyCached compares it with.
bool CFileCache::Stamp(wxString const& path, SVerified* stamp)
{
    std::error_code error;
    const std::filesystem::path where(std::string(path.fn_str()));
    const auto size = std::filesystem::file_size(where, error);
    if (error)
        return false;
    const auto modified = std::filesystem::last_write_time(where, error);
    if (error)
        return false;
    stamp->size = uint64_t(size);
    stamp->modified = int64_t(modified.time_since_epoch().count());
    return true;
}

// Compares the stored checksum only; Add reads the contents afterwards. An absent file, another
// checksum or an unusable name is no error but a kResult_Ok with found false.
unsigned CFileCache::DoesExist(SFileRef const& ref, bool* found)
{
    std::lock_guard lock(m_lock);
    *found = false;
    if (!EnsureDataFolder())
        return kResult_Folder;
    // A name from an instrument is only ever looked up as one plain file name.
    if (!IsPlainFileName(ref.name))
        return kResult_Ok;
    CLocalFilePtr file = GetFilePtr(ref);
    uint32_t crc = 0;
    *found = file->DoesExist() && S_GetFileCRC(file, &crc) == kResult_Ok && crc == ref.crc;
    return kResult_Ok;
}

unsigned CFileCache::Copy(SFileRef const& ref, CLocalFilePtr destination)
{
    std::lock_guard lock(m_lock);
    return CopyOut(ref, destination, kMode_Sync);
}

unsigned CFileCache::CopyAsync(SFileRef const& ref, CLocalFilePtr destination, ICacheCopy* listener)
{
    std::lock_guard lock(m_lock);
    // m_copyJob stays set until Notify has run, so a second copy is refused even when the first
    // one's thread has already ended.
    if (m_copyJob)
        return kResult_NotUsable;  // the caller transfers from the instrument instead
    m_copyListener = listener;
    const unsigned result = CopyOut(ref, destination, kMode_Async);
    // When no copy was begun the listener is dropped and hears nothing; the returned result is the
    // whole answer.
    if (result != kResult_Ok)
        m_copyListener = nullptr;
    return result;
}

void CFileCache::DetachCopyListener(ICacheCopy* listener)
{
    std::lock_guard lock(m_lock);
    // Only the listener now registered is cleared, so a late call by an earlier one cannot cut off
    // another's answer. The copy itself runs on.
    if (listener && m_copyListener == listener)
        m_copyListener = nullptr;
}

unsigned CFileCache::CopyOut(SFileRef const& ref, CLocalFilePtr destination, EMode mode)
{
    if (!IsPlainFileName(ref.name))
        return kResult_NotUsable;
    CLocalFilePtr file = GetFilePtr(ref);
    uint32_t crc = 0;
    if (!file->DoesExist() || S_GetFileCRC(file, &crc) != kResult_Ok || crc != ref.crc)
        return kResult_NotUsable;
    if (const unsigned verified = IsFileVerifiedOk(file); verified != kResult_Ok)
    {
        // A file whose contents fail is taken out, so that it is not offered again.
        Remove(file);
        return verified;
    }
    if (mode == kMode_Sync)
    {
        if (!CopyFileReplacing(file->GetFullPath(), destination->GetFullPath()))
            return kResult_CopyFailed;
        m_database->Touch(ref.name);
        return kResult_Ok;
    }
    // The name is kept for CopyAsync_OnDone, which records the use only after the copy has
    // succeeded; the synchronous branch above does so at once.
    m_copyName = ref.name;
    m_copyJob = new CCopyAsync(*this);
    if (m_copyJob->Start(file->GetFullPath(), destination->GetFullPath()) != 0)
        CopyAsync_OnDone();  // the listener still hears of it, once, through the timer
    return kResult_Ok;
}

void CFileCache::CopyAsync_OnDone()
{
    std::lock_guard lock(m_lock);
    if (m_copyJob && m_copyJob->GetSuccess())
        m_database->Touch(m_copyName);
    // This runs inside a call made by the job itself, so the job cannot be deleted here. The timer
    // lets that call return before Notify deletes it.
    StartOnce(1);
}

void CFileCache::Notify()
{
    bool ok = false;
    ICacheCopy* listener = nullptr;
    {
        // Everything is read and cleared inside this block, and the listener is called after it:
        // the callback runs without this lock and may start the next CopyAsync.
        std::lock_guard lock(m_lock);
        ok = m_copyJob && m_copyJob->GetSuccess();
        delete m_copyJob;
        m_copyJob = nullptr;
        listener = m_copyListener;
        m_copyListener = nullptr;
        m_copyName.clear();
    }
    if (listener)
        listener->CacheCopy_OnCompleted(ok);
}

unsigned CFileCache::Remove(CLocalFilePtr file)
{
    std::lock_guard lock(m_lock);
    return RemoveCached(*file, false);
}

// The database entry goes first, whether or not the file can be deleted; TrimKnown relies on this
// to move on. With listed true the caller already knows the file from a listing, which saves
// asking the disk.
unsigned CFileCache::RemoveCached(FileSystem::CFile& file, bool listed)
{
    m_database->Remove(file.GetFullName());
    if (m_verified.name == file.GetFullName())
        m_verified = SVerified();
    if (!IsCachedKind(file))
        return kResult_Range;
    // Whatever names it, only a file directly in the data folder is deleted.
    if (!IsInDataFolder(file.GetFullPath()) || (!listed && !file.DoesExist()))
        return kResult_NotUsable;
    const bool removed = file.Remove();
    // A file that is gone is no longer counted even when Remove reported failure; one that is
    // still there keeps its place in the total.
    if (removed || !file.DoesExist())
        m_sizes.Forget(file.GetFullName());
    return removed ? kResult_Ok : kResult_DeleteFailed;
}

void CFileCache::SSizes::Set(wxString const& name, uint64_t size)
{
    // Forgetting first takes off the old bytes, and emplace would not overwrite an old entry. With
    // a total of 1000, replacing a file of 300 by one of 500 gives 700, then 1200.
    Forget(name);
    all.emplace(name, size);
    if (IsListed(name))
        listedBytes += size;
}

void CFileCache::SSizes::Forget(wxString const& name)
{
    const auto found = all.find(name);
    if (found == all.end())
        return;
    // The recorded size is taken off, not the present one on disk, so the total loses just what
    // was added for this name.
    if (IsListed(name))
        listedBytes -= found->second;
    all.erase(found);
}

void CFileCache::Trim()
{
    std::lock_guard lock(m_lock);
    if (!m_trimEnabled)
        return;
    // One listing gives every size.
    m_sizes = ReadSizes<SSizes>(m_data);
    TrimKnown();
}

// Works from m_sizes without listing the folder. Trim reads the sizes anew beforehand, while Add
// only brings in its own file.
void CFileCache::TrimKnown()
{
    const uint32_t current = uint32_t(m_sizes.listedBytes >> 20);
    if (current < m_maxSize)
        return;
    // With a limit of 100 and 103.6 MiB held, current is 103 and excess 3.0. Deleting files of 2
    // and 1.5 MiB leaves 1.0, then -0.5, and the loop ends.
    double excess = double(current - m_maxSize);

    // Every pass takes the name out of the database, so the oldest is always
    // a new one.
    wxString name;
    while (excess > 0 && m_database->GetOldestEntry(name))
    {
        const auto found = IsPlainFileName(name) ? m_sizes.all.find(name) : m_sizes.all.end();
        // An entry without a known file frees no space; it is dropped and the next oldest is
        // tried.
        if (found == m_sizes.all.end())
        {
            m_database->Remove(name);
            continue;
        }
        const uint64_t size = found->second;
        CFile file(DataPath(name));
        // Only a real deletion lowers the excess, so after a failed one the loop goes on to the
        // next oldest file.
        if (RemoveCached(file, true) == kResult_Ok)
            excess -= double(size) / double(1 << 20);
    }
}

unsigned CFileCache::Clear()
{
    std::lock_guard lock(m_lock);
    const uint32_t maxSize = m_maxSize;
    m_maxSize = 0;
    Trim();
    m_maxSize = maxSize;
    return kResult_Ok;
}

unsigned CFileCache::ReScanCacheDirectory()
{
    std::lock_guard lock(m_lock);
    // The earlier times of use are lost: each listed file is touched anew, and those touched
    // within the same second rank by name.
    m_database->RemoveAll();
    CFileCollection files;
    List(m_data, files);
    for (CFile const* file : files)
        m_database->Touch(file->GetFullName());
    Trim();
    m_database->Write();
    return kResult_Ok;
}

// Fills ref only on success.
bool CFileCache::S_GetRef(CLocalFilePtr file, SFileRef* ref)
{
    if (!IsCachedKind(*file) || !file->DoesExist())
        return false;
    uint32_t crc = 0;
    if (S_GetFileCRC(file, &crc) != kResult_Ok)
        return false;
    ref->name = file->GetFullName();
    ref->crc = crc;
    return true;
}

// Takes the checksum stored in the metadata and computes nothing over the contents. Callers must
// look at the result before they use crc.
unsigned CFileCache::S_GetFileCRC(CLocalFilePtr file, uint32_t* crc)
{
    FileStream::EResult result = FileStream::kResult_Error;
    FileStream::CMetaData* meta = file->GetMetaData(&result);
    if (result != FileStream::kResult_Success)
    {
        *crc = 0xFFFFFFFF;
        return kResult_Verify;
    }
    *crc = meta->GetCRC();
    return kResult_Ok;
}

unsigned CFileCache::IsFileVerifiedOk(CLocalFilePtr file)
{
    std::lock_guard lock(m_lock);
    FileStream::EResult result = FileStream::kResult_Error;
    // Opened only for the verdict and closed straight away. Unlike VerifyCached, this neither uses
    // a remembered check nor deletes a file that fails.
    file->Open(&result, FileStream::kVerify_Check);
    file->Close();
    return VerifyResult(result);
}

CLocalFilePtr CFileCache::GetFilePtr(SFileRef const& ref)
{
    std::lock_guard lock(m_lock);
    const wxString path = DataPath(ref.name);
    // The last lookup is kept, so DoesExist followed by Copy of the same name shares one object.
    // Code that replaces or deletes the file must call ResetFilePtr.
    if (m_lookedUp->GetFullPath() != path)
        m_lookedUp = CLocalFile::S_GetPtr(path);
    return m_lookedUp;
}

void CFileCache::ResetFilePtr()
{
    std::lock_guard lock(m_lock);
    m_lookedUp = CLocalFile::S_GetPtr();
}

// Sets proposal on each path, even when it returns false. An empty folder stands for the default
// one.
bool CFileCache::ProposeBaseFolder(CFolder const& folder, CFolder* proposal)
{
    const CFolder fallback = S_GetDefaultCacheBaseFolder();
    const CFolder wanted = folder.GetFullPath().empty() ? fallback : folder;
    if (wanted.DoesExist() || wanted.Create())
    {
        *proposal = wanted;
        return true;
    }
    *proposal = fallback;
    // When the wanted folder is the default one it has just failed, so there is nothing else to
    // try.
    if (wanted.GetFullPath() != fallback.GetFullPath())
        return fallback.DoesExist() || fallback.Create();
    return false;
}

unsigned CFileCache::MoveCacheFolder(CFolder const& oldBase, CFolder const& newBase)
{
    std::lock_guard lock(m_lock);
    m_moveFailure.clear();
    if (SameFolder(oldBase, newBase))
        return kResult_Ok;
    const wxString oldDb = Join(oldBase, s_kNameDb);
    const wxString newDb = Join(newBase, s_kNameDb);
    wxString why;
    // The database goes first, so if it cannot be copied no cached file has been touched yet.
    if (!CopyFileReplacing(oldDb, newDb, &why))
    {
        m_moveFailure = FailureText(wxString::Format(wxS("copying \"%s\" failed"), s_kNameDb), why) +
                        wxS(" Nothing was copied.");
        return kResult_CopyFailed;
    }
    const unsigned moved = MoveDataFolder(CFolder(Join(oldBase, s_kDataFolder)), CFolder(Join(newBase, s_kDataFolder)));
    // MoveDataFolder has already taken back its own copies, so only the new database is left to
    // remove. The sentence replaced here must match the one written there word for word, or
    // Replace finds nothing.
    if (moved == kResult_CopyFailed)
    {
        // The files stay where they were, and the database with them.
        if (!FileSystem::Fix_RemoveFile(newDb))
            m_moveFailure.Replace(wxS(" What was copied there has been removed."),
                                  wxString::Format(wxS(" \"%s\" could not be removed there."), newDb));
        return moved;
    }
    FileSystem::Fix_RemoveFile(oldDb);
    if (moved == kResult_Ok)
        FileSystem::Fix_RemoveDir(oldBase.GetFullPath());
    return moved;
}

unsigned CFileCache::MoveDataFolder(CFolder const& source, CFolder const& destination)
{
    std::lock_guard lock(m_lock);
    m_moveFailure.clear();
    // Copying a folder's files onto themselves and deleting the source would
    // lose them all.
    if (SameFolder(source, destination))
        return kResult_Ok;
    CFileCollection files;
    List(source, files);
    // Until every file is copied, a failure takes back what this move wrote.
    std::vector<wxString> written;
    // Copying and deleting are separate passes: a source file is deleted only after each cached
    // file has its copy, so a failed copy costs no source file.
    for (CFile const* file : files)
    {
        // Files of other kinds are neither copied nor deleted and stay in the old folder.
        if (!IsCachedKind(*file))
            continue;
        const wxString target = Join(destination, file->GetFullName());
        wxString why;
        if (CopyFileReplacing(file->GetFullPath(), target, &why))
        {
            written.push_back(target);
            continue;
        }
        std::vector<wxString> kept;
        // Copies that cannot be taken back are counted, so that the message does not claim they
        // were removed.
        for (wxString const& copy : written)
            if (!FileSystem::Fix_RemoveFile(copy))
                kept.push_back(copy);
        m_moveFailure = FailureText(wxString::Format(wxS("copying \"%s\" failed"), file->GetFullName()), why);
        m_moveFailure += kept.empty() ? wxString(wxS(" What was copied there has been removed."))
                                      : wxString::Format(wxS(" %zu copied files could not be removed there."),
                                                         kept.size());
        return kResult_CopyFailed;
    }
    for (CFile const* file : files)
        if (IsCachedKind(*file) && !FileSystem::Fix_RemoveFile(file->GetFullPath()))
        {
            m_moveFailure = wxString::Format(wxS("\"%s\" could not be deleted from the old folder."),
                                             file->GetFullPath());
            return kResult_DeleteFailed;
        }
    FileSystem::Fix_RemoveDir(source.GetFullPath());
    return kResult_Ok;
}

// Needs m_base and m_data to be set already, and replaces the database object held before.
void CFileCache::CreateDB()
{
    std::lock_guard lock(m_lock);
    m_database = std::make_unique<CCacheDatabase>(Join(m_base, s_kNameDb));
    m_database->Read();  // missing or broken: the folder's files are added below
    m_sizes = ReadSizes<SSizes>(m_data);
    CFileCollection files;
    List(m_data, files);
    // Trimming finds files through the database alone, so a file without an entry would never be
    // deleted. It gets one here, as if used now, while files that Read found keep their times.
    for (CFile const* file : files)
        if (IsCachedKind(*file) && !m_database->DoesExist(file->GetFullName()))
            m_database->Touch(file->GetFullName());
}

bool CFileCache::EnsureDataFolder() const
{
    // The folder may have gone since the cache was set up, so it is made again when needed.
    return m_data.DoesExist() || m_data.Create();
}

wxString CFileCache::DataPath(wxString const& name) const
{
    return Join(m_data, name);
}

// Compares text without asking the disk. A file in a subfolder has a longer folder part and is
// refused, and so is another spelling of the same folder.
bool CFileCache::IsInDataFolder(wxString const& path) const
{
    const wxFileName parsed(path);
    return IsPlainFileName(parsed.GetFullName()) && parsed.GetPath() == m_dataText;
}
}  // namespace Brusk::FileManager
