/*
 * Reads and rewrites single instrument files on disk. Each operation that touches a file goes
 * through the one Open helper, which yields the meta data, a result code and an owned stream. The
 * two getters open without verification, while the location update lets its caller choose. A new
 * location is written by copying the payload under a new header into a temporary file, which then
 * replaces the original.
 */
#include "External/Brusk/Product/OlderModels/LocalFileUtil.h"

#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileOps.h"

#include <wx/filename.h>

#include <memory>
#include <vector>

namespace Brusk::Product::LocalFileUtil
{
wxString JoinPath(wxString const& folder, wxString const& name)
{
    return folder + wxFileName::GetPathSeparator() + name;
}

namespace LocalFileUtilDetail
{
constexpr size_t kCopyPiece = 64 * 1024;

using StreamPtr = std::unique_ptr<FileStream::CTavloFileInputStreamBase>;

// The raw pointer goes into the unique_ptr whatever the result, so a stream handed back along with
// an error is still freed. Callers have to test the result and the pointer separately.
FileStream::EResult Open(wxString const& path, FileStream::CMetaData& meta, FileStream::EVerify verify,
                         StreamPtr& stream)
{
    FileStream::CTavloFileInputStreamBase* raw = nullptr;
    FileStream::CTavloFileInput input(path);
    const FileStream::EResult result =
        input.CreateStream(&raw, meta, FileStream::IConvert::GetDefault(), verify);
    stream.reset(raw);
    return result;
}

// Writes the stream's payload under a new header; false on any short write.
bool WriteCopy(FileStream::CTavloFileInputStreamBase& stream, FileStream::CMetaData const& meta,
               wxString const& target)
{
    FileStream::RUZUFileOutputStream out(target, meta, FileStream::RUZUFileOutputStream::kVersion_1);
    // The payload is copied from its start, whatever position opening left the stream at.
    if (out.GetResult() != FileStream::kResult_Success || stream.SetPos(0) < 0)
        return false;
    std::vector<uint8_t> piece(kCopyPiece);
    long long left = stream.GetSize();
    while (left > 0)
    {
        // The last piece is cut to what remains: 150000 bytes are copied as 65536, 65536 and
        // 18928. An empty payload skips the loop.
        const size_t want = size_t(std::min<long long>(left, (long long)kCopyPiece));
        const size_t got = stream.Read(piece.data(), want).LastRead();
        if (got != want || out.Write(piece.data(), got).LastWrite() != got)
            return false;
        left -= (long long)got;
    }
    // Closing can still fail after every piece was written, so its result decides whether the copy
    // counts.
    return out.Close();
}
}  // namespace LocalFileUtilDetail

bool GetMetaData(wxString const& path, FileStream::CMetaData& meta, FileStream::EResult* result)
{
    LocalFileUtilDetail::StreamPtr stream;
    const FileStream::EResult opened = LocalFileUtilDetail::Open(path, meta, FileStream::kVerify_Skip, stream);
    if (result)
        *result = opened;
    // The stream may be null after a failed open, and only the meta data is wanted from it.
    if (stream)
        stream->Close();
    return opened == FileStream::kResult_Success;
}

bool GetMainType(wxString const& path, int* type)
{
    FileStream::CMetaData meta;
    LocalFileUtilDetail::StreamPtr stream;
    // Any stream the reader opens is asked: a container holding a sound pack reads as the pack.
    if (LocalFileUtilDetail::Open(path, meta, FileStream::kVerify_Skip, stream) != FileStream::kResult_Success ||
        !stream || !stream->IsOk())
        return false;
    // A local takes the value first, so the caller's variable stays untouched on every failure;
    // type itself must not be null.
    int mainType = 0;
    if (FileStream::CTSPFileInputStream::S_GetMainType(*stream, &mainType) != FileStream::kResult_Success)
        return false;
    *type = mainType;
    return true;
}

int UpdateMetaDataLocation(wxString const& path, unsigned bank, unsigned entry, FileStream::EVerify verify)
{
    FileStream::CMetaData meta;
    LocalFileUtilDetail::StreamPtr stream;
    const FileStream::EResult opened = LocalFileUtilDetail::Open(path, meta, verify, stream);
    // A success without a stream is turned into kResult_File, because returning the open result
    // would give 0 and claim the update was done.
    if (opened != FileStream::kResult_Success || !stream)
        return opened != FileStream::kResult_Success ? int(opened) : int(FileStream::kResult_File);
    // This comes after the open, so a file that fails to open or verify is reported even if its
    // location is already right.
    if (meta.GetBank() == bank && meta.GetEntry() == entry)
        return 0;

    // A fresh record: the CRC of the new container is computed from the copy.
    const FileStream::CMetaData moved(bank, entry, meta.GetName(), FileStream::CMetaData::s_kNone, meta.GetSize(),
                                      meta.GetFileType(), meta.GetDate(), meta.GetVersion(), meta.GetCategory());
    const wxString copy = path + wxS(".temp");
    const bool written = LocalFileUtilDetail::WriteCopy(*stream, moved, copy);
    // Releases the source before the rename, since some platforms refuse to replace a file that is
    // still open.
    stream.reset();
    if (!written)
    {
        FileSystem::Fix_RemoveFile(copy);
        return int(FileStream::kResult_File);
    }
    // The rename replaces the old file in one step, so a failure leaves it whole.
    if (!FileSystem::Fix_RenameFile(copy, path))
    {
        FileSystem::Fix_RemoveFile(copy);
        return int(FileStream::kResult_File);
    }
    return 0;
}
}  // namespace Brusk::Product::LocalFileUtil
