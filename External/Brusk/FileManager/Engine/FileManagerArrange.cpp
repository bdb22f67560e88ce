// Swap, move, copy, renaming and categories, erase and format, dependency
// lists: the commands that rearrange what the instrument holds, and their
// completions.

#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Queue.h"

#include <map>

namespace Brusk::FileManager
{
using namespace Queue;
using namespace EngineDetail;

namespace
{
// An empty request counts as malformed here, so callers may use front() and index both lists with
// one counter once this has returned true.
bool IsPairList(SFileSpecList const& a, SFileSpecList const& b)
{
    return !a.empty() && a.size() == b.size();
}

// Tests that all three parts are filled in, not that they are in range: kNone in any one of them
// makes the address unusable for a command on a single file.
bool IsAddress(SFileSpec const& at)
{
    return at.partition != kNone && at.bank != kNone && at.location != kNone;
}

// Answers null both for a missing image and for a place where GetFile reports nonzero, so callers
// need no separate image check.
CPartition::CFile const* FileIn(CPartition const* image, SFileSpec const& at)
{
    CPartition::CFile* file = nullptr;
    return image && image->GetFile(at, &file) == 0 ? file : nullptr;
}

// A file that a queued download has only planned, or that is in transfer.
bool IsInTransfer(CPartition::CFile const* file)
{
    // A null file counts as not in transfer, which lets the result of FileIn be passed straight
    // in.
    return file && file->GetFlag() != Protocol::FileTransfer::eFlagNone;
}
}  // namespace

// Swap and move: one step per pair. A pair with a file that a running queue
// still downloads refuses the command when the steps would join that queue.
template <class TStep, class FQueued>
ICommand::EResult CFileManager::QueuePairs(SFileSpecList const& first, SFileSpecList const& second,
                                           wxChar const* verb, FQueued queued)
{
    // The pair check comes before the starter exists, so a malformed request leaves with its error
    // text and no step made.
    if (!IsPairList(first, second))
    {
        m_detailedError = wxS("Internal Error: Either no files to move, or different source and destination list sizes.");
        return kResult_InputArgument;
    }
    CQueueStarter starter(*this);
    for (size_t i = 0; i < first.size(); ++i)
    {
        // The test runs pair by pair, and queued() is called in append mode alone. In any other
        // mode the pairs are enqueued without looking at transfers.
        if (starter.GetMode() == kQueueMode_Append && queued(first[i], second[i]))
        {
            m_detailedError = wxString::Format(wxS("Queued downloads are not allowed to be %s."), verb);
            // The refusal is recorded in the starter instead of being returned here, so this path
            // also leaves through Start().
            starter.SetResult(kResult_NotAllowed);
            break;
        }
        starter.GetSteps().Enqueue(new TStep(first[i], second[i]));
    }
    return starter.Start();
}

ICommand::EResult CFileManager::SwapAsync(SFileSpecList const& first, SFileSpecList const& second)
{
    // The instrument swaps a file with an empty place too, so a file that
    // only a queued download has planned must not take part on either side.
    return QueuePairs<CSwap>(first, second, wxS("swapped"), [this](SFileSpec const& a, SFileSpec const& b) {
        // Each side is looked up in the image of its own partition, since nothing here requires
        // the two files of a pair to share one.
        return IsInTransfer(FileIn(GetPartitionConst(a.partition), a)) ||
               IsInTransfer(FileIn(GetPartitionConst(b.partition), b));
    });
}

ICommand::EResult CFileManager::MoveAsync(SFileSpecList const& from, SFileSpecList const& to)
{
    RebuildClavinetDummyLocationVector();
    // QueuePairs repeats this list check and fails on it first, so the call serves to set the
    // shared error text and result; its lambda is never run.
    if (!IsPairList(from, to))
        return QueuePairs<CMove>(from, to, wxS("moved"), [](SFileSpec const&, SFileSpec const&) { return false; });
    // The instrument puts a file moved onto a taken place at another free
    // place of its own choosing; a place a queued download has planned is
    // free there until the download runs. Such moves are refused, judged
    // with the moves of the request before them done. A file moved onto its
    // own place stays where it is.
    std::map<SFileSpec, bool> changed;  // place -> holds a file after the earlier moves
    // The map wins over the image. With B occupied and C free, the request B->C, A->B passes: the
    // first move marks C as true and B as false, so B counts as free for the second. In the order
    // A->B, B->C the first pair is refused, because B still holds its file.
    auto taken = [&](SFileSpec const& at) {
        const auto found = changed.find(at);
        return found != changed.end() ? found->second : FileIn(GetPartitionConst(at.partition), at) != nullptr;
    };
    SFileSpecList moveFrom, moveTo;
    for (size_t i = 0; i < from.size(); ++i)
    {
        // This skip must come before the taken test, because a file's own place is occupied and
        // the pair would otherwise be refused. It also ensures that the two map entries written
        // below are different keys.
        if (from[i] == to[i])
            continue;
        if (taken(to[i]))
        {
            m_detailedError = wxS("The place you are moving a file to is not empty.\n\nPlease choose an empty place, "
                                  "and try again.");
            // Nothing has been queued at this point, so one occupied target refuses the whole
            // request, including the pairs already accepted.
            return kResult_NotAllowed;
        }
        changed[to[i]] = true;
        changed[from[i]] = false;
        moveFrom.push_back(from[i]);
        moveTo.push_back(to[i]);
    }
    // Every pair named the same place twice. That is a success with no queue started, and it keeps
    // an empty list from reaching QueuePairs, which would report it as an error.
    if (moveFrom.empty())
        return kResult_Success;
    // Just the source is tested for a transfer: a target where the image shows a file, planned or
    // real, was already refused above.
    return QueuePairs<CMove>(moveFrom, moveTo, wxS("moved"), [this](SFileSpec const& a, SFileSpec const&) {
        return IsInTransfer(FileIn(GetPartitionConst(a.partition), a));
    });
}

ICommand::EResult CFileManager::CopyAsync(SFileSpecList const& from, SFileSpecList const& to)
{
    if (!IsPairList(from, to))
    {
        m_detailedError = wxS("Internal Error: Either no files to copy, or different source and destination list sizes.");
        return kResult_InputArgument;
    }
    // The list is known not to be empty here. The first source fixes the partition that all
    // sources and targets must share, so the loop below can work with a single image.
    const unsigned partition = from.front().partition;
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i].partition != partition || to[i].partition != partition)
        {
            m_detailedError = wxS("Internal Error: Files to copy are spread over different partitions.");
            return kResult_SeveralPartitions;
        }
    RebuildClavinetDummyLocationVector();
    // Declared before the starter, so it is destroyed after it and stays in place during the
    // search for free places and the call to Start().
    CPlanning planning(*this);
    CQueueStarter starter(*this);
    // A read-only view of the same queue that the loop fills, so each pass sees the copies
    // enqueued by the passes before it.
    CQueue const& steps = starter.GetSteps();
    for (size_t i = 0; i < from.size() && starter.GetResult() == kResult_Success; ++i)
    {
        SFileSpec target = to[i];
        // A taken place (a file, a place a queued download has planned, or
        // the copy before) would make the instrument choose a place of its
        // own; the next free one after it is asked for instead.
        CPartition const* image = GetPartitionConst(partition);
        bool taken = FileIn(image, target) != nullptr;
        // The cast relies on this queue holding CCopy steps and nothing else, so no other kind of
        // step may be enqueued here. Example: two files are both sent to free location 5. The
        // first keeps it; for the second, the first step's target equals 5, so it is marked taken
        // and a search starting from 5 picks its place.
        for (unsigned k = 0; CEntry const* step = steps.PeekAt(k); ++k)
            taken |= static_cast<CCopy const*>(step)->GetLocation2() == target;
        // A target with no bank or no location also goes to the search, which writes its find into
        // target. The start comes from to[i], which stays unchanged. A free, complete target skips
        // the search and is used as given.
        if ((target.bank == kNone || target.location == kNone || taken) &&
            !GetFirstAvailableLocation(partition, &target.bank, &target.location, to[i].bank, to[i].location, steps,
                                       steps, kBankMode_StartLocation))
        {
            m_detailedError = wxS("The partition file list is full.\n\nPlease delete a file and try again.");
            starter.SetResult(kResult_PartitionListFull);
            break;
        }
        starter.GetSteps().Enqueue(new CCopy(from[i], target));
    }
    return starter.Start();
}

ICommand::EResult CFileManager::SetFilePropsAsync(uint32_t props, SFileSpecList const& files,
                                                  wxArrayString const& names, std::vector<unsigned> const& categories)
{
    // The two bits are independent: 1 renames, 2 sets the category, 3 does both. A list is checked
    // for length just when its bit is set, and entries beyond the number of files are ignored.
    const bool rename = (props & 1) != 0;
    const bool category = (props & 2) != 0;
    if (files.empty() || (rename && names.size() < files.size()) || (category && categories.size() < files.size()))
        return kResult_InputArgument;
    const unsigned partition = files.front().partition;
    if (!rename && !IsAddress(files.front()))
        return kResult_InputArgument;
    // All files are checked before the starter is created, so a bad entry at the end of the list
    // cannot leave earlier files half queued.
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (files[i].partition != partition)
            return kResult_SeveralPartitions;
        if (!IsAddress(files[i]))
            return kResult_InputArgument;
        CPartition const* image = GetPartitionConst(partition);
        // A name exactly as long as the limit is accepted. Without an image the limit is unknown
        // and the length goes unchecked.
        if (rename && image && names[i].length() > image->GetProps().m_nameLimit)
            return kResult_InputArgument;
    }
    CQueueStarter starter(*this);
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Steps are grouped by file: two files with both bits set give category 0, rename 0,
        // category 1, rename 1.
        if (category)
            starter.GetSteps().Enqueue(new CSetCategory(files[i], categories[i]));
        if (rename)
            starter.GetSteps().Enqueue(new CRename(files[i], names[i]));
    }
    return starter.Start();
}

// Takes ownership of step, whatever the result, and runs it alone in a new queue between a CBegin
// and a CEnd for the partition. Unlike the commands that use CQueueStarter, it never joins a
// running queue but refuses when the engine is not ready.
ICommand::EResult CFileManager::RunMaintenance(unsigned partition, CEntry* step, bool withPartState)
{
    // Holds the step during the checks, so the early returns free it; release() below hands it to
    // the queue.
    std::unique_ptr<CEntry> owned(step);
    if (!IsReady())
        return RefuseBusy();
    if (partition >= kPartitionCnt)
        return kResult_InputArgument;
    const SFileSpec at = PartitionSpec(partition);
    NewQueue();
    m_queue->Enqueue(new CBegin(at));
    m_queue->Enqueue(owned.release());
    if (withPartState)
        m_queue->Enqueue(new CPartState(at));
    m_queue->Enqueue(new CEnd(at));
    Queue_Process();
    return kResult_Success;
}

ICommand::EResult CFileManager::EraseDeletedBlocksAsync(unsigned partition)
{
    // A partition without an image counts as 0 blocks. The range check is left to RunMaintenance,
    // which runs after the step has been built.
    CPartition const* image = GetPartitionConst(partition);
    const unsigned blocks = image ? image->GetState().m_deletedBlocks : 0;
    return RunMaintenance(partition, new CErase(PartitionSpec(partition), blocks), true);
}

ICommand::EResult CFileManager::FormatAsync(unsigned partition)
{
    CPartition const* image = GetPartitionConst(partition);
    unsigned blocks = 0;
    if (image)
    {
        auto const& state = image->GetState();
        // Formatting covers the whole partition, so the four block counts are added whatever their
        // state: 100 free, 20 used, 5 deleted and 2 in m_value5 give 127.
        blocks = state.m_freeBlocks + state.m_usedBlocks + state.m_deletedBlocks + state.m_value5;
    }
    return RunMaintenance(partition, new CFormat(PartitionSpec(partition), blocks), true);
}

ICommand::EResult CFileManager::GetDependencyAsync(SFileSpecList const& files)
{
    // Checking the range of the first partition is enough, because the loop below insists that the
    // others equal it.
    if (files.empty() || files.front().partition >= kPartitionCnt)
        return kResult_InputArgument;
    for (SFileSpec const& at : files)
        if (at.partition != files.front().partition)
            return kResult_SeveralPartitions;
    CQueueStarter starter(*this);
    for (SFileSpec const& at : files)
        starter.GetSteps().Enqueue(new CGetDependency(at));
    return starter.Start();
}

ICommand::EResult CFileManager::SetDependencyAsync(SFileSpec const& file, std::vector<SDepSpec> const& deps)
{
    // Stores the text and yields the result code together, so each check below can refuse in a
    // single return.
    auto refuse = [this](const wxChar* text) {
        m_detailedError = text;
        return kResult_InputArgument;
    };
    if (deps.empty())
        return refuse(wxS("Argument error (no deps)"));
    if (!IsAddress(file))
        return refuse(wxS("Argument error (spec)"));
    for (SDepSpec const& dep : deps)
    {
        // The reference is checked by its kind, and just for entries with status 0: an address
        // must exist, a name must not be empty. Status 4 is refused whatever the reference holds.
        if (dep.status == 0 && dep.refKind == SDepSpec::eRefByAddress)
        {
            // The referenced partition's banks are looked up below, so only a
            // partition the instrument reported will do.
            if (dep.partition >= m_partitionCnt || dep.partition >= kPartitionCnt)
                return refuse(wxS("Argument error (partition)"));
            auto const& props = m_images[dep.partition]->GetProps();
            // The entry count of bank 0 stands for all banks. With 2 banks of 128 entries, bank 1
            // location 127 passes and location 128 is refused. With no banks, m_banks[0] is not
            // read and the bank test below refuses any address.
            const unsigned entries = props.m_bankCnt > 0 ? props.m_banks[0].GetEntryCnt() : 0;
            if (dep.bank >= props.m_bankCnt || dep.location >= entries)
                return refuse(wxS("Argument error (location)"));
        }
        else if (dep.status == 0 && dep.refKind == SDepSpec::eRefByName && dep.name[0] == '\0')
            return refuse(wxS("Argument error (name)"));
        else if (dep.status == 4)
            return refuse(wxS("Argument error (status)"));
    }
    CQueueStarter starter(*this);
    starter.GetSteps().Enqueue(new CSetDependency(file, deps));
    return starter.Start();
}

// --- Completions ------------------------------------------------------------------------------

void CFileManager::OnSwapCompleted(EFtResult result, wxString const& text)
{
    // The engine check must come before the cast: it tells that the current step is a CSwap. A
    // completion that arrives while another kind of step is current is dropped, as in the handlers
    // below.
    if (IsEngine(kEngine_Swap))
        HandleOnCompleted(result, ICallback::kCommand_Swap, static_cast<CSwap&>(*m_current).GetLocation2(), text,
                          kNoInfo);
}

void CFileManager::OnMoveCompleted(EFtResult result, SFileSpec const& file, wxString const& text)
{
    if (!IsEngine(kEngine_Move))
        return;
    // The image moved the file to the place asked for; it follows the
    // instrument to the place where the file now is.
    auto& step = static_cast<CMove&>(*m_current);
    // Example: the move asked for location 5 and the instrument reports 9. The image entry is then
    // moved on from 5 to 9, and the step takes 9 as its target. When both agree, or the move
    // failed, image and step are left alone here.
    if (result == Protocol::FileTransfer::eResultSuccess && !(file == step.GetLocation2()))
    {
        if (CPartition* image = GetPartition(step.GetLocation().partition))
        {
            // When the image cannot repeat the move, it no longer matches the instrument, so a
            // full listing is forced. The partition cache is invalidated in either case.
            if (image->PreExec_Move(step.GetLocation2(), file) != 0)
                image->ForceFullListing();
            PartitionCache_Invalidate(step.GetLocation().partition);
        }
        // The step is corrected even without an image, and before HandleOnCompleted is called.
        step.SetLocation2(file);
    }
    HandleOnCompleted(result, ICallback::kCommand_Move, file, text, kNoInfo);
}

void CFileManager::OnCopyCompleted(EFtResult result, SFileSpec const& file, wxString const& text)
{
    if (!IsEngine(kEngine_Copy))
        return;
    // The copy is read back from where the instrument put it.
    if (result == Protocol::FileTransfer::eResultSuccess)
        static_cast<CCopy&>(*m_current).SetLocation2(file);
    HandleOnCompleted(result, ICallback::kCommand_Copy, file, text, kNoInfo);
}

void CFileManager::OnRenameCompleted(EFtResult result, SFileSpec const& file, wxString const& text)
{
    if (IsEngine(kEngine_Rename))
        HandleOnCompleted(result, ICallback::kCommand_Rename, file, text, kNoInfo);
}

void CFileManager::OnSetCategoryCompleted(EFtResult result, wxString const& text)
{
    if (IsEngine(kEngine_SetCategory))
        HandleOnCompleted(result, ICallback::kCommand_SetCategory, text, kNoInfo);
}

void CFileManager::OnGetDependency(EFtResult result, SFileSpec const& file, std::vector<SDepSpec> const& deps,
                                   wxString const& text)
{
    if (!IsEngine(kEngine_GetDependency))
        return;
    auto& step = static_cast<CGetDependency&>(*m_current);
    // A failed request is recorded as well, so the image holds a failed state for the file instead
    // of keeping its earlier one.
    step.SetState(result == Protocol::FileTransfer::eResultSuccess ? Protocol::FileTransfer::eDepStateValid
                                                                    : Protocol::FileTransfer::eDepStateFailed);
    step.SetDeps(deps);
    // The image is updated at the place the step asked about; the place reported by the instrument
    // goes to HandleOnCompleted alone. This comes after SetState and SetDeps, because the values
    // are read back from the step.
    if (CPartition* image = GetPartition(step.GetLocation().partition))
        image->PostExec_SetDeps(step.GetLocation(), step.GetState(), step.GetDeps());
    HandleOnCompleted(result, ICallback::kCommand_GetDependency, file, text, kNoInfo);
}

void CFileManager::OnSetDependency(EFtResult result, SFileSpec const& file, wxString const& text)
{
    if (IsEngine(kEngine_SetDependency))
        HandleOnCompleted(result, ICallback::kCommand_SetDependency, file, text, kNoInfo);
}
}  // namespace Brusk::FileManager
