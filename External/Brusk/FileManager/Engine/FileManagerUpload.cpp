// Uploads into folders and streams, their completion into the final file on
// the computer, and the uploads that the local file cache serves instead of
// the instrument.

#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Progress.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileManager/Util/NameUtil.h"
#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileStream/Stream.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/Product.h"

#include <wx/filename.h>

#include <map>
#include <utility>

namespace Brusk::FileManager
{
using namespace Queue;
using namespace EngineDetail;
using Protocol::FileTransfer::CBankProps;
using Protocol::FileTransfer::eResultCancelled;
using Protocol::FileTransfer::eResultError;
using Protocol::FileTransfer::eResultSuccess;

namespace
{
// A name from the instrument as one file or folder name on the computer.
wxString SafeName(wxString name)
{
    CBankProps::S_MakeNameFS(name);
    return name;
}
}  // namespace

// --- Commands -----------------------------------------------------------------------------------

ICommand::EResult CFileManager::UploadAsync(SFileSpecList const& files, EFolderMode mode,
                                            FileSystem::CFolder const& folder)
{
    // An empty folder stands for the working directory. The target must exist already; only the
    // folders of banks are created below.
    const FileSystem::CFolder target = folder.GetFullPath().empty() ? FileSystem::CFolder(m_workingDir) : folder;
    if (!target.DoesExist())
        return kResult_LocalFolderAccess;
    // The steps are collected here and run only once Start() is reached, so a bank folder that
    // can't be created ends the command before any upload begins.
    CQueueStarter starter(*this);
    // Each bank's folder is named and made once, not once for each of its files.
    std::map<std::pair<unsigned, unsigned>, wxString> made;
    for (SFileSpec const& at : files)
    {
        wxString dir = target.GetFullPath();
        if (mode == kFolderModeBankName || mode == kFolderModeBankDisplayName)
        {
            // try_emplace reports fresh only for the first file of a bank, and the path made then
            // is used for the others. Within this block folder is the map entry and hides the
            // parameter.
            auto [folder, fresh] = made.try_emplace({at.partition, at.bank});
            if (fresh)
            {
                folder->second = Util::JoinPath(dir, GetSubFolderName(mode, at.partition, at.bank));
                if (!FileSystem::CFolder(folder->second).Create())
                    return kResult_LocalFileAccess;
            }
            dir = folder->second;
        }
        // The upload goes to a temporary name in the final folder, for example .entry_12.temp for
        // location 12. OnUploadCompleted renames it there once the data is complete.
        const wxString temp = Util::JoinPath(dir, wxString::Format(wxS(".entry_%d.temp"), int(at.location)));
        starter.GetSteps().Enqueue(new CUploadTempFile(at, CLocalFile::S_GetPtr(temp), GetFileBlockCnt(at)));
    }
    return starter.Start();
}

// Uploads one file into the caller's stream. Success means that the queue has started;
// OnUploadCompleted closes the stream, whatever the result. When the command is refused, the
// stream is left untouched.
ICommand::EResult CFileManager::UploadStreamAsync(SFileSpec const& file, Stream::IOutput* stream)
{
    if (!IsReady())
        return RefuseBusy();
    if (!stream)
        return kResult_InputArgument;
    auto* upload = new CUploadStream(file, stream, GetFileBlockCnt(file));
    // The step starts out with a record made from the file's location alone.
    upload->SetMeta(new CFile(file));
    NewQueue();
    m_queue->Enqueue(new CBegin(file));
    m_queue->Enqueue(upload);
    m_queue->Enqueue(new CEnd(file));
    Queue_Process();
    return kResult_Success;
}

// --- Completions -------------------------------------------------------------------------------

void CFileManager::OnUploadStarted()
{
    // The type is tested before the cast, because the current step may be missing or of another
    // kind. The name then stays empty.
    const bool upload = m_current && (m_current->GetType() == kType_UploadTempFile ||
                                      m_current->GetType() == kType_UploadStream);
    auto const* step = upload ? static_cast<CUploadBase const*>(m_current.get()) : nullptr;
    const wxString name = step && step->GetMeta() ? step->GetMeta()->GetName() : wxString();
    m_notifier->NotifyStarted(CurrentPartition(), ICallback::kCommand_Upload, "Uploading " + name + "...");
}

int CFileManager::OnUploadProgress(double value, double rate)
{
    // The return value carries the listener's wish: the cache copy below treats 1 as a request to
    // cancel.
    return ReportStepProgress(ICallback::kCommand_Upload, value, rate);
}

// Ends an upload from the instrument or from the cache. For a temporary file, success is final
// only after the rename, so the result can still turn into an error here.
void CFileManager::OnUploadCompleted(EFtResult result, SFileSpec const& file, double, wxString const& text)
{
    if (!IsEngine(kEngine_Upload) && !IsEngine(kEngine_UploadCached))
        return;
    auto& step = static_cast<CUploadBase&>(*m_current);
    const unsigned partition = CurrentPartition();
    // Repairing the date and closing the stream apply to uploads from the instrument. A cached
    // copy takes its record from the image and has no stream.
    if (IsEngine(kEngine_Upload))
    {
        if (CFile* record = step.GetMeta())
        {
            wxDateTime const& date = record->GetDate();
            // Milliseconds are cut down to whole seconds, so a date 500 ms after the epoch gives 0
            // and is replaced by the current time. The upper limit keeps the seconds within a
            // signed 32-bit number.
            const long long seconds = date.IsValid() ? date.GetValue().GetValue() / 1000 : 0;
            if (!date.IsValid() || seconds < 1 || seconds > 2147483646)
                record->SetDate(wxDateTime(wxDateTime::GetTimeNow()));
        }
        if (Stream::IOutput* stream = step.GetStream())
            stream->Close();
    }
    wxString resultText = text;
    wxString detail;
    if (result == eResultSuccess && step.GetType() == kType_UploadTempFile && step.GetMeta())
    {
        CFile const& record = *step.GetMeta();
        // An empty file name leaves just a dot and the extension, which wxFileName takes for a
        // name without an extension. The test below then puts "Unnamed" in front of it.
        wxString name = FileStream::FileNameFromName(record.GetName()) + "." + SafeName(GetCreateFileExtension(partition, record));
        if (wxFileName(name).GetExt().empty())
            name = "Unnamed" + name;
        const wxString temp = static_cast<CUploadTempFile&>(step).GetTempFile()->GetFullPath();
        wxString final = Util::JoinPath(wxFileName(temp).GetPath(), name);
        // Without an image only the paths written by this batch are protected. Where names are
        // unique, an existing file from before the batch does not lead to a changed name.
        CPartition const* image = GetPartitionConst(partition);
        // A file this batch wrote is never replaced by another of the batch.
        if (FileSystem::Fix_DoesFileExist(final) &&
            ((image && !image->IsNamesUnique()) || m_uploadedPaths.count(final) != 0))
            final = Util::FileNameAddUniqueness(final);
        if (FileSystem::Fix_RenameFile(temp, final))
        {
            // The path is remembered and offered to the cache only after the rename, when the file
            // exists under its final name.
            m_uploadedPaths.insert(final);
            CacheAdd(partition, final);
        }
        else
        {
            // The transfer itself succeeded, but without the final file the upload is reported as
            // failed.
            result = eResultError;
            resultText = wxS("Unable to access local file");
        }
        detail = final;
    }
    HandleOnCompleted(result, ICallback::kCommand_Upload, file, resultText, detail);
}

// --- File cache ----------------------------------------------------------------------------------

void CFileManager::GetCacheInfo(SCacheInfo& info) const
{
    info.enabled = m_useFileCache;
    // Without a cache object the folder and maximum size come from the configuration, with nothing
    // stored yet.
    if (!m_cache)
    {
        info.folder = m_config.cacheFolder;
        info.currentSize = 0;
        info.maxSize = m_config.cacheSize;
        return;
    }
    info.folder = m_cache->GetLocation().GetFullPath();
    info.currentSize = m_cache->GetCurrentSize();
    info.maxSize = m_cache->GetMaxSize();
}

bool CFileManager::SetCacheInfo(SCacheInfo const& info)
{
    // Only the switch is taken over; the folder and the sizes in info are not applied.
    m_useFileCache = info.enabled;
    return true;
}

wxString CFileManager::GetCreateFileExtension(unsigned partition, CFile const& file) const
{
    return Product::Get()->GetPartition(partition)->GetCreateFileExtension(file).GetString();
}

bool CFileManager::IsCacheable(unsigned partition) const
{
    CPartition const* image = GetPartitionConst(partition);
    // The cache finds files by name and checksum, so partitions whose names are not unique are
    // left out.
    return image && image->IsNamesUnique() && image->GetProps().IsCacheable();
}

// Tries to serve an upload from the cache. True means that a copy is running and
// CacheCopy_OnCompleted will carry on; false means that the file still has to come from the
// instrument.
bool CFileManager::CacheUpload(CUploadTempFile& step)
{
    SFileSpec const& at = step.GetLocation();
    CPartition const* image = GetPartitionConst(at.partition);
    CPartition::CFile* file = nullptr;
    // The order matters: IsCacheable fails for a missing image, so image is not used before it is
    // known to exist.
    if (!m_useFileCache || !m_cache || !IsCacheable(at.partition) || image->GetFile(at, &file) != 0 || !file)
        return false;
    CFileCache::SFileRef ref;
    // Name and extension are joined in the same way as for the final file in OnUploadCompleted.
    ref.name = FileStream::FileNameFromName(file->GetName()) + "." + SafeName(GetCreateFileExtension(at.partition, *file));
    ref.crc = file->GetCRC();
    bool found = false;
    if (m_cache->DoesExist(ref, &found) != CFileCache::kResult_Ok || !found)
        return false;

    m_notifier->NotifyStarted(at.partition, ICallback::kCommand_UploadCached, "Found " + file->GetName() + " in cache...");
    OnUploadProgress(0, CProgress::kUnknown);
    // The image may change while the copy runs: the record is kept as it is now.
    m_cacheRecord = std::make_unique<CFile>(*file);
    m_cacheDestination = step.GetTempFile()->GetFullPath();
    m_cacheLocation = at;
    // The step, the new number and the state are all set before CopyAsync, since
    // IsCacheCopyCurrent checks them when the copy reports back.
    m_cacheStep = &step;
    ++m_cacheSeq;
    m_state = kEngine_UploadCached;
    if (m_cache->CopyAsync(ref, CLocalFile::S_GetPtr(m_cacheDestination), this) == CFileCache::kResult_Ok)
        return true;
    // The copy did not start, so the state returns to a plain upload and no step is left waiting
    // for the cache.
    m_state = kEngine_Upload;
    m_cacheStep = nullptr;
    return false;
}

bool CFileManager::IsCacheCopyCurrent(unsigned seq) const
{
    // A continuation may arrive after its upload was ended or replaced. The number tells one copy
    // from the next, and the state and step show that the queue still waits for it.
    return seq == m_cacheSeq && IsEngine(kEngine_UploadCached) && m_current && m_current.get() == m_cacheStep;
}

void CFileManager::CacheCopy_Discard()
{
    // The file of an outdated copy is removed, unless the current step writes to the same
    // temporary path; deleting it then would destroy the new upload.
    const bool stillUsed = m_current && m_current->GetType() == kType_UploadTempFile &&
                           static_cast<CUploadTempFile&>(*m_current).GetTempFile()->GetFullPath() == m_cacheDestination;
    if (!m_cacheDestination.empty() && !stillUsed && FileSystem::Fix_DoesFileExist(m_cacheDestination))
        FileSystem::Fix_RemoveFile(m_cacheDestination);
    m_cacheDestination.clear();
}

// The remaining steps run from the event loop, one at a time, so that the
// listener's reports reach the window between them.
void CFileManager::CacheCopy_OnCompleted(bool ok)
{
    // The number is the latest one by definition here, so the state and the step decide. It is
    // captured for the later steps, where a newer copy may have begun.
    const unsigned seq = m_cacheSeq;
    if (!IsCacheCopyCurrent(seq))
        return CacheCopy_Discard();
    if (OnUploadProgress(50, CProgress::kUnknown) == 1)
        return OnUploadCompleted(eResultCancelled, m_cacheLocation, CProgress::kUnknown, wxS("File cache copy cancelled!"));
    // By the time this runs the upload may have been ended, so CacheCopy_Finish checks the number
    // again.
    CallAfter([this, seq, ok] { CacheCopy_Finish(seq, ok); });
}

void CFileManager::CacheCopy_Finish(unsigned seq, bool ok)
{
    if (!IsCacheCopyCurrent(seq))
        return;
    const SFileSpec at = m_cacheLocation;
    if (!ok)
        return OnUploadCompleted(eResultError, at, CProgress::kUnknown, wxS("File cache copy error!"));
    // The cache found the file by name and checksum before the copy, but the
    // file in the cache folder may have changed since (another program
    // sharing the folder, a file half written): only a copy whose payload has
    // the instrument's checksum stands for the instrument's file.
    uint32_t crc = 0;
    // The checksum is tested before the header is rewritten. A copy that can't be read or doesn't
    // match is not reported as an error but fetched from the instrument instead.
    if (CFileCache::S_GetFileCRC(CLocalFile::S_GetPtr(m_cacheDestination), &crc) != CFileCache::kResult_Ok ||
        crc != m_cacheRecord->GetCRC())
        return CacheCopy_FallBack();
    // The cache's copy carries what an earlier upload recorded: the header and
    // the date become those of the instrument's file now.
    FileStream::CMetaData record = *m_cacheRecord;
    // Bank and entry come from the place being uploaded, not from what the record holds.
    record.SetBank(at.bank);
    record.SetEntry(at.location);
    if (Util::S_UpdateMetaData(m_cacheDestination, record, FileStream::kVerify_Check) != FileStream::kResult_Success)
        return OnUploadCompleted(eResultError, at, CProgress::kUnknown, wxS("File cache meta data update error!"));
    if (OnUploadProgress(100, CProgress::kUnknown) == 1)
        return OnUploadCompleted(eResultCancelled, at, CProgress::kUnknown, wxS("File cache copy cancelled!"));
    // The last part is queued as well, and the cancel check above comes before it.
    CallAfter([this, seq] { CacheCopy_Complete(seq); });
}

void CFileManager::CacheCopy_FallBack()
{
    // The reference is taken before m_cacheStep is cleared. Clearing it makes any late
    // continuation of this copy fail IsCacheCopyCurrent.
    auto& step = *m_cacheStep;
    m_cacheStep = nullptr;
    // The rejected copy lies at the step's own temporary path, so it is removed before the
    // instrument's data is requested.
    if (FileSystem::Fix_DoesFileExist(m_cacheDestination))
        FileSystem::Fix_RemoveFile(m_cacheDestination);
    m_cacheDestination.clear();
    // What the cache remembers of its file is stale: the next look reads it again.
    m_cache->ResetFilePtr();
    wxString detail;
    // An empty text means that the upload was started. Otherwise it is the error message, which
    // also serves as the detail when none was given.
    const wxString text = UploadFromInstrument(step, detail);
    if (!text.empty())
        HandleError(text, detail.empty() ? text : detail, true);
}

void CFileManager::CacheCopy_Complete(unsigned seq)
{
    if (!IsCacheCopyCurrent(seq))
        return;
    // The step must have its record before the call below, because OnUploadCompleted renames the
    // temporary file only when one is set. It gets its own copy, since m_cacheRecord stays with
    // the manager.
    m_cacheStep->SetMeta(new CFile(*m_cacheRecord));
    OnUploadCompleted(eResultSuccess, m_cacheLocation, CProgress::kUnknown, wxS("File found in cache!"));
}
}  // namespace Brusk::FileManager
