#pragma once

#include "External/Brusk/FileCache/CacheCopy.h"
#include "External/Brusk/FileCache/CopyAsync.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileSystem/File.h"

#include <wx/hashmap.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Brusk::FileManager
{
class CCacheDatabase;

// A size-limited folder of piano and sample files (tpno, tsmp, tsmp3, tsmp4)
// fetched or transferred before, so that they need not be read from the
// instrument again. The least recently used files go first when it is full.
//
// Every operation holds the cache's own lock: the Sound Library adds fetched
// files from its worker thread while the GUI thread uses the cache.
//
// Layout under the base folder: "cache_db.xml" (the times of last use) and
// "Data", the cached files, flat, each under its own name.
class CFileCache : public ICopyAsync, public wxTimer
{
public:
    // How a caller names a cached file: its name with extension (no folder)
    // and its checksum (all ones: not known).
    struct SFileRef
    {
        wxString name;
        uint32_t crc = 0xFFFFFFFF;
    };

    enum EMode
    {
        kMode_Sync = 0,
        kMode_Async = 1,
    };

    enum EResult : unsigned
    {
        kResult_Ok = 0,
        kResult_NotUsable = 1,    // not of a cached kind, missing, unreadable, or not held
        kResult_Range = 2,        // a maximum out of range; a file to remove not of a cached kind
        kResult_Verify = 3,       // verification failed
        kResult_Checksum = 4,     // verification failed on the checksum
        kResult_Folder = 5,       // the data folder or a new location cannot be used
        kResult_CopyFailed = 6,
        kResult_DeleteFailed = 7,
    };

    static constexpr uint32_t kMinSize = 1024;
    static constexpr uint32_t kMaxSize = 102400;

    CFileCache(FileSystem::CFolder const& base, uint32_t maxSizeMiB);
    ~CFileCache() override;

    CFileCache(CFileCache const&) = delete;
    CFileCache& operator=(CFileCache const&) = delete;

    static FileSystem::CFolder S_GetDefaultCacheBaseFolder();
    static uint32_t S_GetDefaultMaxSize() { return 51200; }

    FileSystem::CFolder const& GetLocation() const { return m_base; }
    uint32_t GetMaxSize() const { return m_maxSize; }
    uint32_t GetCurrentSize() const;

    unsigned SetMaxSize(uint32_t maxSizeMiB);
    unsigned SetLocation(FileSystem::CFolder const& folder);
    // Why the last SetLocation failed, for the user; empty after a success.
    wxString GetMoveFailure() const;
    void SetTrimEnabled(bool enabled);

    // A file the cache holds under the same name and checksum is kept only
    // when its bytes pass verification; a damaged copy is removed and the
    // file is copied in its place. damaged, when given, then says why that
    // copy failed, and stays empty otherwise.
    unsigned Add(CLocalFilePtr file, wxString* damaged = nullptr);
    // Checks the cached file of that name before it is trusted: 0 when its
    // bytes pass verification, 1 when the cache does not hold it, 3 or 4
    // when they fail, in which case the file leaves the cache and why says
    // what was wrong. A file verified before and not changed since is not
    // read again.
    unsigned VerifyCached(wxString const& name, wxString* why = nullptr);
    unsigned DoesExist(SFileRef const& ref, bool* found);
    unsigned Copy(SFileRef const& ref, CLocalFilePtr destination);
    // When this returns 0, listener later hears CacheCopy_OnCompleted exactly
    // once, unless it detaches itself first. One copy at a time: while a copy
    // runs (also one whose listener has detached) this returns 1.
    unsigned CopyAsync(SFileRef const& ref, CLocalFilePtr destination, ICacheCopy* listener);
    // The listener goes away: it is never called, and a running copy finishes
    // on its own.
    void DetachCopyListener(ICacheCopy* listener);
    unsigned Remove(CLocalFilePtr file);

    void Trim();
    unsigned Clear();
    unsigned ReScanCacheDirectory();

    static bool S_GetRef(CLocalFilePtr file, SFileRef* ref);
    static unsigned S_GetFileCRC(CLocalFilePtr file, uint32_t* crc);
    unsigned IsFileVerifiedOk(CLocalFilePtr file);

    CLocalFilePtr GetFilePtr(SFileRef const& ref);
    void ResetFilePtr();

    bool ProposeBaseFolder(FileSystem::CFolder const& folder, FileSystem::CFolder* proposal);
    unsigned MoveCacheFolder(FileSystem::CFolder const& oldBase, FileSystem::CFolder const& newBase);
    unsigned MoveDataFolder(FileSystem::CFolder const& source, FileSystem::CFolder const& destination);
    void CreateDB();

    void CopyAsync_OnDone() override;
    void Notify() override;

    CCacheDatabase const& GetDatabase() const { return *m_database; }
    FileSystem::CFolder const& GetDataFolder() const { return m_data; }

private:
    // The data folder's files (hidden ones too) with their sizes, and the
    // bytes of those the listing of the folder gives. Read from the folder
    // when the cache is built and by every Trim; kept up to date by the
    // cache's own copies and deletions in between, so that adding a file
    // need not list the folder again.
    struct SSizes
    {
        std::unordered_map<wxString, uint64_t, wxStringHash, wxStringEqual> all;
        uint64_t listedBytes = 0;

        void Set(wxString const& name, uint64_t size);
        void Forget(wxString const& name);
    };

    // Deletes the least recently used files until the known sizes fit the
    // maximum.
    void TrimKnown();
    unsigned CopyOut(SFileRef const& ref, CLocalFilePtr destination, EMode mode);
    // A cached file VerifyCached passed, as it was then.
    struct SVerified
    {
        wxString name;
        uint64_t size = 0;
        int64_t modified = 0;
    };
    // The file's size and modification time, or false when they cannot be read.
    static bool Stamp(wxString const& path, SVerified* stamp);
    // Remove for any file; listed: the file is known to exist.
    unsigned RemoveCached(FileSystem::CFile& file, bool listed);
    bool EnsureDataFolder() const;
    wxString DataPath(wxString const& name) const;
    // True when path names a file directly in the data folder.
    bool IsInDataFolder(wxString const& path) const;

    FileSystem::CFolder m_base;
    FileSystem::CFolder m_data;
    wxString m_dataText;  // the data folder as wxFileName::GetPath gives it
    uint32_t m_maxSize;
    std::unique_ptr<CCacheDatabase> m_database;
    CLocalFilePtr m_lookedUp;
    ICacheCopy* m_copyListener = nullptr;
    CCopyAsync* m_copyJob = nullptr;
    wxString m_copyName;
    bool m_trimEnabled = true;
    SSizes m_sizes;
    SVerified m_verified;  // the last one
    wxString m_moveFailure;
    mutable std::recursive_mutex m_lock;
};

// True when the file's extension is one the cache keeps.
bool IsCachedKind(FileSystem::CFile const& file);
}  // namespace Brusk::FileManager
