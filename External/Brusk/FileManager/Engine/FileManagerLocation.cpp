// Free places of a partition for files without a fixed address, and the
// clavinet rule: four places in a row per clavinet file, the three behind it
// kept free.

#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileStream/TavloFileInput.h"

#include <algorithm>
#include <set>

namespace Brusk::FileManager
{
using namespace Queue;
using namespace EngineDetail;

namespace
{
// Compared both with GetAttrUser() of files on the image and with the main type read from a local
// file.
constexpr unsigned kClavinetType = 4;
constexpr unsigned kClavinetRun = 4;

// The bank count is capped at kMaxBanks, so that loops over m_banks do not run on a larger count
// from the properties.
unsigned BankCnt(CPartition const& image)
{
    return std::min(image.GetProps().m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks);
}
}  // namespace

// Which places of one partition a request leaves free: the image's files
// (less those the request deletes), the places its downloads, moves and copies take,
// and the reserved clavinet places. Built once and then fed only the steps
// and reservations added since, so a request of many files plans in about
// linear time.
class CFileManager::CFreePlaces
{
public:
    // Takes in only the image's files. The queued steps and reservations are left to Update, which
    // has to run before the first search.
    CFreePlaces(CPartition const& image, unsigned partition, CQueue const& downloads, CQueue const& deletes)
        : m_partition(partition), m_downloads(&downloads), m_deletes(&deletes)
    {
        const unsigned banks = BankCnt(image);
        m_places.resize(banks);
        m_free.resize(banks);
        for (unsigned k = 0; k < banks; ++k)
            m_places[k].resize(image.GetProps().m_banks[k].GetEntryCnt());
        // A file whose bank or location lies outside the announced sizes gets no place from At and
        // is skipped.
        for (auto it = image.Begin(); it != image.End(); ++it)
            if (SPlace* place = At(it->first.bank, it->first.location))
                place->file = true;
        // The places come in ascending order, so inserting at the end of the set is the cheap
        // case.
        for (unsigned k = 0; k < banks; ++k)
            for (unsigned j = 0; j < m_places[k].size(); ++j)
                if (!m_places[k][j].IsTaken())
                    m_free[k].insert(m_free[k].end(), j);
    }

    // Whether this index serves the request as it now stands; the steps and
    // reservations added since it was last brought up to date are taken in.
    bool Update(unsigned partition, CQueue const& downloads, CQueue const& deletes,
                std::vector<SFileSpec> const& reserved, bool clavinet)
    {
        // False means that the index can't be carried forward and must be built again: another
        // partition or queue, a step already taken in that is gone or replaced, or a shorter list
        // of reservations.
        if (partition != m_partition || &downloads != m_downloads || &deletes != m_deletes ||
            !Seen(downloads, m_downloadsSeen, m_lastDownload) || !Seen(deletes, m_deletesSeen, m_lastDelete) ||
            reserved.size() < m_reservedSeen)
            return false;
        // Resumes where the last call stopped, so a step is counted once. The address of the last
        // step is kept for Seen to compare on the next call.
        for (; m_deletesSeen < deletes.GetSize(); ++m_deletesSeen)
        {
            CEntry const* step = m_lastDelete = deletes.PeekAt(unsigned(m_deletesSeen));
            if (step->GetType() == kType_Delete)
                Change(step->GetLocation(), [](SPlace& p) { p.deleted = true; });
        }
        // Places to be written are counted, not flagged, because steps can enter and leave the
        // same place. A download to place 5 followed by a finishing move from 5 to 2 leaves 5 with
        // a count of 0 and 2 with a count of 1.
        for (; m_downloadsSeen < downloads.GetSize(); ++m_downloadsSeen)
        {
            CEntry const* step = m_lastDownload = downloads.PeekAt(unsigned(m_downloadsSeen));
            if (step->GetType() == kType_Download)
                Change(step->GetLocation(), [](SPlace& p) { ++p.queued; });
            else if (step->GetType() == kType_Move || step->GetType() == kType_Copy)
                Change(static_cast<CTwoLocations const*>(step)->GetLocation2(), [](SPlace& p) { ++p.queued; });
            // A file written beside the one it replaces leaves its place free
            // for the downloads after it once it has moved on.
            if (step->GetType() == kType_Move && step->IsFinishing())
                Change(step->GetLocation(), [](SPlace& p) { p.queued -= p.queued > 0 ? 1 : 0; });
            // A file written where the request puts it, whose old file is
            // deleted right after it, leaves that file's place free for the
            // downloads after it.
            if (step->GetType() == kType_Delete)
                Change(step->GetLocation(), [](SPlace& p) { p.deleted = true; });
        }
        // The position advances for other partitions too, although their places are not marked, so
        // the test for a shortened list works the same for each of them.
        for (; m_reservedSeen < reserved.size(); ++m_reservedSeen)
            if (clavinet)
                Change(reserved[m_reservedSeen], [](SPlace& p) { p.reserved = true; });
        return true;
    }

    // The first free place of the bank at or after from; kNone when none.
    unsigned FirstFree(unsigned bank, unsigned from) const
    {
        // With places 2, 5 and 9 free, a search from 3 gives 5 and one from 10 gives kNone. A bank
        // outside the index gives kNone as well.
        if (bank >= m_free.size())
            return kNone;
        auto it = m_free[bank].lower_bound(from);
        return it == m_free[bank].end() ? kNone : *it;
    }

private:
    // The marks are kept apart so that they combine in any order: a place whose file is deleted is
    // free, but a download queued for it takes it again.
    struct SPlace
    {
        bool file = false;
        bool deleted = false;
        bool reserved = false;
        unsigned queued = 0;
        bool IsTaken() const { return (file && !deleted) || queued > 0 || reserved; }
    };

    // The queue still holds what was taken in, and at most more behind it.
    static bool Seen(CQueue const& queue, size_t seen, CEntry const* last)
    {
        // Compares the address of the last step taken in without reading through it. With 3 steps
        // taken in, a queue of 2 no longer matches, while one of 5 does if its third step is the
        // same.
        return queue.GetSize() >= seen && (seen == 0 || queue.PeekAt(unsigned(seen - 1)) == last);
    }

    SPlace* At(unsigned bank, unsigned location)
    {
        if (bank >= m_places.size() || location >= m_places[bank].size())
            return nullptr;
        return &m_places[bank][location];
    }

    template <class F>
    void Change(SFileSpec const& at, F&& change)
    {
        SPlace* place = At(at.bank, at.location);
        if (!place)
            return;
        // After construction every change to a place goes through here, which keeps m_free in
        // agreement with IsTaken(). Erasing or inserting a place twice does no harm in a set.
        change(*place);
        if (place->IsTaken())
            m_free[at.bank].erase(at.location);
        else
            m_free[at.bank].insert(at.location);
    }

    unsigned m_partition;
    // The queues are not owned. The index may not be used after they are gone, which is why the
    // outermost CPlanning drops it.
    CQueue const* m_downloads;
    CQueue const* m_deletes;
    size_t m_downloadsSeen = 0;
    size_t m_deletesSeen = 0;
    size_t m_reservedSeen = 0;
    CEntry const* m_lastDownload = nullptr;
    CEntry const* m_lastDelete = nullptr;
    std::vector<std::vector<SPlace>> m_places;
    // The free places of each bank in ascending order, so that a search finds the next one without
    // walking over the taken ones.
    std::vector<std::set<unsigned>> m_free;
};

// Marks a planning command, during which searches share one index. Whether this is the outermost
// guard is read from m_planning before the body sets it.
CPlanning::CPlanning(CFileManager& manager) : m_manager(manager), m_outer(!manager.m_planning)
{
    m_manager.m_planning = true;
}

CPlanning::~CPlanning()
{
    // A nested guard changes nothing, so the index lasts until the outermost one ends.
    if (!m_outer)
        return;
    m_manager.m_planning = false;
    m_manager.m_places.reset();
}

// Finds a free place, starting from the given one and then, in a second pass, from the beginning.
// With two banks, bank 1 and place 10 as the start and no dedicated banks, it looks at bank 1 from
// 10, then at bank 0 and bank 1 from the first place. Outside kBankMode_StartLocation, bank 1 is
// also searched from its first place before the first pass ends. The outputs are set only when it
// returns true.
bool CFileManager::GetFirstAvailableLocation(unsigned partition, unsigned* bank, unsigned* location,
                                             unsigned startBank, unsigned startLocation, CQueue const& downloads,
                                             CQueue const& deletes, EBankMode mode)
{
    CPartition const* image = GetPartitionConst(partition);
    if (!image)
        return false;
    const bool clavinet = partition == m_clavinetPartition;
    // Outside a planning command every search looks at the image afresh.
    if (!m_planning || !m_places || !m_places->Update(partition, downloads, deletes, m_reserved, clavinet))
    {
        // A new index has taken in nothing yet, so the Update below can't refuse it and its result
        // needs no test.
        m_places = std::make_shared<CFreePlaces>(*image, partition, downloads, deletes);
        m_places->Update(partition, downloads, deletes, m_reserved, clavinet);
    }
    CFreePlaces const& places = *m_places;

    // Without a start from the caller, a hidden partition is searched from place 1 instead of 0.
    const unsigned first = image->GetProps().IsHidden() ? 1 : 0;
    const unsigned b = startBank == kNone ? 0 : startBank;
    const unsigned l = startLocation == kNone ? first : startLocation;
    const bool dedicated = image->HasDedicatedBanks();
    const unsigned banks = BankCnt(*image);
    // A search that starts at the very beginning has seen everything after one pass.
    const bool secondPass = l != first || b != 0;

    for (int pass = 0; pass < (secondPass ? 2 : 1); ++pass)
    {
        // With dedicated banks both passes stay in the starting bank. With no banks, banks - 1
        // wraps around to a huge number, which the test of banks in the loop below catches.
        const unsigned last = dedicated ? b : banks - 1;
        unsigned s = pass == 0 ? l : first;
        for (unsigned k = (pass == 0 || dedicated) ? b : 0; banks > 0 && k <= last;)
        {
            const unsigned found = places.FirstFree(k, s);
            if (found != kNone)
            {
                *bank = k;
                *location = found;
                return true;
            }
            // In kBankMode_StartLocation the next bank is searched from the same place s.
            // Otherwise the current bank is tried once more from its first place, after which s
            // equals first and the search moves on.
            if (s == first || mode == kBankMode_StartLocation || !secondPass)
                ++k;
            else
                s = first;
        }
    }
    return false;
}

// Finds four free places in a row within startBank and reserves the last three. From place 5, with
// 7 taken and 8 to 11 free, the run begun at 5 breaks at 7, starts again at 8 and is complete at
// 11; location becomes 8, and 9, 10 and 11 are reserved.
bool CFileManager::Hack_GetFourConsecutiveLocations(unsigned partition, unsigned* bank, unsigned* location,
                                                    unsigned startBank, unsigned startLocation,
                                                    CQueue const& downloads, CQueue const& deletes, EBankMode mode)
{
    CPartition const* image = GetPartitionConst(partition);
    if (!image)
        return false;
    // An unknown bank counts as having no places, so the loop wraps once and then returns false.
    const unsigned n = startBank < BankCnt(*image) ? image->GetProps().m_banks[startBank].GetEntryCnt() : 0;
    unsigned run = startLocation;
    unsigned left = kClavinetRun;
    bool wrapped = false;
    for (unsigned i = startLocation;;)
    {
        if (i >= n)
        {
            if (wrapped)
                return false;
            wrapped = true;
            // The run starts afresh at the wrap, so it is never made up of places from the end and
            // the beginning of the bank.
            run = i = 0;
            left = kClavinetRun;
            continue;
        }
        unsigned k = 0;
        unsigned j = 0;
        if (!GetFirstAvailableLocation(partition, &k, &j, startBank, i, downloads, deletes, mode))
            return false;
        ++i;
        // Place i is free exactly when a search starting at i returns i itself; i has already been
        // advanced, hence the i - 1.
        if (k == startBank && j == i - 1)
        {
            if (--left == 0)
                break;
        }
        else
        {
            // The next run can begin no earlier than the place behind the taken one, which i now
            // names.
            run = i;
            left = kClavinetRun;
        }
    }
    // Later searches in the clavinet partition take these in through Update, which keeps other
    // files out of them.
    for (unsigned next = 1; next < kClavinetRun; ++next)
        m_reserved.emplace_back(partition, startBank, run + next);
    *bank = startBank;
    *location = run;
    return true;
}

// Makes the reservations again from the files on the image alone, so those added for requests
// since are dropped. A clavinet file at location 8 reserves 9, 10 and 11.
void CFileManager::RebuildClavinetDummyLocationVector()
{
    m_reserved.clear();
    // The index must go too: if the new list is at least as long as the old one, Update would not
    // notice that its content differs.
    m_places.reset();
    CPartition const* image = GetPartitionConst(m_clavinetPartition);
    if (!image)
        return;
    for (auto it = image->Begin(); it != image->End(); ++it)
        if (it->second->GetAttrUser() == kClavinetType)
            for (unsigned next = 1; next < kClavinetRun; ++next)
                m_reserved.emplace_back(m_clavinetPartition, it->first.bank, it->first.location + next);
}

// Reads the main type even when the checksum or version is not accepted, so isClavinet can be true
// along with an error result. It is false whenever the type can't be read.
ICommand::EResult CFileManager::IsClavinetFile(CLocalFilePtr file, bool& isClavinet) const
{
    isClavinet = false;
    FileStream::CMetaData meta;
    FileStream::CTavloFileInputStreamBase* raw = nullptr;
    FileStream::CTavloFileInput input(file->GetFullPath());
    const FileStream::EResult opened = input.CreateStream(&raw, meta, *m_converter, FileStream::kVerify_Skip);
    // Takes over the raw stream, so that it is freed on each of the returns below.
    std::unique_ptr<FileStream::CTavloFileInputStreamBase> stream(raw);
    EResult result = opened == FileStream::kResult_Success    ? kResult_Success
                     : opened == FileStream::kResult_Checksum ? kResult_InvalidChecksum
                     : opened == FileStream::kResult_Version  ? kResult_UnsupportedVersion
                                                              : kResult_LocalFileAccess;
    // A missing or broken stream overrides whatever opening it reported, including success.
    if (!stream || !stream->IsOk())
        result = kResult_LocalFileAccess;
    int mainType = 0;
    if (!stream || FileStream::CTSPFileInputStream::S_GetMainType(*stream, &mainType) != FileStream::kResult_Success)
        return kResult_LocalFileAccess;
    isClavinet = mainType == int(kClavinetType);
    return result;
}
}  // namespace Brusk::FileManager
