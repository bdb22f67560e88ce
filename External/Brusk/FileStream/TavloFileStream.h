#pragma once

#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/Result.h"
#include "External/Brusk/FileStream/Stream.h"

#include <wx/ffile.h>
#include <wx/string.h>
#include <wx/wfstream.h>

namespace Brusk::FileStream
{
// Common part of the instrument file streams: the path and the open result.
class CTavloFileStreamBase
{
public:
    explicit CTavloFileStreamBase(wxString const& path) : m_fileName(path) {}
    virtual ~CTavloFileStreamBase() = default;
    virtual EStreamType GetStreamType() const = 0;

    wxString const& GetFileName() const { return m_fileName; }
    EResult GetResult() const { return m_result; }
    void SetResult(EResult result) { m_result = result; }

private:
    wxString m_fileName;
    EResult m_result = kResult_Internal;  // until the derived stream has opened its file
};

// The file input of the streams below. Its own reads skip the clearing of
// the caller's buffer that the base stream does before every read: a
// payload read whole would otherwise be written twice.
class CFFileInputStream : public wxFFileInputStream
{
public:
    using wxFFileInputStream::wxFFileInputStream;

    // Reads like Read (the part of the buffer past the end of the file
    // zeroed); returns the bytes read.
    size_t ReadUncleared(void* buffer, size_t count);
};

// Input over a file opened "rb". The file can be closed and re-opened later
// at the same position, so that many files can stay described without
// holding their handles.
class CTavloFileInputStreamBase : public Brusk::Stream::IInput, public CTavloFileStreamBase
{
public:
    CTavloFileInputStreamBase(wxString const& path, CMetaData& meta);
    ~CTavloFileInputStreamBase() override = default;

    wxFFileInputStream& GetStream() { return m_stream; }
    bool IsOpen() const;
    EResult Close();
    EResult Open();
    EResult GetLastError() const;

    bool IsOk() const override;
    IInput& Read(void* buffer, size_t count) override;
    size_t LastRead() const override { return m_lastRead; }
    long long SetPos(long long position) override;
    long long GetPos() const override;
    long long GetSize() const override;

protected:
    CMetaData& GetMetaData() { return m_meta; }

private:
    CFFileInputStream m_stream;
    long long m_savedPos = 0;
    size_t m_lastRead = 0;
    CMetaData& m_meta;
};

// A file read as it is, without container.
class CTavloFileInputStream : public CTavloFileInputStreamBase
{
public:
    CTavloFileInputStream(wxString const& path, CMetaData& meta);
    EStreamType GetStreamType() const override { return kStreamType_Plain; }

    // Name, size, kind (by extension) and the unset place, category and
    // version of a plain file of this length.
    static void S_ToMetaData(wxString const& path, long long length, CMetaData& meta);
};

// Output over a file opened "wb".
class CTavloFileOutputStreamBase : public Brusk::Stream::IOutput, public CTavloFileStreamBase
{
public:
    CTavloFileOutputStreamBase(wxString const& path, CMetaData const& meta);

    IOutput& Write(void const* buffer, size_t count) override;
    long long SetPos(long long position) override;
    long long GetPos() const override;
    long long GetSize() const override;
    bool Close() override;
    EStreamType GetStreamType() const override { return kStreamType_Plain; }

protected:
    wxFFileOutputStream& GetStream() { return m_stream; }
    CMetaData const& GetMetaData() const { return m_meta; }

private:
    wxFFileOutputStream m_stream;
    CMetaData const& m_meta;
};

// A read/write file: both halves work on one wxFFile, which this object owns.
class CIOFileStream : public wxFFileInputStream, public wxFFileOutputStream
{
public:
    CIOFileStream(wxString const& path, wxString const& mode);
    ~CIOFileStream() override;

    bool IsOk() const override;
    wxFileOffset GetLength() const override;
    bool Close() override;
    wxFFile& GetFFile() { return *m_owned; }

private:
    wxFFile* m_owned;
};
}  // namespace Brusk::FileStream
