// Whole banks: a bank download replaces a bank's files by a set of local
// files, a bank upload writes every file of a bank into a folder named after
// it.

#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/Engine/ReplacementRoom.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/FileStream/InstrumentName.h"

#include <wx/filefn.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace Brusk::FileManager
{
using namespace Queue;
using namespace EngineDetail;
using Protocol::FileTransfer::CBankProps;

namespace
{
constexpr unsigned kAllBanks = 0xFFFFFFFE;

wxString BankSizeText(unsigned files, CBankProps const& bank)
{
    return wxString::Format(wxS("You tried to download %d files, but bank \"%s\" can only contain a maximum of %d "
                                "files.\n\nPlease try again with fewer files."),
                            int(files), bank.GetBankName_UI(), int(bank.GetEntryCnt()));
}
}  // namespace

wxString CFileManager::GetSubFolderName(EFolderMode mode, unsigned partition, unsigned bank) const
{
    CPartition const* image = GetPartitionConst(partition);
    if (!image || bank >= image->GetProps().m_bankCnt || bank >= Pellix::Protocol::FileTransfer::kMaxBanks)
        return wxS("GetSubFolderNameError");
    CBankProps const& props = image->GetProps().m_banks[bank];
    wxString name = mode == kFolderModeBankName ? props.GetBankName_FS() : props.GetBankName_UI();
    CBankProps::S_MakeNameFS(name);
    return GetSubFolderName(partition) + wxFILE_SEP_PATH + name;
}

wxString CFileManager::GetSubFolderName(unsigned partition) const
{
    wxString name = GetPartitionName(partition);
    CBankProps::S_MakeNameFS(name);
    return name;
}

ICommand::EResult CFileManager::UploadBankAsync(unsigned partition, unsigned bank, FileSystem::CFolder const& folder,
                                                EFolderMode mode)
{
    if (!IsReady())
        return RefuseBusy();
    CPartition const* image = GetPartitionConst(partition);
    if (!image || bank == kNone || folder.GetFullPath().empty())
        return kResult_InputArgument;
    SFileSpecList files;
    for (auto it = image->Begin(); it != image->End(); ++it)
        if (bank == kAllBanks || it->first.bank == bank)
            files.push_back(SFileSpec(partition, it->first.bank, it->first.location));
    if (files.empty())
        return kResult_InputArgument;
    return UploadAsync(files, mode, folder);
}

ICommand::EResult CFileManager::BankDownloadAsync_CheckArgs(CLocalFileCollection const& files, unsigned partition,
                                                            unsigned bank)
{
    m_detailedError = kNoErrorInfo;
    if (!IsReady())
    {
        m_detailedError = kErrorBusy;
        return kResult_NotReady;
    }
    if (files.GetCnt() == 0)
    {
        m_detailedError = wxS("Internal Error: No files to download.");
        return kResult_InputArgument;
    }
    CPartition const* image = GetPartitionConst(partition);
    // A bank the partition does not report has no entry count to check against.
    if (!image || bank == kNone || (bank != kAllBanks && bank >= image->GetProps().m_bankCnt))
    {
        m_detailedError = wxS("Internal Error: Download location unspecified.");
        return kResult_InputArgument;
    }
    // A file of the set that the partition holds is found by its name.
    if (RefuseUnlisted(partition) || RefuseUnreadName(partition))
        return kResult_NotReady;
    auto const& props = image->GetProps();
    if (bank == kAllBanks)
    {
        unsigned locations = 0;
        for (unsigned b = 0; b < props.m_bankCnt; ++b)
            locations += props.m_banks[b].GetEntryCnt();
        if (files.GetCnt() > locations)
        {
            m_detailedError = wxString::Format(wxS("You tried to download %d files, but the %s partition can only "
                                                   "contain a maximum of %d files.\n\nPlease try again with fewer "
                                                   "files."),
                                               int(files.GetCnt()), image->GetName(), int(locations));
            return kResult_FileSystemTooSmall;
        }
    }
    else if (files.GetCnt() > props.m_banks[bank].GetEntryCnt())
    {
        m_detailedError = BankSizeText(files.GetCnt(), props.m_banks[bank]);
        return kResult_BankTooSmall;
    }
    return kResult_Success;
}

ICommand::EResult CFileManager::DownloadBankAsync_FilterFiles(CPartition const& image,
                                                              CLocalFileCollection const& files, unsigned bank,
                                                              CLocalFileCollection& out, SFileSpecList& deletes,
                                                              std::map<CLocalFile const*, SFileSpec>* replaced)
{
    if (bank == kAllBanks || !image.IsNamesUnique())
    {
        out = files;
        return kResult_Success;
    }
    // A partition of unique names can still hold two files of one name (a
    // rename the instrument allowed): where one of them is in the bank, a file
    // of that name is the bank's own, which the transfer empties, and no other
    // bank's file is replaced for it. The bank's names are read once, when a
    // file of the set is first found in another bank.
    std::optional<std::set<wxString>> bankNames;
    auto bankHolds = [&](wxString const& name) {
        if (!bankNames)
        {
            bankNames.emplace();
            for (auto it = image.Begin(); it != image.End(); ++it)
                if (it->first.bank == bank)
                    bankNames->insert(it->second->GetName());
        }
        return bankNames->count(name) > 0;
    };
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        CLocalFilePtr file = *it;
        Util::SCmpFileResult cmp;
        if (Util::CmpFile(image, file, &cmp) != 0)
            return kResult_LocalFileAccess;
        if (!(cmp.flags & Util::SCmpFileResult::kFlag_Match) || cmp.address.bank == bank ||
            bankHolds(FileStream::NameFromFileName(file->GetName())))
        {
            out.Add(file);
            continue;
        }
        Util::SDownloadActionResult action;
        const EResult answer =
            Util::GetDownloadAction(image, file, wxS("Bank Download"), kReplaceAsk, &action);
        // "No" (2) only leaves this file out; the others still go.
        if (answer == kResult_UpToDate)
            continue;
        if (answer != kResult_Success)
            return answer;
        if (action.action & Util::SDownloadActionResult::kAction_Download)
        {
            deletes.push_back(action.cmp.address);
            if (replaced)
                (*replaced)[file.Get()] = action.cmp.address;
            out.Add(file);
        }
    }
    return kResult_Success;
}

ICommand::EResult CFileManager::EnqueueBankDownloads(unsigned partition, unsigned bank,
                                                     CLocalFileCollection const& files, CQueue* queue, wxString& error)
{
    CPartition const& image = *m_images[partition];
    CBankProps const& props = image.GetProps().m_banks[bank];
    const unsigned entries = props.GetEntryCnt();
    struct SPlace
    {
        unsigned location;
        CLocalFilePtr file;
        unsigned blocks;
    };
    std::vector<SPlace> placed;
    std::vector<SPlace> waiting;
    auto taken = [&](unsigned location) {
        return std::any_of(placed.begin(), placed.end(), [&](SPlace const& p) { return p.location == location; });
    };
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        CLocalFilePtr file = *it;
        FileStream::EResult read = FileStream::kResult_Error;
        FileStream::CMetaData const* meta = file->GetMetaData(&read);
        if (read != FileStream::kResult_Success)
        {
            error = file->GetErrorString();
            return LocalFileResult(read);
        }
        // An entry outside the bank cannot be kept: the file takes a free one.
        const unsigned entry = meta->GetEntry() < entries ? meta->GetEntry() : kNone;
        SPlace place{entry, file, FileSize2BlockCnt(partition, meta->GetSize())};
        (entry != kNone && !taken(entry) ? placed : waiting).push_back(place);
    }
    for (SPlace& place : waiting)
    {
        unsigned location = 0;
        while (location < entries && taken(location))
            ++location;
        if (location == entries)
        {
            error = BankSizeText(files.GetCnt(), props);
            return kResult_BankTooSmall;
        }
        place.location = location;
        placed.push_back(place);
    }
    for (SPlace const& place : placed)
        queue->Enqueue(new CDownload(SFileSpec(partition, bank, place.location), place.file, place.blocks));
    return kResult_Success;
}

ICommand::EResult CFileManager::DownloadBankAsync(CLocalFileCollection const& files, unsigned partition, unsigned bank)
{
    if (const EResult checked = BankDownloadAsync_CheckArgs(files, partition, bank); checked != kResult_Success)
        return checked;
    CPartition& image = *m_images[partition];
    auto const& props = image.GetProps();
    CLocalFileCollection filtered;
    SFileSpecList others;
    // The file of another bank that each file of the set replaces.
    std::map<CLocalFile const*, SFileSpec> replaces;
    if (const EResult filter = DownloadBankAsync_FilterFiles(image, files, bank, filtered, others, &replaces);
        filter != kResult_Success)
        return filter;

    // The bank is emptied before it is filled.
    SFileSpecList emptied;
    uint64_t emptiedBlocks = 0;
    for (auto it = image.Begin(); it != image.End(); ++it)
        if (bank == kAllBanks || it->first.bank == bank)
        {
            const SFileSpec at(partition, it->first.bank, it->first.location);
            emptiedBlocks += GetFileBlockCnt(at);
            emptied.push_back(at);
        }

    std::vector<CLocalFileCollection> banks(Pellix::Protocol::FileTransfer::kMaxBanks);
    for (auto it = filtered.Begin(); it != filtered.End(); ++it)
    {
        CLocalFilePtr file = *it;
        FileStream::EResult read = FileStream::kResult_Error;
        FileStream::CMetaData const* meta = file->GetMetaData(&read);
        if (read != FileStream::kResult_Success)
        {
            m_detailedError = file->GetErrorString();
            return LocalFileResult(read);
        }
        const unsigned target = bank == kAllBanks ? meta->GetBank() : bank;
        // Into all banks each file goes where its header says; one that names
        // no bank of this partition has nowhere to go.
        if (target >= props.m_bankCnt || target >= banks.size())
        {
            m_detailedError = wxString::Format(wxS("The file \"%s\" does not belong to a bank of the %s partition.\n\n"
                                                   "Please try again with files made for this instrument."),
                                               file->GetName(), image.GetName());
            return kResult_NotAllowed;
        }
        banks[target].Add(file);
    }

    // The downloads in the order they run; a bank that cannot take its files
    // is told once the set is known to fit.
    CQueue downloads;
    EResult placement = kResult_Success;
    wxString placementError;
    const unsigned first = bank == kAllBanks ? 0 : bank;
    const unsigned last = bank == kAllBanks ? props.m_bankCnt : bank + 1;
    for (unsigned b = first; b < last && placement == kResult_Success; ++b)
    {
        CLocalFileCollection const& set = banks[b];
        CBankProps const& bankProps = props.m_banks[b];
        if (set.GetCnt() > bankProps.GetEntryCnt())
        {
            placementError =
                bank != kAllBanks
                    ? BankSizeText(set.GetCnt(), bankProps)
                    : wxString::Format(wxS("The set of files you are trying to download have destination conflicts.\n"
                                           "%d files want to go in bank \"%s\", but that bank can only contain %d "
                                           "files.\n\nPlease try again with different set of files."),
                                       int(set.GetCnt()), bankProps.GetBankName_UI(), int(bankProps.GetEntryCnt()));
            placement = kResult_BankTooSmall;
        }
        else if (set.GetCnt() > 0)
            placement = EnqueueBankDownloads(partition, b, set, &downloads, placementError);
    }

    // A file of another bank that the set replaces is planned as a drop plans
    // it: kept until its replacement is written where there is room for
    // both, else deleted first, named should its replacement not be written.
    auto const& state = image.GetState();
    const bool eraseSupported = props.IsEraseSupported();
    CReplacementRoom room(uint64_t(state.m_freeBlocks) + (eraseSupported ? uint64_t(state.m_deletedBlocks) : 0) +
                              emptiedBlocks,
                          eraseSupported);
    std::vector<CFile const*> old;
    for (unsigned i = 0; CEntry const* step = downloads.PeekAt(i); ++i)
    {
        auto const& download = static_cast<CDownload const&>(*step);
        const auto it = replaces.find(download.GetLocalFile().Get());
        old.push_back(it != replaces.end() ? GetFile(it->second) : nullptr);
        room.Add(download.GetBlockCnt(), old.back() ? GetFileBlockCnt(old.back()->GetSpec()) : 0);
    }
    std::vector<bool> beside(old.size(), false);
    for (size_t i = 0; i < old.size(); ++i)
        if (room.FitsBeside(i))
        {
            room.PlanBeside(i);
            beside[i] = true;
        }
    unsigned erase = 0;
    if (const EResult fit = CheckDownloadFit_GetRequiredEraseBlockCnt(
            partition, unsigned(std::min<uint64_t>(room.Required(), 0xFFFFFFFF)),
            unsigned(std::min<uint64_t>(emptiedBlocks + room.Freed(), 0xFFFFFFFF)), &erase, m_detailedError);
        fit != kResult_Success)
        return fit;
    if (placement != kResult_Success)
    {
        m_detailedError = placementError;
        return placement;
    }

    // The emptied bank's file of a name the set carries is replaced by the
    // set's file of that name, each old file by one new file: deleted first
    // (the bank is emptied before it is filled), and named should its
    // replacement not be written.
    std::vector<CFile const*> own(old.size(), nullptr);
    std::set<SFileSpec> paired;
    for (size_t i = 0; i < old.size(); ++i)
    {
        if (old[i])
            continue;
        const wxString name = FileStream::NameFromFileName(
            static_cast<CDownload const&>(*downloads.PeekAt(unsigned(i))).GetLocalFile()->GetName());
        for (SFileSpec const& at : emptied)
            if (CFile const* file = GetFile(at); file && file->GetName() == name && !paired.count(at))
            {
                own[i] = file;
                paired.insert(at);
                break;
            }
    }

    NewQueue();
    const SFileSpec frame(partition, bank, kNone);
    CQueue deletes;
    CQueue steps;
    for (size_t i = 0; i < old.size(); ++i)
        if (old[i] && !beside[i])
            Replacement_DeleteFirst(*old[i], deletes);
    for (SFileSpec const& at : emptied)
        if (paired.count(at))
            Replacement_DeleteFirst(*GetFile(at), deletes);
        else
            deletes.Enqueue(new CDelete(at, GetFileBlockCnt(at)));
    for (size_t i = 0; !downloads.IsEmpty(); ++i)
    {
        auto* download = static_cast<CDownload*>(downloads.Dequeue());
        if (old[i])
            Replacement_Enqueue(download, *old[i], beside[i] ? kReplacement_Beside : kReplacement_DeleteFirst, deletes,
                                steps);
        else if (own[i])
            Replacement_Enqueue(download, *own[i], kReplacement_DeleteFirst, deletes, steps);
        else
            steps.Enqueue(download);
    }
    while (!deletes.IsEmpty())
        m_queue->Enqueue(deletes.Dequeue());
    if (erase > 0)
        m_queue->Enqueue(new CErase(frame, erase));
    while (!steps.IsEmpty())
        m_queue->Enqueue(steps.Dequeue());
    PartitionCache_Update_PreExec(*m_queue);
    m_queue->EnqueueFirst(new CBegin(frame));
    m_queue->Enqueue(new CPartState(frame));
    m_queue->Enqueue(new CEnd(frame));
    m_queue->SetDownloading(true);
    Queue_Process();
    return kResult_Success;
}
}  // namespace Brusk::FileManager
