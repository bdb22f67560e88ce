#pragma once

// A file on the computer seen as an instrument file: its path, the header
// read once on first request, and its checksum computed only when first
// asked for. Shared through counted handles that are never null.

#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/Result.h"
#include "External/Brusk/FileSystem/File.h"

#include <wx/string.h>

namespace Brusk::FileStream
{
class CTavloFileInputStreamBase;
}

namespace Brusk::FileManager
{
class CLocalFilePtr;

// GUI thread only: the reference count is a plain counter.
class CLocalFile : public FileSystem::CFile, public FileStream::CMetaData::ILazyCRC
{
public:
    // A new file for the path with one handle; nothing is read.
    static CLocalFilePtr S_GetPtr(wxString const& path);
    static CLocalFilePtr S_GetPtr();

    CLocalFile();
    explicit CLocalFile(wxString const& path);
    CLocalFile(CLocalFile const&) = delete;
    CLocalFile& operator=(CLocalFile const&) = delete;
    ~CLocalFile() override;

    // Reads the header on the first call only. Never null once called, also
    // when the read failed; *result receives the last result.
    FileStream::CMetaData* GetMetaData(FileStream::EResult* result = nullptr);
    // An open stream over the contents, owned by this file (null after a
    // failure). A verified open of a file read unverified reads it again.
    FileStream::CTavloFileInputStreamBase* Open(FileStream::EResult* result, FileStream::EVerify verify);
    // Closes the file handle; the stream re-opens at the same position.
    void Close();

    wxString GetErrorString() const { return m_errorText; }
    wxString GetErrorStringLong() const;
    FileStream::EResult GetLastResult() const { return m_lastResult; }
    bool IsCRCKnown() const { return m_crcKnown; }
    int GetRefCnt() const { return m_refCnt; }

    // The record names this place from now on, whatever the header and the
    // model's location converter say, also when the header is read again.
    void KeepLocation(unsigned bank, unsigned entry);

    // Drops what was read; the next request reads the file again.
    void Forget();
    // Forgets what was read and deletes the file on disk.
    bool Remove() override;
    FileStream::EResult LazyCRC_GetCRC(unsigned int* crc) override;

private:
    friend class CLocalFilePtr;

    // The state of a new file: count 0, nothing read, result 1, "No error".
    void Init();
    void CreateStream(FileStream::EVerify verify);
    void DropStream();
    FileStream::EResult Open();
    void Dispose();
    void ApplyKeptLocation();

    FileStream::CMetaData* m_meta = nullptr;
    FileStream::CTavloFileInputStreamBase* m_stream = nullptr;
    FileStream::EResult m_lastResult = FileStream::kResult_Error;
    wxString m_errorText;
    bool m_crcKnown = false;
    int m_refCnt = 0;
    bool m_locationKept = false;
    unsigned m_keptBank = 0, m_keptEntry = 0;
    // The reader's own hook; it lives in the stream and is used only while that exists.
    FileStream::CMetaData::ILazyCRC* m_savedHook = nullptr;
};

// A counted handle; a default handle points to one shared empty file that is
// never deleted.
class CLocalFilePtr
{
public:
    CLocalFilePtr();
    explicit CLocalFilePtr(CLocalFile* file);
    CLocalFilePtr(CLocalFilePtr const& other);
    CLocalFilePtr& operator=(CLocalFilePtr const& other);
    ~CLocalFilePtr();

    CLocalFile* operator->() { return m_file; }
    CLocalFile const* operator->() const { return m_file; }
    CLocalFile& operator*() { return *m_file; }
    CLocalFile const& operator*() const { return *m_file; }
    CLocalFile* Get() const { return m_file; }

private:
    static void Release(CLocalFile* file);

    CLocalFile* m_file;
};
}  // namespace Brusk::FileManager
