/*
 * Reads the meta data and main type of instrument files and replaces their container header while
 * keeping the payload. Each header change runs through RewriteHeader: it opens the file, asks a
 * callback for the new record, copies the payload under that record into a temporary file and
 * renames this over the original. The public functions differ only in which fields the callback
 * takes from the file and which from the caller. Errors come back as EResult values, and a failed
 * copy is removed before returning.
 */
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"

#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileOps.h"

#include <wx/filename.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace Brusk::FileManager::Util
{
namespace LocalFileUtilDetail
{
// The copy goes through a buffer of this size, so memory use does not grow with the file.
constexpr size_t kCopyPiece = 64 * 1024;

using StreamPtr = std::unique_ptr<FileStream::CTavloFileInputStreamBase>;

FileStream::EResult Open(wxString const& path, FileStream::CMetaData& meta, FileStream::EVerify verify,
                         StreamPtr& stream)
{
    // CreateStream hands back a raw pointer. It goes into the unique_ptr whatever the result, so a
    // stream returned beside an error is freed too, and stream can be null afterwards. The input
    // object ends with this function, while the stream lives on with the caller.
    FileStream::CTavloFileInputStreamBase* raw = nullptr;
    FileStream::CTavloFileInput input(path);
    const FileStream::EResult result = input.CreateStream(&raw, meta, FileStream::IConvert::GetDefault(), verify);
    stream.reset(raw);
    return result;
}

// Writes the stream's payload under a new header.
FileStream::EResult WriteCopy(FileStream::CTavloFileInputStreamBase& stream, FileStream::CMetaData const& meta,
                              wxString const& target)
{
    FileStream::RUZUFileOutputStream out(target, meta, FileStream::RUZUFileOutputStream::kVersion_1);
    // The target is opened by the constructor, so its failure can only be seen through GetResult.
    if (out.GetResult() != FileStream::kResult_Success)
        return out.GetResult();
    // The payload must be copied from its start, wherever opening left the position. A negative
    // return means the seek failed.
    if (stream.SetPos(0) < 0)
        return FileStream::kResult_StreamSeek;
    std::vector<uint8_t> piece(kCopyPiece);
    // The smaller size limits the copy: with 150000 bytes in the stream and 100000 in the record,
    // pieces of 65536 and 34464 bytes are written. At 0 the loop is skipped.
    long long left = std::min<long long>(stream.GetSize(), meta.GetSize());
    while (left > 0)
    {
        const size_t want = size_t(std::min<long long>(left, (long long)kCopyPiece));
        const size_t got = stream.Read(piece.data(), want).LastRead();
        // No more is requested than the stream's size promises, so a short read is an error. The
        // fallback code matters when the stream itself still reports success: an incomplete copy
        // must not return success, or it would replace the original.
        if (got != want)
            return stream.GetResult() != FileStream::kResult_Success ? stream.GetResult()
                                                                      : FileStream::kResult_StreamRead;
        if (out.Write(piece.data(), got).LastWrite() != got)
            return out.GetResult() != FileStream::kResult_Success ? out.GetResult() : FileStream::kResult_File;
        left -= (long long)got;
    }
    // The result of Close counts as well, because the caller renames the copy over the old file on
    // success.
    return out.Close() ? FileStream::kResult_Success : FileStream::kResult_StreamClose;
}
}  // namespace LocalFileUtilDetail

wxString JoinPath(wxString const& folder, wxString const& name)
{
    return folder + wxFileName::GetPathSeparator() + name;
}

bool GetMetaData(wxString const& path, FileStream::CMetaData& meta, FileStream::EResult* result)
{
    const FileStream::EResult read = FileStream::CTavloFileInput(path).ReadMetaData(meta, FileStream::IConvert::GetDefault());
    // The result is handed out on success and on failure. Callers that need only the yes or no
    // pass null.
    if (result)
        *result = read;
    return read == FileStream::kResult_Success;
}

bool GetMainType(wxString const& path, int* type)
{
    FileStream::CMetaData meta;
    LocalFileUtilDetail::StreamPtr stream;
    // Any stream the reader opens is asked: a container holding a sound pack reads as the pack.
    if (LocalFileUtilDetail::Open(path, meta, FileStream::kVerify_Skip, stream) != FileStream::kResult_Success ||
        !stream || !stream->IsOk())
        return false;
    // Read into a local first, so that *type keeps its value when the stream is not a sound pack.
    int mainType = 0;
    if (FileStream::CTSPFileInputStream::S_GetMainType(*stream, &mainType) != FileStream::kResult_Success)
        return false;
    *type = mainType;
    return true;
}

bool GetMainType(CLocalFilePtr const& file, int* type)
{
    return GetMainType(file->GetFullPath(), type);
}

namespace LocalFileUtilDetail
{
// Writes the payload of the open stream with a header made by header() from
// what the file carries now; none: the file stays as it is.
template <class FHeader>
FileStream::EResult RewriteHeader(wxString const& path, FileStream::EVerify verify, FHeader header)
{
    FileStream::CMetaData meta;
    StreamPtr stream;
    const FileStream::EResult opened = Open(path, meta, verify, stream);
    if (opened != FileStream::kResult_Success)
        return opened;
    // A successful open without a stream is still an error here, since there is no payload to
    // copy.
    if (!stream)
        return FileStream::kResult_File;
    // The callback sees the meta data just read. Nothing has been written yet, so when it returns
    // nullopt there is no copy to clean up.
    const std::optional<FileStream::CMetaData> record = header(meta);
    if (!record)
        return FileStream::kResult_Success;
    // The copy lies in the same folder, which keeps the rename within one volume.
    const wxString copy = path + wxS(".temp");
    const FileStream::EResult written = WriteCopy(*stream, *record, copy);
    // The old file must be released before the rename, as Windows can refuse to replace a file
    // that is still open. The output was closed when WriteCopy returned.
    stream.reset();
    if (written != FileStream::kResult_Success)
    {
        // The copy may not exist at all, for instance when the target could not be opened.
        if (wxFileName::FileExists(copy))
            FileSystem::Fix_RemoveFile(copy);
        return written;
    }
    // The rename replaces the old file in one step, so a failure leaves it whole.
    if (!FileSystem::Fix_RenameFile(copy, path))
    {
        FileSystem::Fix_RemoveFile(copy);
        return FileStream::kResult_File;
    }
    return FileStream::kResult_Success;
}
}  // namespace LocalFileUtilDetail

FileStream::EResult S_UpdateMetaDataLocation(wxString const& path, unsigned bank, unsigned entry,
                                             FileStream::EVerify verify)
{
    return LocalFileUtilDetail::RewriteHeader(
        path, verify, [&](FileStream::CMetaData const& meta) -> std::optional<FileStream::CMetaData> {
            // Both numbers must match: a file at bank 2, entry 5 is left alone for 2/5 and
            // rewritten for 2/6. It has been opened with verify by then, so an unreadable file is
            // reported even if it would not need a change.
            if (meta.GetBank() == bank && meta.GetEntry() == entry)
                return std::nullopt;
            // A fresh record: the new container's CRC is computed from the copy.
            return FileStream::CMetaData(bank, entry, meta.GetName(), FileStream::CMetaData::s_kNone, meta.GetSize(),
                                         meta.GetFileType(), meta.GetDate(), meta.GetVersion(), meta.GetCategory());
        });
}

FileStream::EResult S_UpdateMetaData(wxString const& path, FileStream::CMetaData const& record, FileStream::EVerify verify)
{
    // Name, size and file type stay those of the file, because they describe the payload, which
    // does not change. There is no comparison with the old header, so the file is rewritten even
    // when the record matches it.
    return LocalFileUtilDetail::RewriteHeader(
        path, verify, [&](FileStream::CMetaData const& meta) -> std::optional<FileStream::CMetaData> {
            return FileStream::CMetaData(record.GetBank(), record.GetEntry(), meta.GetName(),
                                         FileStream::CMetaData::s_kNone, meta.GetSize(), meta.GetFileType(),
                                         record.GetDate(), record.GetVersion(), record.GetCategory());
        });
}

FileStream::EResult S_UpdateMetaDataLocation(CLocalFilePtr& file, unsigned bank, unsigned entry,
                                             FileStream::EVerify verify)
{
    // Comes before the rewrite, so the object neither holds the file open during the rename nor
    // keeps the old location. It happens even if the rewrite then fails or finds nothing to
    // change.
    file->Forget();
    return S_UpdateMetaDataLocation(file->GetFullPath(), bank, entry, verify);
}
}  // namespace Brusk::FileManager::Util
