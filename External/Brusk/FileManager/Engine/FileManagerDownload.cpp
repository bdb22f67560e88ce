// Downloads to the instrument: the checks before them, their planning into
// deletes, an erase and download steps, the reports of running downloads and
// erases, and the file cache fed by finished downloads.

#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/Engine/ReplacementRoom.h"
#include "External/Brusk/FileManager/FileUtil/FileNames.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Progress.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileManager/Rules/Rules.h"
#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>

namespace Brusk::FileManager
{
using namespace Queue;
using namespace EngineDetail;
using Protocol::FileTransfer::eResultSuccess;

namespace
{
constexpr uint64_t kMaxCount = 0xFFFFFFFF;
constexpr double kMiB = 1048576.0;

unsigned Saturate(uint64_t value)
{
    return unsigned(std::min(value, kMaxCount));
}

// The file's header, or null with the local-file result and text.
FileStream::CMetaData const* ReadHeader(CLocalFilePtr& file, ICommand::EResult* result, wxString* error)
{
    FileStream::EResult read = FileStream::kResult_Error;
    FileStream::CMetaData const* meta = file->GetMetaData(&read);
    if (read == FileStream::kResult_Success)
        return meta;
    *result = LocalFileResult(read);
    if (error)
        *error = file->GetErrorString();
    return nullptr;
}

wxString EntityName(unsigned partition)
{
    return Product::Get()->GetPartition(partition)->GetEntityName();
}

// The display name of a bank, or its number from 1 where the image has no such bank.
wxString BankName(CPartition const& image, unsigned bank)
{
    if (bank >= std::min(image.GetProps().m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks))
        return wxString::Format(wxS("%u"), bank + 1);
    return image.GetProps().m_banks[bank].GetBankName_UI();
}

// One clock for the file states of every download of the process.
struct SFileStateClock
{
    int64_t (*now)() = nullptr;
    bool started = false;
    int64_t origin = 0;
    int64_t last = 0;

    int64_t Millis()
    {
        const int64_t t = now ? now()
                              : std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
        if (!started)
        {
            started = true;
            origin = t;
        }
        return t - origin;
    }
};

SFileStateClock s_fileStateClock;
}  // namespace

// --- Checks --------------------------------------------------------------------------

CRules const& CFileManager::GetRules() const
{
    if (!m_rules)
        m_rules = std::make_shared<CRules>(*this);
    return *m_rules;
}

bool CFileManager::PreDownload_IsExtsOk(unsigned partition, CLocalFileCollection const& files, wxString& error) const
{
    return GetRules().IsExtsOk(partition, files, error);
}

bool CFileManager::PreDownload_IsExtsConvetable(unsigned, CLocalFileCollection const&, wxString&) const
{
    return true;
}

SFileSpec CFileManager::PreDownload_GetSpec(SDownloadSpec const& spec) const
{
    return GetRules().PreDownload_GetSpec(spec);
}

ICommand::EResult CFileManager::PreDownload_IsOk(CLocalFileCollection const& files, SFileSpec const& target,
                                                 wxString* error) const
{
    wxString ignored;
    wxString& text = error ? *error : ignored;
    if (!PreDownload_IsExtsOk(target.partition, files, text))
        return kResult_WrongFileType;
    if (const EResult result = GetRules().IsDownloadOk(target, files, text); result != kResult_Success)
        return result;
    if (!Product::Get()->GetPartition(target.partition)->m_mixedFileTypes && !Util::IsFileTypesSame(files))
    {
        text = "The files you are trying to download are of different file types:\n " + Util::GetFileTypeDesc(files) +
               ".\n\nPlease make sure you download one file type at a time, and try again.";
        return kResult_NotAllowed;
    }
    if (!Util::IsFileNamesOk(files))
    {
        text = wxS("Download was cancelled.");
        return kResult_Cancelled;
    }
    CPartition const* image = GetPartitionConst(target.partition);
    if (image && !image->IsNamesUnique())
        return kResult_Success;
    CLocalFileCollection sorted(files);
    sorted.Sort(CLocalFileCollection::kSort_Name);
    for (unsigned i = 1; i < sorted.GetCnt(); ++i)
        if (sorted.Get(i)->GetName() == sorted.Get(i - 1)->GetName())
        {
            text = "The files your are trying to download contains a duplicate name: \"" + sorted.Get(i)->GetName() + "\"";
            return kResult_InputArgument;
        }
    return kResult_Success;
}

ICommand::EResult CFileManager::DoesFileFit(CLocalFilePtr file, SFileSpec const& target, EReplace replace,
                                            SFileFitDeficit& deficit) const
{
    deficit = SFileFitDeficit();
    EResult result = kResult_Success;
    FileStream::CMetaData const* header = ReadHeader(file, &result, nullptr);
    if (!header)
        return result;
    CPartition const* image = GetPartitionConst(target.partition);
    if (!image)
        return kResult_InputArgument;
    auto const& props = image->GetProps();
    // A partition without a block size holds nothing.
    if (props.m_blockSize == 0)
        return kResult_FileSystemTooSmall;
    const unsigned need = BlockCnt(props, header->GetSize());
    uint64_t available = uint64_t(image->GetState().m_freeBlocks) + image->GetState().m_deletedBlocks;
    uint64_t locations = 0;
    for (unsigned k = 0; k < std::min(props.m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks); ++k)
        locations += props.m_banks[k].GetEntryCnt();
    locations -= std::min<uint64_t>(locations, image->GetFileCnt());
    // A replacement is written beside the old file only where there is room
    // for both; otherwise the old file makes way for it.
    CFile* existing = nullptr;
    if (image->IsNamesUnique() && image->GetFile(file->GetName(), &existing, CPartition::kCase_Sensitive) == 0 &&
        existing)
    {
        if (replace == kReplaceNever)
            return kResult_FileExists;
        available += GetFileBlockCnt(target.partition, *existing);
        ++locations;
    }
    if (available < need)
    {
        deficit.blocksMissing = Saturate(need - available);
        deficit.bytesMissing =
            Saturate(uint64_t(deficit.blocksMissing - 1) * props.m_blockSize + props.GetDeficitByteCnt());
    }
    if (locations == 0)
        deficit.noFreeLocation = 1;
    return locations > 0 && available >= need ? kResult_Success : kResult_FileSystemFull;
}

// --- Planning ---------------------------------------------------------------------------

ICommand::EResult CFileManager::DownloadAsyncEx(SDownloadSpec const&, CLocalFileCollection const&, EReplace)
{
    return EResult(20);
}

ICommand::EResult CFileManager::DownloadAsyncStrict(SDownloadSpec const& spec, CLocalFileCollection const& files,
                                                    EReplace replace)
{
    m_detailedError = kNoErrorInfo;
    EQueueMode mode = kQueueMode_New;
    if (!IsReady())
    {
        if (!m_queue)
        {
            m_detailedError = kErrorBusy;
            return kResult_NotReady;
        }
        mode = kQueueMode_Append;
    }
    else if (m_locked && m_queue)
        mode = kQueueMode_Append;
    if (files.GetCnt() == 0)
    {
        m_detailedError = wxS("Internal Error: No files to download");
        return kResult_InputArgument;
    }
    CPartition const* image = GetPartitionConst(spec.partition);
    if (!image || spec.bank == 0xFFFFFFFE)
    {
        m_detailedError = wxS("Internal Error: Destination undefined");
        return kResult_InputArgument;
    }
    if (RefuseUnlisted(spec.partition))
        return kResult_NotReady;
    // The files replaced are found by name where names are unique, and at
    // the target or in a partition written whole by name everywhere.
    if ((image->IsNamesUnique() || replace == kReplaceAtTarget || replace == kReplaceWhole) &&
        RefuseUnreadName(spec.partition))
        return kResult_NotReady;
    uint64_t locations = 0;
    for (unsigned k = 0; k < std::min(image->GetProps().m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks); ++k)
        locations += image->GetProps().m_banks[k].GetEntryCnt();
    if (files.GetCnt() > locations)
    {
        m_detailedError = wxString::Format(wxS("You tried to download %d files, but the %s partition can only contain "
                                               "a maximum of %d files.\n\nPlease try again with fewer files."),
                                           int(files.GetCnt()), image->GetName(), int(Saturate(locations)));
        return kResult_FileSystemTooSmall;
    }
    RebuildClavinetDummyLocationVector();
    CQueue steps;
    steps.SetDownloading(true);
    const EResult result = Queue_SetupDownload(spec, files, replace, steps);
    if (result == kResult_Success)
    {
        PartitionCache_Update_PreExec(steps);
        Queue_Start(steps, mode);
    }
    return result;
}

ICommand::EResult CFileManager::Queue_SetupDownload(SDownloadSpec const& spec, CLocalFileCollection const& files,
                                                    EReplace replace, CQueue& out)
{
    CPlanning planning(*this);
    CPartition const* image = GetPartitionConst(spec.partition);
    if (!image)
    {
        m_detailedError = wxS("Internal Error: Destination undefined");
        return kResult_InputArgument;
    }
    unsigned erase = 0;
    if (image->GetProps().m_blockSize == 0)
        return CheckDownloadFit_GetRequiredEraseBlockCnt(spec.partition, 0, 0, &erase, m_detailedError);
    CLocalFileCollection sorted;
    if (const EResult result = SortFileNamesUndefinedPreferredLocationsLast(files, sorted, m_detailedError);
        result != kResult_Success)
        return result;

    // The file each download replaces, or null; a file is replaced once.
    // Several files dropped on one row of repeatable names go to the free
    // places after it once the first has taken it; two of one unique name
    // would both replace the same file.
    std::vector<CFile*> existing(sorted.GetCnt(), nullptr);
    std::vector<bool> duplicate(sorted.GetCnt(), false);
    const bool atTarget = replace == kReplaceAtTarget;
    const bool whole = replace == kReplaceWhole;
    const bool replacing = replace == kReplaceAlways || atTarget || whole;
    std::set<SFileSpec> replaced;
    auto const& state = image->GetState();
    CReplacementRoom room(
        uint64_t(state.m_freeBlocks) + (image->GetProps().IsEraseSupported() ? uint64_t(state.m_deletedBlocks) : 0),
        image->GetProps().IsEraseSupported());
    // Written whole: the image's files of each name in address order, the
    // first of them not yet replaced at the front.
    std::map<wxString, std::deque<CFile*>> byName;
    if (whole)
        for (auto it = image->Begin(); it != image->End(); ++it)
            byName[it->second->GetName()].push_back(it->second);
    for (unsigned i = 0; i < sorted.GetCnt(); ++i)
    {
        CLocalFilePtr file = sorted.Get(i);
        EResult result = kResult_Success;
        FileStream::CMetaData const* header = ReadHeader(file, &result, &m_detailedError);
        if (!header)
            return result;
        CFile* found = nullptr;
        if (whole)
        {
            // Each new file replaces the first file of its name that no
            // other new file replaces, also where names repeat.
            const auto named = byName.find(FileStream::NameFromFileName(file->GetName()));
            if (named != byName.end() && !named->second.empty())
            {
                found = named->second.front();
                named->second.pop_front();
            }
        }
        else
            found = image->IsNamesUnique() || atTarget
                        ? GetFileByName(spec.partition, FileStream::NameFromFileName(file->GetName()))
                        : GetFile(SFileSpec(spec.partition, spec.bank, spec.location));
        if (found && replaced.count(found->GetSpec()))
        {
            duplicate[i] = image->IsNamesUnique() || atTarget;
            found = nullptr;
        }
        if (found && replacing)
            replaced.insert(found->GetSpec());
        room.Add(FileSize2BlockCnt(spec.partition, header->GetSize()),
                 found && replacing ? GetFileBlockCnt(spec.partition, *found) : 0);
        existing[i] = found;
    }

    // The files deleted: those deleted before the downloads, and those
    // deleted once their replacement is written beside them.
    CQueue deletes;
    // Each download; one written beside the file it replaces is followed by
    // the move that puts it in that file's place.
    CQueue downloads;
    // A partition written whole is emptied first, in address order: each
    // file a new file replaces is named should that one not be written.
    uint64_t emptied = 0;
    if (whole)
        for (auto it = image->Begin(); it != image->End(); ++it)
        {
            CFile const& gone = *it->second;
            if (replaced.count(gone.GetSpec()))
                Replacement_DeleteFirst(gone, deletes);
            else
            {
                emptied += GetFileBlockCnt(spec.partition, gone);
                deletes.Enqueue(new CDelete(gone.GetSpec(), GetFileBlockCnt(spec.partition, gone)));
            }
        }
    for (unsigned i = 0; i < sorted.GetCnt(); ++i)
    {
        CLocalFilePtr file = sorted.Get(i);
        CFile* old = existing[i];
        if (duplicate[i])
        {
            m_detailedError =
                "The files your are trying to download contains a duplicate name: \"" + file->GetName() + "\"";
            return kResult_InputArgument;
        }
        if (old && !replacing)
        {
            if (image->IsNamesUnique())
            {
                m_detailedError = "File \"" + file->GetFullName() + "\" does already exist.";
                return kResult_FileExists;
            }
            old = nullptr;
        }
        CDownload* step = nullptr;
        if (!old)
        {
            if (const EResult result = CreateDownloadEntry(spec, file, &step, false, m_detailedError, downloads, deletes);
                result != kResult_Success)
                return result;
            downloads.Enqueue(step);
            continue;
        }
        const SFileSpec at = old->GetSpec();
        // Where the partition has room for the new file beside the old one,
        // no file is deleted before the file that replaces it is written:
        // the new file goes to a free place from the old one's on, and moves
        // to the old place once the old file is deleted. The files are taken
        // in turn, each earlier one keeping its plan, and every later
        // replaced file counts as deleted first while this is decided, so
        // that a request the partition holds is never refused for it.
        if (atTarget && room.FitsBeside(i) &&
            CreateDownloadEntry(spec, file, &step, false, m_detailedError, downloads, deletes) == kResult_Success)
        {
            // Kept at the target: the old file goes once the new one is written.
            room.PlanBeside(i);
            Replacement_Enqueue(step, *old, kReplacement_Beside, deletes, downloads);
            continue;
        }
        if (!atTarget && !whole && room.FitsBeside(i))
        {
            SDownloadSpec beside = spec;
            beside.bank = at.bank;
            beside.location = at.location;
            beside.allowOtherBank = 1;
            wxString ignored;
            const size_t reserved = m_reserved.size();
            if (CreateDownloadEntry(beside, file, &step, false, ignored, downloads, deletes) == kResult_Success)
            {
                // A clavinet file had the three places behind the one it is
                // written to reserved; it ends in the old file's place, so
                // the three behind that one are kept free instead.
                if (m_reserved.size() == reserved + 3)
                {
                    for (unsigned k = 0; k < 3; ++k)
                        m_reserved[reserved + k] = SFileSpec(at.partition, at.bank, at.location + 1 + k);
                    m_places.reset();
                }
                room.PlanBeside(i);
                Replacement_Enqueue(step, *old, kReplacement_BesideThenMove, deletes, downloads);
                continue;
            }
        }
        // Otherwise the old file is deleted first and the new one written
        // into its place, or where the request puts it.
        if (!whole)
            Replacement_DeleteFirst(*old, deletes);
        SDownloadSpec into = spec;
        if (!atTarget && !whole)
        {
            into.bank = at.bank;
            into.location = at.location;
        }
        if (const EResult result =
                CreateDownloadEntry(into, file, &step, !atTarget && !whole, m_detailedError, downloads, deletes);
            result != kResult_Success)
            return result;
        Replacement_Enqueue(step, *old, kReplacement_DeleteFirst, deletes, downloads);
    }
    if (const EResult result = CheckDownloadFit_GetRequiredEraseBlockCnt(
            spec.partition, Saturate(room.Required()), Saturate(room.Freed() + emptied), &erase, m_detailedError);
        result != kResult_Success)
        return result;
    // Deletes, erase, downloads; a delete that waits for its file's
    // replacement runs right before the move into its place, or right after
    // the download where the new file keeps its own place.
    CQueue finishing;
    while (!deletes.IsEmpty())
    {
        CEntry* remove = deletes.Dequeue();
        (remove->IsFinishing() ? finishing : out).Enqueue(remove);
    }
    if (erase > 0)
        out.Enqueue(new CErase(SFileSpec(spec.partition, spec.bank, spec.location), erase));
    while (!downloads.IsEmpty())
    {
        if (downloads.Peek()->GetType() == kType_Move)
            out.Enqueue(finishing.Dequeue());
        out.Enqueue(downloads.Dequeue());
    }
    return kResult_Success;
}

void CFileManager::Replacement_DeleteFirst(CFile const& old, CQueue& deletes)
{
    const SFileSpec at = old.GetSpec();
    auto* remove = new CDelete(at, GetFileBlockCnt(at.partition, old));
    remove->SetReplacedName(old.GetName());
    deletes.Enqueue(remove);
}

void CFileManager::Replacement_Enqueue(CDownload* step, CFile const& old, EReplacementPlan plan, CQueue& deletes,
                                       CQueue& downloads)
{
    const SFileSpec at = old.GetSpec();
    const bool beside = plan != kReplacement_DeleteFirst;
    step->SetReplaced(old.GetName(), beside);
    downloads.Enqueue(step);
    if (!beside)
        return;
    auto* remove = new CDelete(at, GetFileBlockCnt(at.partition, old));
    remove->SetFinishing();
    if (plan == kReplacement_Beside)
    {
        downloads.Enqueue(remove);
        return;
    }
    // The delete runs right before the move, which the final order of the
    // request puts behind the download.
    auto* move = new CMove(step->GetLocation(), at);
    move->SetFinishing();
    deletes.Enqueue(remove);
    downloads.Enqueue(move);
}

ICommand::EResult CFileManager::SortFileNamesUndefinedPreferredLocationsLast(CLocalFileCollection const& in,
                                                                            CLocalFileCollection& out,
                                                                            wxString& error)
{
    std::vector<CLocalFilePtr> byClass[3];
    for (unsigned i = 0; i < in.GetCnt(); ++i)
    {
        CLocalFilePtr file = in.Get(i);
        EResult result = kResult_Success;
        FileStream::CMetaData const* header = ReadHeader(file, &result, &error);
        if (!header)
            return result;
        byClass[(header->GetBank() != kNone ? 1 : 0) + (header->GetEntry() != kNone ? 1 : 0)].push_back(file);
    }
    out.Clear();
    for (int c = 2; c >= 0; --c)
        for (CLocalFilePtr const& file : byClass[c])
            out.Add(file);
    return kResult_Success;
}

ICommand::EResult CFileManager::CreateDownloadEntry(SDownloadSpec const& spec, CLocalFilePtr file, CDownload** out,
                                                    bool strict, wxString& error, CQueue const& downloads,
                                                    CQueue const& deletes)
{
    EResult result = kResult_Success;
    FileStream::CMetaData const* header = ReadHeader(file, &result, &error);
    if (!header)
        return result;
    CPartition const* image = GetPartitionConst(spec.partition);
    if (!image)
    {
        error = wxS("Internal Error: Destination undefined");
        return kResult_InputArgument;
    }
    unsigned b = spec.bank;
    unsigned l = spec.location;
    if (spec.bank == kNone)
    {
        b = header->GetBank();
        l = b != kNone ? header->GetEntry() : spec.location;
    }
    else if (spec.location == kNone)
        l = header->GetEntry();

    if (!strict)
    {
        const wxString entity = EntityName(spec.partition);
        unsigned foundBank = kNone;
        unsigned foundLocation = kNone;
        bool isClavinet = false;
        if (spec.partition == m_clavinetPartition && (IsClavinetFile(file, isClavinet), isClavinet))
        {
            // The run is searched in one bank: a file that names none has nowhere to go.
            if (b == kNone)
            {
                error = wxS("Internal Error: Destination undefined");
                return kResult_InputArgument;
            }
            if (!Hack_GetFourConsecutiveLocations(spec.partition, &foundBank, &foundLocation, b, l, downloads, deletes,
                                                  kBankMode_FirstLocation))
            {
                error = "Unable to find enough free locations in partition list.\n\nPlease delete some " + entity +
                        "s, and try again.";
                return kResult_PartitionListFull;
            }
        }
        else if (!GetFirstAvailableLocation(spec.partition, &foundBank, &foundLocation, b, l, downloads, deletes,
                                            kBankMode_FirstLocation))
        {
            if (image->HasDedicatedBanks() && b == kNone)
            {
                error = "The bank is full.\n\nPlease delete some " + entity + "s, and try again.";
                return kResult_BankTooSmall;
            }
            if (image->HasDedicatedBanks())
            {
                error = wxString::Format(wxS("The bank \"%s\" is full.\n\nPlease delete some %ss, and try again."),
                                         BankName(*image, b), entity);
                return kResult_BankTooSmall;
            }
            error = wxString::Format(wxS("The %s partition is full.\n\nPlease delete some %ss, and try again."),
                                     image->GetName(), entity);
            return kResult_PartitionListFull;
        }
        if (spec.bank != kNone && spec.bank != foundBank && spec.allowOtherBank == 0)
        {
            error = "The bank \"" + BankName(*image, spec.bank) + "\" is full.\n\nPlease delete some " + entity +
                    "s, or choose another bank for download.";
            return kResult_BankTooSmall;
        }
        b = foundBank;
        l = foundLocation;
    }
    *out = new CDownload(SFileSpec(spec.partition, b, l), file, FileSize2BlockCnt(spec.partition, header->GetSize()));
    return kResult_Success;
}

ICommand::EResult CFileManager::CheckDownloadFit_GetRequiredEraseBlockCnt(unsigned partition, unsigned required,
                                                                          unsigned freed, unsigned* erase,
                                                                          wxString& error) const
{
    *erase = 0;
    CPartition const* image = GetPartitionConst(partition);
    if (!image)
        return kResult_InputArgument;
    auto const& state = image->GetState();
    const bool eraseSupported = image->GetProps().IsEraseSupported();
    const double blockMiB = image->GetProps().m_blockSize / kMiB;
    const uint64_t available =
        uint64_t(freed) + state.m_freeBlocks + (eraseSupported ? uint64_t(state.m_deletedBlocks) : 0);
    const uint64_t capacity = uint64_t(state.m_usedBlocks) + available;
    // Without a block size nothing fits, whatever the counters say.
    if (capacity < required || image->GetProps().m_blockSize == 0)
    {
        error = wxString::Format(wxS("You tried to download %.1f MB of files, but the %s partition can only contain a "
                                     "maximum of %.1f MB.\n\nPlease try again with files of smaller size."),
                                 required * blockMiB, image->GetName(), double(Saturate(capacity)) * blockMiB);
        return kResult_FileSystemTooSmall;
    }
    if (state.m_freeBlocks >= required)
        return kResult_Success;
    if (available < required)
    {
        const double requiredMiB = required * blockMiB;
        const double availableMiB = double(available) * blockMiB;
        error = wxString::Format(wxS("You tried to download %.1f MB of files, but the %s partition only has %.1f MB of "
                                     "free space.\n\nPlease delete some files (at least %.1fMB) and try again."),
                                 requiredMiB, image->GetName(), availableMiB, requiredMiB - availableMiB);
        return kResult_FileSystemFull;
    }
    if (eraseSupported)
        *erase = required - state.m_freeBlocks;
    return kResult_Success;
}

// --- Look-ups -------------------------------------------------------------------------------

CFileManager::CFile* CFileManager::GetFile(SFileSpec const& location) const
{
    CPartition const* image = GetPartitionConst(location.partition);
    if (!image || !image->IsValid())
        return nullptr;
    CFile* file = nullptr;
    return image->GetFile(location, &file) == 0 ? file : nullptr;
}

CFileManager::CFile* CFileManager::GetFileByName(unsigned partition, wxString const& name) const
{
    CPartition const* image = GetPartitionConst(partition);
    if (!image || !image->IsValid())
        return nullptr;
    CFile* file = nullptr;
    return image->GetFile(name, &file, CPartition::kCase_Sensitive) == 0 ? file : nullptr;
}

unsigned CFileManager::GetFileBlockCnt(SFileSpec const& location) const
{
    CFile const* file = GetFile(location);
    return file ? GetFileBlockCnt(location.partition, *file) : 0;
}

unsigned CFileManager::GetFileBlockCnt(unsigned partition, CFile const& file) const
{
    CPartition const* image = GetPartitionConst(partition);
    if (!image)
        return 0;
    auto const& props = image->GetProps();
    if (file.GetSize() != FileStream::CMetaData::s_kNone)
        return BlockCnt(props, file.GetSize());
    // The instrument refused the file's details, so its size is unknown: it
    // holds the used blocks that the partition's other files leave over. Where
    // another file's size is unknown too, the two cannot be told apart and
    // nothing is counted for it, so that no plan counts on room that may not
    // be there; the listing after the queue shows what it held.
    uint64_t others = 0;
    for (auto it = image->Begin(); it != image->End(); ++it)
    {
        CFile const& other = *it->second;
        if (&other == &file || (it->first.bank == file.GetBank() && it->first.location == file.GetEntry()))
            continue;
        if (other.GetSize() == FileStream::CMetaData::s_kNone)
            return 0;
        others += BlockCnt(props, other.GetSize());
    }
    const uint64_t used = image->GetInfo().m_usedBlocks;
    return used > others ? unsigned(used - others) : 0;
}

unsigned CFileManager::FileSize2BlockCnt(unsigned partition, unsigned size) const
{
    CPartition const* image = GetPartitionConst(partition);
    return image ? BlockCnt(image->GetProps(), size) : 0;
}

// --- Reports of running downloads and erases ----------------------------------------------------

void CFileManager::S_SetFileStateClockForTests(int64_t (*now)())
{
    s_fileStateClock = SFileStateClock();
    s_fileStateClock.now = now;
}

void CFileManager::OnDownloadStarted()
{
    if (!m_current || m_current->GetType() != kType_Download)
        return;
    auto& step = static_cast<CDownload&>(*m_current);
    m_notifier->NotifyStarted(CurrentPartition(), ICallback::kCommand_Download,
                              "Downloading " + step.GetLocalFile()->GetName() + "...");
    if (CFile* file = WrittenFile(step.GetLocation()))
    {
        file->SetFlag(Protocol::FileTransfer::eFlagDownloading);
        file->SetUserData(0);
        NotifyFileState(*file);
    }
}

int CFileManager::ReportStepProgress(ICallback::ECommand command, double value, double rate)
{
    if (!m_current)
        return 0;
    ICallback::SInfo info;
    m_progress->Get(*m_current, value, rate, info);
    return m_notifier->NotifyProgress(CurrentPartition(), command, info) ? 1 : 0;
}

int CFileManager::OnDownloadProgress(double value, double rate)
{
    if (!m_current)
        return 0;
    const int64_t now = s_fileStateClock.Millis();
    if (now - s_fileStateClock.last > 1000)
    {
        s_fileStateClock.last = now;
        if (CFile* file = WrittenFile(m_current->GetLocation()))
        {
            file->SetUserData(unsigned(value));
            NotifyFileState(*file);
        }
    }
    return ReportStepProgress(ICallback::kCommand_Download, value, rate);
}

void CFileManager::OnDownloadCompleted(EFtResult result, SFileSpec const& actual, double, wxString const& text)
{
    if (!IsEngine(kEngine_Download) || !m_current || m_current->GetType() != kType_Download)
        return;
    auto& step = static_cast<CDownload&>(*m_current);
    const CLocalFilePtr file = step.GetLocalFile();
    if (result == eResultSuccess)
    {
        step.SetActualLocation(actual);
        CacheAdd(step.GetLocation().partition, file);
        if (!step.IsWrittenBeside())
            Unreplaced_Forget(step.GetLocation().partition, step.GetReplacedName());
        else if (m_besideWritten)
            m_besideWritten->confirmed = true;
        m_unfinished.reset();
    }
    const SFileSpec location = step.GetLocation();
    HandleOnCompleted(result, ICallback::kCommand_Download, location, text, file->GetFullPath());
}

void CFileManager::OnEraseStarted()
{
    const unsigned partition = CurrentPartition();
    if (m_current && m_current->GetType() == kType_Format)
        m_notifier->NotifyStarted(partition, ICallback::kCommand_Format, wxS("Formatting..."));
    else
        m_notifier->NotifyStarted(partition, ICallback::kCommand_Clean, wxS("Cleaning..."));
    if (!m_queue || m_queue->IsEmpty() || m_queue->Peek()->GetType() != kType_Download)
        return;
    if (CFile* file = WrittenFile(m_queue->Peek()->GetLocation()))
    {
        file->SetFlag(Protocol::FileTransfer::eFlagCleaning);
        file->SetUserData(0);
        NotifyFileState(*file);
    }
}

int CFileManager::OnEraseProgress(double value, double rate)
{
    return ReportStepProgress(ICallback::kCommand_Clean, value, rate);
}

void CFileManager::OnEraseCompleted(EFtResult result, unsigned asked, unsigned erased, double, wxString const& text)
{
    const unsigned partition = CurrentPartition();
    if (result == eResultSuccess && erased > asked)
    {
        const unsigned rest = Queue_OnEraseCompleted(partition, erased - asked);
        if (CPartition* image = GetPartition(partition); image && rest > 0)
            image->PostExec_Erase(rest);
    }
    if (IsEngine(kEngine_Format))
        HandleOnCompleted(result, ICallback::kCommand_Format, text, kNoInfo);
    else if (IsEngine(kEngine_Erase))
        HandleOnCompleted(result, ICallback::kCommand_Clean, text, kNoInfo);
}

// --- File cache ---------------------------------------------------------------------------------

void CFileManager::CacheAdd(unsigned partition, CLocalFilePtr file)
{
    if (m_useFileCache && m_cache && IsCacheable(partition))
        m_cache->Add(file);
}

void CFileManager::CacheAdd(unsigned partition, wxString const& path)
{
    CacheAdd(partition, CLocalFile::S_GetPtr(path));
}
}  // namespace Brusk::FileManager
