/*
 * Brings missing sounds back to the instrument. RestoreFiles resolves names to library urls and,
 * where a partition lacks room, fills m_suggested with files to delete, which two boxes put to the
 * user. RequestRepair then takes each sound: a cached one goes straight to
 * RequestTransferOrTranscode, another becomes a pending job whose finished download is posted as
 * an event and picked up by OnDownloadFinished. A sound that needs conversion comes back through
 * TranscodeHelper_OnDone, which caches and sends it. Until Hack_ConnectCommandEx sets m_command,
 * the size methods answer -1 and RestoreFiles fails.
 */
#include "External/Brusk/FileManager/Repair/Restore.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Room.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Repair/AutoDelete.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <map>

namespace Brusk::FileManager::Util
{
// Carries a finished download over to the GUI thread, where OnDownloadFinished handles it.
wxDEFINE_EVENT(EVT_RESTORE_DL_FINISHED, wxCommandEvent);

// clang-format off
wxBEGIN_EVENT_TABLE(CRestore, wxPanel)
    EVT_COMMAND(wxID_ANY, EVT_RESTORE_DL_FINISHED, CRestore::OnDownloadFinished)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
Feature::ISoundLibraryQuery& Library()
{
    return Feature::GetSoundLibraryQuery();
}

const Product::SPartition* Description(unsigned partition)
{
    return Product::Get()->GetPartition(partition);
}
}  // namespace

CRestore::CRestore(IRestore* owner)
    : m_owner(owner), m_transcode(std::make_unique<CTranscodeHelper>(*this)),
      m_transfer(std::make_unique<CTransferHelper>(this))
{
}

CRestore::~CRestore()
{
    // Waits for a download result that is being reported, and stops later ones. The repairs
    // that still wait for their files are not carried out, and the user is told so.
    for (const CTransferHelper::PendingTransferJob& job : m_transfer->Detach())
        Library().DropChosenWork(wxS("Repair"), job.url);
    // Destroyed by hand before the other members and the panel base go, since
    // TransferHelper_OnDownloadResult posts its event through that base.
    m_transfer.reset();
}

int CRestore::ShowMessage(const wxString& text, const wxString& caption, long style)
{
    wxMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, caption, style);
    return box.ShowModal();
}

// Deleted blocks count as room too: 10 free and 5 deleted blocks of 4096 bytes give 61440. The
// cast comes first, so the sum and the product are worked out in 64 bits.
int64_t CRestore::GetAvailableSize(unsigned partition)
{
    const CPartition* image = m_command ? m_command->GetPartitionConst(partition) : nullptr;
    if (!image)
        return -1;
    const auto& info = image->GetInfo();
    return (int64_t(info.m_freeBlocks) + info.m_deletedBlocks) * info.m_props.m_blockSize;
}

int64_t CRestore::GetUsedSize(unsigned partition)
{
    const CPartition* image = m_command ? m_command->GetPartitionConst(partition) : nullptr;
    if (!image)
        return -1;
    return int64_t(image->GetInfo().m_usedBlocks) * image->GetInfo().m_props.m_blockSize;
}

int64_t CRestore::GetFileSizeOnProduct(unsigned partition, uint64_t size)
{
    const CPartition* image = m_command ? m_command->GetPartitionConst(partition) : nullptr;
    if (!image)
        return -1;
    return int64_t(Feature::GetRoom(size, image->GetProps()));
}

// Follows the way the file would go: its bytes on disk, the estimate after conversion if its kind
// needs one, then the room in the partition its name belongs to. A step without an answer gives
// -1, so callers have to test for a negative value before they add or compare.
int64_t CRestore::GetRequiredSizeFromLocalFile(const wxString& path)
{
    if (!m_command)
        return -1;
    const wxString url = wxFileName::FileNameToURL(wxFileName(path));
    if (url.empty())
        return -1;
    const wxULongLong bytes = FileSystem::CFile(path).GetSizeBytes();
    if (bytes == wxInvalidSize)
        return -1;
    int64_t size = int64_t(bytes.GetValue());
    if (NeedsTranscodeByURL(url))
        size = ApproximateTranscodedSize(url, size);
    const int partition = Library().PartitionOfFileName(m_command, path);
    if (partition < 0)
        return -1;
    return GetFileSizeOnProduct(unsigned(partition), uint64_t(size));
}

// A negative size from the catalogue counts as 0, because the cast to unsigned would turn -1 into
// an enormous number. An unknown name, a missing connection or a missing partition image gives -1
// instead.
int64_t CRestore::GetRequiredSizeFromLibrary(const wxString& name, unsigned partition)
{
    const wxString url = Library().GetFileUrlFromName(name);
    if (url.empty() || !m_command)
        return -1;
    int64_t size = Library().GetFileSizeFromLibrary(url);
    if (NeedsTranscodeByURL(url))
        size = ApproximateTranscodedSize(url, size);
    return GetFileSizeOnProduct(partition, uint64_t(std::max<int64_t>(size, 0)));
}

int64_t CRestore::GetRequiredSizeFromLibrary(const wxString& name)
{
    const int partition = m_command ? Library().PartitionOfFileName(m_command, name) : -1;
    return partition < 0 ? -1 : GetRequiredSizeFromLibrary(name, unsigned(partition));
}

// All or nothing: sounds of 4096 and 8192 bytes give 12288, but one unknown size among them makes
// the whole answer -1 instead of a sum that is too small. An empty set gives 0.
int64_t CRestore::GetRequiredSizeFromLibrary(const std::set<wxString>& names, unsigned partition)
{
    if (!m_command)
        return -1;
    int64_t sum = 0;
    for (const wxString& name : names)
    {
        const int64_t size = GetRequiredSizeFromLibrary(name, partition);
        if (size < 0)
            return -1;
        sum += size;
    }
    return sum;
}

void CRestore::BuildSuggestedDeleteList(const CPartition& partition, const std::set<wxString>& keep)
{
    m_suggested.BuildDeletableFiles(m_command, partition, keep);
}

bool CRestore::PopulateSuggestedDeleteList(const CPartition& partition, int64_t bytes)
{
    return m_suggested.Populate(partition, {}, bytes);
}

bool CRestore::PopulateSuggestedDeleteList(const CPartition& partition,
                                           const std::set<const Protocol::FileTransfer::CFile*>& files, int64_t bytes)
{
    return m_suggested.Populate(partition, files, bytes);
}

// Gathers in keep the sounds that the given programs reach in this partition, then has the list
// built without them. A program that cannot be found is passed over. The 0 tells only that the
// list was made; whether the picked files free the wanted bytes is not passed on.
int CRestore::CollectAutoDeleteFiles(const std::set<SFileSpec>& programs, const CPartition& partition, int64_t bytes)
{
    if (!m_command)
        return 2;
    std::set<wxString> keep;
    const CDepWalker walker(*m_command);
    for (const SFileSpec& address : programs)
    {
        const CPartition* image = m_command->GetPartitionConst(address.partition);
        Protocol::FileTransfer::CFile* program = nullptr;
        if (!image || image->GetFile(address, &program) != 0 || !program)
            continue;
        std::vector<SDepSpec> present, missing;
        if (walker.DoesDepsExist(*program, present, missing) != 0)
            continue;
        for (const SDepSpec& dep : present)
        {
            // The sound the link reaches, by place or by name; the name a link
            // by place stores may be empty or out of date.
            Protocol::FileTransfer::CFile* sound = nullptr;
            if (m_command->GetPartitionConst(dep.partition) == &partition &&
                Util::CDepSpec(*m_command, dep, partition.GetName(), wxString()).DoesExist(&sound) && sound)
                keep.insert(sound->GetName());
        }
    }
    BuildSuggestedDeleteList(partition, keep);
    PopulateSuggestedDeleteList(partition, bytes);
    return 0;
}

// Turns the list round, from files with their users to users with their files. If Kick is used by
// A and B, and Snare by A, the result is A with Kick and Snare, then B with Kick. Two users are
// the same only when name and spec both match. The file pointers are borrowed from the entries,
// not owned.
std::vector<SReverseReference> CRestore::GetAffectedReferences() const
{
    std::vector<SReverseReference> out;
    for (const SDependency& entry : m_suggested)
        for (const SReference& ref : entry.references)
        {
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const SReverseReference& r) { return r.name == ref.name && r.spec == ref.spec; });
            if (it != out.end())
                it->files.push_back(entry.file);
            else
                out.push_back(SReverseReference{ref.name, ref.spec, {entry.file}});
        }
    return out;
}

bool CRestore::StillConnected() const
{
    // The instrument may have gone while a box was shown; nothing more is asked of it then.
    return m_command && m_command->IsConnected();
}

bool CRestore::RevalidateSuggestedDeleteList()
{
    if (!m_command)
        return false;
    const std::vector<SDependency> dropped = m_suggested.Revalidate(*m_command);
    if (dropped.empty())
        return true;
    wxString names;
    for (const SDependency& entry : dropped)
        names += (names.empty() ? wxString() : wxString(wxS(", "))) + entry.name;
    m_owner->Restore_OnText(wxS("Changed on the instrument meanwhile, not deleted: ") + names);
    return false;
}

// A result of 0 means that the deletion was accepted, not that it has finished. When revalidation
// leaves nothing to delete, 2 is returned and DeleteAsync is not called.
int CRestore::RequestDelete()
{
    // The caller asked the user first, in a loop that may have seen the images read again.
    RevalidateSuggestedDeleteList();
    SFileSpecList files;
    for (const SDependency& entry : m_suggested)
        files.push_back(entry.spec);
    if (files.empty())
        return 2;
    const ICommand::EResult result = m_command ? m_command->DeleteAsync(files) : ICommand::kResult_GenericError;
    Widget::CModalDepth::Entering("CRestore::RequestDelete");
    Widget::CModalDepth::Yield(false);
    return result == ICommand::kResult_Success ? 0 : 2;
}

unsigned CRestore::RestoreFiles(const std::set<SRepairFile>& files, const std::set<SFileSpec>& programs,
                                unsigned programPartition)
{
    if (!m_command)
        return kResult_Failed;

    struct SFile
    {
        wxString name;
        wxString url;
        bool operator<(const SFile& other) const { return name < other.name; }
    };
    // Grouped by partition because room is reckoned for all its sounds together: two may fit
    // singly but not both.
    std::map<unsigned, std::set<SFile>> work;
    std::set<wxString> unknown;
    for (const SRepairFile& file : files)
    {
        const wxString url = Library().GetFileUrlFromName(file.name);
        // An unknown name does not stop the repair: it is listed to the user below, and the sounds
        // that were found go on.
        if (url.empty())
            unknown.insert(file.name);
        else
            work[file.partition].insert(SFile{file.name, url});
    }

    ClearSuggestedDeleteList();
    for (const auto& [partition, sounds] : work)
    {
        std::set<wxString> names;
        for (const SFile& sound : sounds)
            names.insert(sound.name);
        const int64_t required = GetRequiredSizeFromLibrary(names, partition);
        const CPartition* image = m_command->GetPartitionConst(partition);
        // A required size of -1 is below any room there may be, so a partition with an unknown
        // size adds no suggestions. With 61440 bytes available, 61440 still fits and 65536 starts
        // the search.
        if (image && required > GetAvailableSize(partition))
            CollectAutoDeleteFiles(programs, *image, required);
    }

    if (!unknown.empty())
    {
        wxString list;
        for (const wxString& name : unknown)
            list += name + wxS("\n");
        ShowMessage(wxString::Format(wxS("The following missing dependencies could not be found in the Sound Library \n\n%s"), list),
                    wxString(), wxOK | wxICON_INFORMATION);
    }

    if (m_suggested.size() != 0)
    {
        const Product::SPartition* programs_ = Description(programPartition);
        const wxString entity = programs_ ? programs_->GetEntityName() : wxString();
        const wxString dependency = programs_ ? programs_->GetEntityName_Dependency_Plural() : wxString();
        CAutoDeleteDialog dialog(this, m_suggested, entity, dependency);
        if (dialog.ShowModal() != wxID_OK || !StillConnected())
            return kResult_Failed;
        // Both boxes run loops of their own, in which the instrument may report a change and the
        // images be read again: what is asked about and deleted is what still stands where it stood.
        if (!RevalidateSuggestedDeleteList() && m_suggested.size() == 0)
            return kResult_Failed;

        // A single file is called by its name. Three files from partitions whose entities are
        // called Piano and Sample give "these 3 Pianos/Samples?".
        wxString question = wxS("Are you sure you want to delete ");
        if (m_suggested.size() == 1)
            question += m_suggested.front().name;
        else
        {
            question += wxString::Format(wxS("these %zu "), m_suggested.size());
            wxString words;
            for (unsigned partition : m_suggested.GetPartitions())
            {
                const Product::SPartition* description = Description(partition);
                words += (words.empty() ? wxString() : wxString(wxS("/"))) +
                         (description ? description->GetEntityName() : wxString()) + wxS("s");
            }
            question += words;
        }
        question += wxS("?");
        // No is the default button, and closing the box without Yes counts as a refusal too.
        // Nothing has been deleted or requested up to here.
        if (ShowMessage(question, wxS("Delete"), wxYES_NO | wxNO_DEFAULT) != wxID_YES)
        {
            m_owner->Restore_OnText(wxS("Delete cancelled"));
            return kResult_DeleteDeclined;
        }
        if (!StillConnected())
            return kResult_Failed;
        RequestDelete();
    }

    // Comes after the deletions were handed over, as the sounds need the room. The first sound
    // refused ends the loop with kResult_Failed, while those requested before it stay requested.
    for (const auto& [partition, sounds] : work)
    {
        const Product::SPartition* description = Description(partition);
        const wxString partitionName = description ? description->GetName() : wxString();
        for (const SFile& sound : sounds)
            if (!RequestRepair(sound.url, partitionName))
                return kResult_Failed;
    }
    return kResult_Requested;
}

// True means under way or already on the instrument, not that the sound has just arrived. The job
// is recorded before the download is requested, so that OnDownloadFinished has something to find,
// and it notes the target chosen now, against which IsStillChosen compares later.
bool CRestore::RequestRepair(const wxString& url, const wxString& partitionName)
{
    if (Library().FileExistsInCache(url))
        return RequestTransferOrTranscode(url, SFileSpec());
    m_transfer->AddPendingTransferJob(CTransferHelper::PendingTransferJob{url, false, SFileSpec(), partitionName,
                                                                          Library().GetFileSizeFromLibrary(url),
                                                                          Library().ChooseTarget(SFileSpec())});
    m_transfer->RequestDownload(url, SoundLibrary::kTransferAfterDownload);
    return true;
}

// Expects the file in the cache. A sound that is on the instrument already counts as success, and
// nothing is sent.
bool CRestore::RequestTransferOrTranscode(const wxString& url, SFileSpec target)
{
    if (Library().FileExistsOnKeyboard(url))
        return true;
    const wxString name = SoundLibrary::fileNameFromUrl(url);
    // The name comes from the catalogue: it must stay a file inside the cache folder.
    if (name.empty() || name == wxS(".") || name == wxS(".."))
        return false;
    const wxString path = Library().GetCacheDir() + name;
    CLocalFileCollection files;
    files.Add(path);
    // kMode_NoAsk skips the question box, so kDrop_Declined cannot come back here; the default
    // branch takes a conversion that failed to start.
    switch (m_transcode->OnFilesDropped(files, CTranscodeHelper::kMode_NoAsk))
    {
    case CTranscodeHelper::kDrop_NothingToConvert:
        if (!Library().FileExistsInCache(url))
            return false;
        if (Library().RequestTransferToKeyboard(url, target))
            return true;
        ShowMessage(Library().WithTransferRefusal(wxString::Format(wxS("Unable to restore %s"), path)),
                    wxS("Restore error"), wxOK | wxICON_ERROR);
        return false;
    case CTranscodeHelper::kDrop_Started:
        // The converted files go to the instrument connected now, once they are ready.
        m_transcodeFor = Library().ChooseTarget(SFileSpec());
        // True although nothing is sent yet: TranscodeHelper_OnDone does that when the run has
        // finished.
        return true;
    default:
        return false;
    }
}

void CRestore::TranscodeHelper_OnDone(ITranscodeHelper::EResult result, const CLocalFileCollection& converted)
{
    if (result != ITranscodeHelper::kTranscode_Success)
    {
        m_owner->Restore_OnText(wxS("Transcode failed"));
        return;
    }
    for (auto it = converted.Begin(); it != converted.End(); ++it)
    {
        const CLocalFilePtr& file = *it;
        const wxString key = wxS("file://") + file->GetFullName();
        if (!Library().FileExistsInCache(key))
            Library().AddFileToFileCache(file->GetFullPath());
        if (!Library().IsStillChosen(wxS("Repair"), key, SFileSpec(), m_transcodeFor))
            continue;
        if (!Library().FileExistsOnKeyboard(key) && !Library().RequestTransferToKeyboard(key, SFileSpec()))
            ShowMessage(Library().WithTransferRefusal(wxString::Format(wxS("Unable to repair %s"), file->GetName())),
                        wxS("Repair error"), wxOK | wxICON_ERROR);
    }
}

void CRestore::TranscodeHelper_OnText(const wxString& text)
{
    m_owner->Restore_OnText(text);
}

void CRestore::TranscodeHelper_OnProgress(unsigned int value)
{
    // While downloads are pending their own progress is shown.
    if (m_transfer->GetDownloadPendingCount() == 0)
        m_owner->Restore_OnProgress(value);
}

// May be called outside the GUI thread, so it only queues an event and leaves the work to
// OnDownloadFinished. QueueEvent takes ownership, which is why the event is made with new and not
// deleted here.
void CRestore::TransferHelper_OnDownloadResult(const wxString&, SoundLibrary::ISoundLibraryListener::DownloadResult result)
{
    if (result != SoundLibrary::ISoundLibraryListener::kFetched)
        return;
    auto* event = new wxCommandEvent(EVT_RESTORE_DL_FINISHED, GetId());
    event->SetEventObject(this);
    GetEventHandler()->QueueEvent(event);
}

// The event names no sound; the finished jobs say what is due. A job goes on only if its file is
// still cached and the target noted at the request is still the chosen one, since either may
// change while the download runs.
void CRestore::OnDownloadFinished(wxCommandEvent&)
{
    for (const CTransferHelper::PendingTransferJob& job : m_transfer->GetFinishedTransfers())
        if (Library().IsStillCached(wxS("Repair"), job.url) &&
            Library().IsStillChosen(wxS("Repair"), job.url, job.fileSpec, job.chosen))
            RequestTransferOrTranscode(job.url, job.fileSpec);
}
}  // namespace Brusk::FileManager::Util
