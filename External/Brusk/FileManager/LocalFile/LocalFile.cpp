/*
 * Reads an instrument file in stages and caches what it learns: first the header, then a stream
 * over the contents, then the checksum. GetMetaData fills the record and installs this object as
 * its lazy checksum hook; a checksum request then builds or re-opens the stream and passes on to
 * the reader's own hook. Record, stream, last result and error text are shared by these steps and
 * must change together. The handles at the end keep the count inside the file object and delete it
 * when the last one goes.
 */
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"

#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/Product/Product.h"

#include <wx/app.h>

namespace Brusk::FileManager
{
namespace LocalFileDetail
{
const wxString kNoError = wxS("No error");

// Falls back to the default converter both when no product is set and when the product has no
// converter of its own.
FileStream::IConvert const& CurrentConverter()
{
    Product::CProductBase const* model = Product::Get();
    FileStream::IConvert const* convert = model ? model->GetLocationConverter() : nullptr;
    return convert ? *convert : FileStream::IConvert::GetDefault();
}

wxString AppName()
{
    // There may be no application object, for instance in a program that never creates one, hence
    // the fixed name as a fallback.
    wxAppConsole const* app = wxAppConsole::GetInstance();
    return app ? app->GetAppDisplayName() : wxString(wxS("Korvalo"));
}
}  // namespace LocalFileDetail

CLocalFilePtr CLocalFile::S_GetPtr(wxString const& path)
{
    return CLocalFilePtr(new CLocalFile(path));
}

CLocalFilePtr CLocalFile::S_GetPtr()
{
    return CLocalFilePtr(new CLocalFile());
}

CLocalFile::CLocalFile()
{
    Init();
}

CLocalFile::CLocalFile(wxString const& path) : FileSystem::CFile(path)
{
    Init();
}

CLocalFile::~CLocalFile()
{
    Dispose();
}

void CLocalFile::Init()
{
    m_meta = nullptr;
    m_stream = nullptr;
    m_lastResult = FileStream::kResult_Error;
    m_errorText = LocalFileDetail::kNoError;
    m_crcKnown = false;
    // The count starts at 0 because the first handle raises it to 1.
    m_refCnt = 0;
    m_savedHook = nullptr;
}

void CLocalFile::Dispose()
{
    // The stream refers to the meta data: it goes first.
    DropStream();
    delete m_meta;
    m_meta = nullptr;
}

void CLocalFile::DropStream()
{
    if (m_stream)
    {
        if (m_stream->IsOpen())
            m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
    // The hook lives in the stream just deleted, so keeping the pointer would leave it dangling.
    m_savedHook = nullptr;
}

// A record read before is filled again in place: callers may hold it.
void CLocalFile::CreateStream(FileStream::EVerify verify)
{
    m_errorText = LocalFileDetail::kNoError;
    // Assigning a blank record clears old fields while the address stays the same.
    if (m_meta)
        *m_meta = FileStream::CMetaData();
    else
        m_meta = new FileStream::CMetaData();
    FileStream::CTavloFileInput input(GetFullPath());
    m_lastResult = input.CreateStream(&m_stream, *m_meta, LocalFileDetail::CurrentConverter(), verify);
    // Must follow the read, which fills the record with the location from the header.
    ApplyKeptLocation();
    if (m_lastResult != FileStream::kResult_Success)
    {
        m_errorText = FileStream::GetErrorString(m_lastResult);
        return;
    }
    if (verify != FileStream::kVerify_Check)
    {
        // The two hooks are chained: the record calls this object, which makes sure a stream is
        // open and then calls the saved hook.
        m_savedHook = m_meta->GetLazyCRC();
        m_meta->SetLazyCRC(this);
    }
    else
    {
        // A verified read has settled the checksum, so no hook is needed and a later verified open
        // can reuse this stream.
        m_crcKnown = true;
        m_savedHook = nullptr;
        m_meta->SetLazyCRC(nullptr);
    }
}

FileStream::CMetaData* CLocalFile::GetMetaData(FileStream::EResult* result)
{
    // Only the header is read; the stream is made when the contents or the
    // CRC are first wanted.
    if (!m_meta)
    {
        // The record is kept even if the read fails, so later calls return it with the same result
        // and do not try again until Forget.
        m_meta = new FileStream::CMetaData();
        m_lastResult =
            FileStream::CTavloFileInput(GetFullPath()).ReadMetaData(*m_meta, LocalFileDetail::CurrentConverter());
        ApplyKeptLocation();
        m_errorText = m_lastResult == FileStream::kResult_Success ? LocalFileDetail::kNoError
                                                                  : FileStream::GetErrorString(m_lastResult);
        if (m_lastResult == FileStream::kResult_Success)
            m_meta->SetLazyCRC(this);
    }
    if (result)
        *result = m_lastResult;
    return m_meta;
}

void CLocalFile::KeepLocation(unsigned bank, unsigned entry)
{
    m_locationKept = true;
    m_keptBank = bank;
    m_keptEntry = entry;
    // Without a record the place is just remembered; GetMetaData and CreateStream apply it once
    // they have read one.
    if (m_meta)
        ApplyKeptLocation();
}

void CLocalFile::ApplyKeptLocation()
{
    if (!m_locationKept)
        return;
    m_meta->SetBank(m_keptBank);
    m_meta->SetEntry(m_keptEntry);
}

FileStream::EResult CLocalFile::Open()
{
    // Re-opens a closed stream only while the last result is a success, so an earlier failure is
    // returned as it stands.
    if (m_stream && !m_stream->IsOpen() && m_lastResult == FileStream::kResult_Success)
    {
        m_lastResult = m_stream->Open();
        if (m_lastResult != FileStream::kResult_Success)
            m_errorText = FileStream::GetErrorString(m_lastResult);
    }
    return m_lastResult;
}

FileStream::CTavloFileInputStreamBase* CLocalFile::Open(FileStream::EResult* result, FileStream::EVerify verify)
{
    // After an unverified open, a verified one drops the stream and reads again. If the checksum
    // has meanwhile been obtained through the lazy hook, the existing stream is kept.
    if (!m_stream || (verify == FileStream::kVerify_Check && !m_crcKnown))
    {
        DropStream();
        CreateStream(verify);
    }
    Open();
    if (result)
        *result = m_lastResult;
    return m_stream;
}

void CLocalFile::Close()
{
    if (m_stream && m_stream->IsOpen())
        m_stream->Close();
}

wxString CLocalFile::GetErrorStringLong() const
{
    wxString text = wxS("Unable to open file ") + GetFullName() + wxS(": ") + m_errorText;
    if (m_lastResult == FileStream::kResult_Version)
        text += wxS("\n\nPlease make sure that you are running the latest version of ") + LocalFileDetail::AppName() +
                wxS(", and try again.\n\nSoftware updates are found at ") + Product::kMakerDownloadAddress + wxS(".");
    return text;
}

void CLocalFile::Forget()
{
    // Deletes the record and the stream, so pointers handed out earlier by GetMetaData or Open are
    // invalid afterwards. A location set by KeepLocation survives and is applied to the next read.
    Dispose();
    m_lastResult = FileStream::kResult_Error;
    m_errorText = LocalFileDetail::kNoError;
    m_crcKnown = false;
}

bool CLocalFile::Remove()
{
    // Closes the stream before the deletion; Windows commonly refuses to delete a file that is
    // still open.
    Forget();
    return FileSystem::CFile::Remove();
}

FileStream::EResult CLocalFile::LazyCRC_GetCRC(unsigned int* crc)
{
    // Remembered so that a stream opened just for the checksum is closed again, while one the
    // caller had open stays open.
    const bool wasOpen = m_stream && m_stream->IsOpen();
    if (!m_stream)
    {
        // A file gone since its header was read keeps what was read.
        const FileStream::CMetaData read = *m_meta;
        // Skipping verification matters here: a verified read would leave no saved hook to ask.
        CreateStream(FileStream::kVerify_Skip);
        if (m_lastResult != FileStream::kResult_Success)
        {
            *m_meta = read;
            return m_lastResult;
        }
    }
    if (Open() != FileStream::kResult_Success)
        return m_lastResult;
    if (!m_savedHook)
        return m_lastResult;
    m_lastResult = m_savedHook->LazyCRC_GetCRC(crc);
    if (m_lastResult == FileStream::kResult_Success)
        m_crcKnown = true;
    else
        m_errorText = FileStream::GetErrorString(m_lastResult);
    if (!wasOpen)
        Close();
    return m_lastResult;
}

CLocalFilePtr::CLocalFilePtr()
{
    static CLocalFile s_dummy;
    // One extra count stands for the static object itself. The first default handle brings it to 2
    // and its release back to 1, so Release never reaches 0 and never deletes an object that is
    // not on the heap.
    if (s_dummy.m_refCnt == 0)
        s_dummy.m_refCnt = 1;
    m_file = &s_dummy;
    ++m_file->m_refCnt;
}

CLocalFilePtr::CLocalFilePtr(CLocalFile* file) : m_file(file)
{
    // The pointer must not be null. Several handles may be made from one raw pointer, since the
    // count is in the file.
    ++m_file->m_refCnt;
}

CLocalFilePtr::CLocalFilePtr(CLocalFilePtr const& other) : m_file(other.m_file)
{
    ++m_file->m_refCnt;
}

CLocalFilePtr& CLocalFilePtr::operator=(CLocalFilePtr const& other)
{
    CLocalFile* old = m_file;
    // Counting up before releasing makes self-assignment work: a count of 1 goes to 2 and back to
    // 1, never through 0.
    ++other.m_file->m_refCnt;
    m_file = other.m_file;
    Release(old);
    return *this;
}

CLocalFilePtr::~CLocalFilePtr()
{
    Release(m_file);
}

void CLocalFilePtr::Release(CLocalFile* file)
{
    if (--file->m_refCnt == 0)
        delete file;
}
}  // namespace Brusk::FileManager
