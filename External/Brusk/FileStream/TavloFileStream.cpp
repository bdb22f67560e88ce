#include "External/Brusk/FileStream/TavloFileStream.h"

#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileSystemPlatform.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <cstring>

namespace Brusk::FileStream
{
namespace TavloFileStreamDetail
{
wxFFile* OpenQuietly(wxString const& path, wxString const& mode)
{
    wxLogNull quiet;
    return new wxFFile(path, mode);
}

// fclose releases the stream even when it reports an error (a full disk shows
// there, when the last buffered bytes are flushed), but wxFFile keeps the
// pointer then and would close it a second time: drop it on failure.
bool CloseFile(wxFFile& file)
{
    if (!file.IsOpened())
        return true;
    wxLogNull quiet;
    if (file.Close())
        return true;
    file.Detach();
    return false;
}
}  // namespace TavloFileStreamDetail

// The wxLogNull temporary lives until the stream is built: a file that cannot
// be opened is an ordinary result here, not a message for the user.
CTavloFileInputStreamBase::CTavloFileInputStreamBase(wxString const& path, CMetaData& meta)
    : CTavloFileStreamBase(path), m_stream((wxLogNull(), path), wxS("rb")), m_meta(meta)
{
    // fopen takes a folder too; reading it would fail later, after it had
    // passed for a file of enormous length.
    if (IsOpen() && wxFileName::DirExists(path))
        TavloFileStreamDetail::CloseFile(*m_stream.GetFile());
    SetResult(kResult_Success);
}

bool CTavloFileInputStreamBase::IsOpen() const
{
    return m_stream.GetFile() && m_stream.GetFile()->IsOpened();
}

EResult CTavloFileInputStreamBase::Close()
{
    if (!IsOpen())
        return kResult_Success;
    m_savedPos = m_stream.TellI();
    return TavloFileStreamDetail::CloseFile(*m_stream.GetFile()) ? kResult_Success : kResult_StreamClose;
}

EResult CTavloFileInputStreamBase::Open()
{
    if (IsOpen())
        return kResult_Success;
    if (wxFileName::DirExists(GetFileName()))
        return kResult_StreamOpen;
    {
        wxLogNull quiet;
        if (!m_stream.GetFile()->Open(GetFileName(), wxS("rb")))
            return kResult_StreamOpen;
    }
    m_stream.Reset();
    if (m_stream.SeekI(m_savedPos < 0 ? 0 : m_savedPos, wxFromStart) == wxInvalidOffset)
        return kResult_StreamSeek;
    return kResult_Success;
}

EResult CTavloFileInputStreamBase::GetLastError() const
{
    if (GetResult() != kResult_Success)
        return GetResult();
    switch (m_stream.GetLastError())
    {
    case wxSTREAM_NO_ERROR:
        return kResult_Success;
    case wxSTREAM_EOF:
        return kResult_StreamEOF;
    case wxSTREAM_READ_ERROR:
        return kResult_StreamRead;
    default:
        return kResult_Error;
    }
}

bool CTavloFileInputStreamBase::IsOk() const
{
    return m_stream.IsOk() && GetResult() == kResult_Success;
}

size_t CFFileInputStream::ReadUncleared(void* buffer, size_t count)
{
    // Bytes put back are handed out by the base stream first.
    if (m_wback)
        return Read(buffer, count).LastRead();
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count)
    {
        const size_t n = OnSysRead(p + done, count - done);
        if (n == 0)
            break;
        done += n;
    }
    // What the file did not have reads as zeros, as through the base stream.
    if (done < count)
        std::memset(p + done, 0, count - done);
    m_lastcount = done;
    return done;
}

Brusk::Stream::IInput& CTavloFileInputStreamBase::Read(void* buffer, size_t count)
{
    m_lastRead = 0;
    if (!IsOpen() || count == 0)
        return *this;
    m_lastRead = m_stream.ReadUncleared(buffer, count);
    return *this;
}

long long CTavloFileInputStreamBase::SetPos(long long position)
{
    if (!IsOpen() || position < 0)
        return -1;
    const wxFileOffset pos = m_stream.SeekI(position, wxFromStart);
    return pos == wxInvalidOffset ? -1 : pos;
}

long long CTavloFileInputStreamBase::GetPos() const
{
    if (!IsOpen())
        return -1;
    return m_stream.TellI();
}

long long CTavloFileInputStreamBase::GetSize() const
{
    if (!IsOpen())
        return 0;
    // The stream would seek to the end and back, which drops what it had read ahead.
    if (uint64_t size = 0; Brusk::FileSystem::Platform::GetOpenFileSize(m_stream.GetFile()->fp(), &size))
        return (long long)size;
    const wxFileOffset length = m_stream.GetLength();
    return length == wxInvalidOffset ? 0 : length;
}

CTavloFileInputStream::CTavloFileInputStream(wxString const& path, CMetaData& meta)
    : CTavloFileInputStreamBase(path, meta)
{
    S_ToMetaData(path, GetSize(), meta);
    meta.SetDate(Brusk::FileSystem::Fix_GetModificationTime(wxFileName(path, wxPATH_NATIVE).GetFullPath()));
    SetResult(IsOk() ? kResult_Success : kResult_Stream);
}

void CTavloFileInputStream::S_ToMetaData(wxString const& path, long long length, CMetaData& meta)
{
    const wxFileName name(path, wxPATH_NATIVE);
    meta.SetName(NameFromFileName(name.GetName()));
    meta.SetSize(unsigned(length));
    meta.SetBank(CMetaData::s_kNone);
    meta.SetEntry(CMetaData::s_kNone);
    meta.SetCategory(CMetaData::s_kNone);
    meta.SetVersion(0);
    meta.SetFileType(Brusk::FileSystem::CFileType(name.GetExt().Left(4)));
}

CTavloFileOutputStreamBase::CTavloFileOutputStreamBase(wxString const& path, CMetaData const& meta)
    : CTavloFileStreamBase(path), m_stream((wxLogNull(), path), wxS("wb")), m_meta(meta)
{
    SetResult(kResult_Success);
}

Brusk::Stream::IOutput& CTavloFileOutputStreamBase::Write(void const* buffer, size_t count)
{
    m_stream.Write(buffer, count);
    return *this;
}

long long CTavloFileOutputStreamBase::SetPos(long long position)
{
    if (position < 0)
        return -1;
    const wxFileOffset pos = m_stream.SeekO(position, wxFromStart);
    return pos == wxInvalidOffset ? -1 : pos;
}

long long CTavloFileOutputStreamBase::GetPos() const
{
    return m_stream.TellO();
}

long long CTavloFileOutputStreamBase::GetSize() const
{
    return m_stream.GetLength();
}

bool CTavloFileOutputStreamBase::Close()
{
    if (!m_stream.GetFile() || !m_stream.GetFile()->IsOpened())
        return true;
    return m_stream.Close();
}

CIOFileStream::CIOFileStream(wxString const& path, wxString const& mode)
    : m_owned(TavloFileStreamDetail::OpenQuietly(path, mode))
{
    wxFFileInputStream::m_file = m_owned;
    wxFFileInputStream::m_file_destroy = false;
    wxFFileOutputStream::m_file = m_owned;
    wxFFileOutputStream::m_file_destroy = false;
}

CIOFileStream::~CIOFileStream()
{
    TavloFileStreamDetail::CloseFile(*m_owned);
    delete m_owned;
}

bool CIOFileStream::IsOk() const
{
    return m_owned->IsOpened();
}

wxFileOffset CIOFileStream::GetLength() const
{
    return m_owned->IsOpened() ? m_owned->Length() : wxInvalidOffset;
}

bool CIOFileStream::Close()
{
    return TavloFileStreamDetail::CloseFile(*m_owned);
}
}  // namespace Brusk::FileStream
