#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/Rules/ReadAhead.h"

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Product/Product.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Brusk::FileManager::Util
{
namespace DepHelpersDetail
{
constexpr unsigned kNone = 0xFFFFFFFF;

wxString StoredName(SDepSpec const& dep)
{
    return StoredName(std::string_view(dep.name, strnlen(dep.name, sizeof(dep.name) - 1)));
}

wxString StoredName(std::string_view stored)
{
    // The field's last byte is never part of the name.
    const size_t length = std::min(stored.size(), sizeof(SDepSpec::name) - 1);
    const wxString name(stored.data(), wxConvLibc, length);
    return name.empty() && length != 0 ? wxString::From8BitData(stored.data(), length) : name;
}

wxString PartitionName(ICommandEx const& command, unsigned partition)
{
    CPartition const* image = command.GetPartitionConst(partition);
    return image ? image->GetName() : wxString();
}
// A dependency's target as (partition, the name it gives), the name read
// where it lives: in the file at a resolved address, or in a store of texts.
using STarget = std::pair<unsigned, std::wstring_view>;

static_assert(std::is_same_v<wxStringCharType, wchar_t>);

std::wstring_view ViewOf(wxString const& text)
{
    return std::wstring_view(text.wx_str(), text.length());
}

// The name a dependency gives, read in place where a file holds it: the file
// at a resolved address; any other name is kept in store. key is the
// catalogue key of the dependency's partition.
std::wstring_view NameOf(ICommandEx const& command, SDepSpec const& dep, wxString const& key, std::deque<wxString>& store)
{
    CPartition const* targetImage = command.GetPartitionConst(dep.partition);
    CPartition::CFile* target = nullptr;
    if (dep.refKind == SDepSpec::eRefByAddress && dep.status == CDepSpec::kStatus_Resolved && targetImage &&
        targetImage->GetFile(SFileSpec(dep.partition, dep.bank, dep.location), &target) == 0 && target)
        return ViewOf(target->GetName());
    return ViewOf(store.emplace_back(CDepSpec(command, dep, key, wxString()).GetName()));
}

// Begins reading what finding the file at a dependency's address reads.
void PrefetchFile(ICommandEx const& command, SDepSpec const& dep)
{
    if (CPartition const* image = command.GetPartitionConst(dep.partition))
        image->GetFileListConst().Prefetch(SFileSpec(dep.partition, dep.bank, dep.location));
}

// Calls visit(file, targets) for every file with valid dependencies, in
// partition and address order, with the files its dependencies in use name,
// each once however many slots name it: targetOf(dep, catalogue key) gives a
// target that stands for (partition, the name the dependency gives). A
// dependency counts only against its own partition, whose name is the
// catalogue key. partition (kNone: every one) keeps only the targets in it.
// prefetch(dep) is called for the dependencies by address a few files before
// targetOf, to begin reading what targetOf will read.
template <typename TTargetOf, typename TVisit, typename TPrefetch>
void ForEachNamingFile(ICommandEx const& command, unsigned partition, TTargetOf&& targetOf, TVisit&& visit,
                       TPrefetch&& prefetch)
{
    std::vector<wxString> keys;
    for (unsigned i = 0; i < command.GetPartitionCnt(); ++i)
        keys.push_back(PartitionName(command, i));
    std::vector<decltype(targetOf(std::declval<SDepSpec const&>(), keys[0]))> named;
    std::vector<std::pair<SFileSpec, Protocol::FileTransfer::CFile*>> files;
    for (unsigned i = 0; i < command.GetPartitionCnt(); ++i)
    {
        CPartition const* image = command.GetPartitionConst(i);
        if (!image || !image->GetProps().IsDepsSupported())
            continue;
        files.clear();
        image->GetFileListConst().EntriesInOrder(files);
        // A file, its dependencies and what they name are begun in stages a
        // few files ahead, so that in a large image they do not wait on
        // memory one at a time.
        const auto valid = [](Protocol::FileTransfer::CFile const& file) {
            return file.GetDepState() == Protocol::FileTransfer::eDepStateValid;
        };
        for (size_t at = 0; at < files.size(); ++at)
        {
            if (at + 3 * kReadAhead < files.size())
                __builtin_prefetch(&files[at + 3 * kReadAhead].second->GetDeps());
            if (at + 2 * kReadAhead < files.size() && valid(*files[at + 2 * kReadAhead].second))
            {
                std::vector<SDepSpec> const& deps = files[at + 2 * kReadAhead].second->GetDeps();
                ReadAhead(deps.data(), deps.size() * sizeof(SDepSpec));
            }
            if (at + kReadAhead < files.size() && valid(*files[at + kReadAhead].second))
                for (SDepSpec const& dep : files[at + kReadAhead].second->GetDeps())
                    if (dep.refKind == SDepSpec::eRefByAddress && dep.partition < keys.size())
                        prefetch(dep);
            Protocol::FileTransfer::CFile const& file = *files[at].second;
            if (!valid(file))
                continue;
            named.clear();
            for (SDepSpec const& dep : file.GetDeps())
            {
                if (dep.status == CDepSpec::kStatus_NotInUse || dep.partition >= keys.size() ||
                    (partition != kNone && dep.partition != partition))
                    continue;
                const auto target = targetOf(dep, keys[dep.partition]);
                if (std::find(named.begin(), named.end(), target) == named.end())
                    named.push_back(target);
            }
            if (!named.empty())
                visit(file, named);
        }
    }
}
}  // namespace DepHelpersDetail

using namespace DepHelpersDetail;

CDepSpec::CDepSpec(ICommandEx const& command, SDepSpec const& dep, wxString const& catalogueKey,
                   wxString const& entity)
    : m_command(command), m_dep(&dep), m_catalogueKey(catalogueKey), m_entity(entity)
{
}

wxString CDepSpec::GetName() const
{
    SDepSpec const& dep = *m_dep;
    if (dep.refKind != SDepSpec::eRefByAddress && dep.refKind != SDepSpec::eRefByName)
        return wxString::Format(wxS("ERROR: Unknown dep type: %u"), dep.refKind);
    if (dep.status == kStatus_NotInUse)
        return wxS("(No ") + m_entity + wxS(")");
    const auto empty = [&] { return wxString::Format(wxS("(%u:%u is empty)"), dep.bank + 1, dep.location + 1); };
    if (dep.refKind == SDepSpec::eRefByAddress)
    {
        if (dep.status == kStatus_Missing)
            return empty();
        if (dep.status == kStatus_Resolved)
        {
            CPartition const* image = m_command.GetPartitionConst(dep.partition);
            CPartition::CFile* file = nullptr;
            if (image && image->GetFile(SFileSpec(dep.partition, dep.bank, dep.location), &file) == 0 && file)
                return file->GetName();
            return empty();
        }
    }
    else
    {
        if (dep.status == kStatus_Missing)
        {
            CInstrumentList::EMap map = CInstrumentList::kMapPiano;
            if (!CInstrumentList::GetMap(m_catalogueKey, map))
                return wxS("(Unknown)");
            char const* name = CInstrumentList::S_Get().GetName(map, dep.soundId);
            return name && *name ? wxString::FromUTF8(name) : wxString(wxS("(Unknown)"));
        }
        if (dep.status == kStatus_Resolved)
            return StoredName(dep);
    }
    return wxString::Format(wxS("ERROR: Status %u"), dep.status);
}

bool CDepSpec::DoesExist(Protocol::FileTransfer::CFile** out) const
{
    SDepSpec const& dep = *m_dep;
    if (dep.status != kStatus_Resolved)
        return false;
    CPartition::CFile* file = nullptr;
    CPartition const* image = m_command.GetPartitionConst(dep.partition);
    if (image && dep.refKind == SDepSpec::eRefByAddress)
        image->GetFile(SFileSpec(dep.partition, dep.bank, dep.location), &file);
    else if (image && dep.refKind == SDepSpec::eRefByName)
        image->GetFile(StoredName(dep), &file, CPartition::kCase_Sensitive);
    if (out)
        *out = file;
    return file != nullptr;
}

bool CDepSpec::HasSubDep() const
{
    if (!IsInUse() || m_dep->partition == kNone)
        return false;
    CPartition const* image = m_command.GetPartitionConst(m_dep->partition);
    return image && image->GetProps().IsDepsSupported();
}

bool CDepSpec::IsSubDepsOk() const
{
    Protocol::FileTransfer::CFile* file = nullptr;
    if (!DoesExist(&file) || !file)
        return false;
    for (SDepSpec const& sub : file->GetDeps())
    {
        Product::SPartition const* model = Product::Get()->GetPartition(sub.partition);
        const CDepSpec spec(m_command, sub, PartitionName(m_command, sub.partition),
                            model ? model->GetEntityName() : wxString());
        if (spec.IsInUse() && !spec.DoesExist())
            return false;
    }
    return true;
}

int CDepWalker::GetReferences(SFileSpec const& target, SFileSpecList& referrers) const
{
    CPartition const* targetImage = m_command.GetPartitionConst(target.partition);
    CPartition::CFile* targetFile = nullptr;
    if (!targetImage || targetImage->GetFile(target, &targetFile) != 0 || !targetFile)
        return 3;
    const STarget wanted(target.partition, ViewOf(targetFile->GetName()));
    std::deque<wxString> store;
    ForEachNamingFile(
        m_command, target.partition,
        [&](SDepSpec const& dep, wxString const& key) { return STarget(dep.partition, NameOf(m_command, dep, key, store)); },
        [&](Protocol::FileTransfer::CFile const& file, auto const& named) {
            if (std::find(named.begin(), named.end(), wanted) != named.end())
                referrers.push_back(file.GetSpec());
        },
        [&](SDepSpec const& dep) { PrefetchFile(m_command, dep); });
    return 0;
}

CReferenceIndex::CReferenceIndex(ICommandEx const& command) : m_command(command)
{
    // Most targets are files: room for every file up front spares the tables
    // their regrowth.
    size_t files = 0;
    for (unsigned i = 0; i < m_command.GetPartitionCnt(); ++i)
        if (CPartition const* image = m_command.GetPartitionConst(i))
            files += image->GetFileCnt();
    m_targets.reserve(files);
    // Each file's targets are noted in file order, and grouped by target at
    // the end, so that the walk writes in order rather than to every target.
    std::vector<std::pair<uint32_t, SFileSpec>> links;
    links.reserve(files);
    m_byName = CIndexTable(files);
    std::vector<bool> filesEntered(m_command.GetPartitionCnt());
    ForEachNamingFile(
        m_command, kNone,
        [&](SDepSpec const& dep, wxString const& key) {
            if (dep.refKind == SDepSpec::eRefByAddress && dep.status == CDepSpec::kStatus_Resolved)
            {
                if (!filesEntered[dep.partition])
                {
                    filesEntered[dep.partition] = true;
                    AddFileTargets(dep.partition);
                }
                if (const uint32_t* file = m_byAddress.Find(SFileSpec(dep.partition, dep.bank, dep.location)))
                    return *file;
            }
            const STargetKey name(dep.partition, NameOf(m_command, dep, key, m_names));
            return AddTarget(name, STargetHash()(name));
        },
        [&](Protocol::FileTransfer::CFile const& file, std::vector<uint32_t> const& named) {
            for (uint32_t target : named)
                links.emplace_back(target, file.GetSpec());
        },
        [&](SDepSpec const& dep) { m_byAddress.Prefetch(SFileSpec(dep.partition, dep.bank, dep.location)); });
    m_start.assign(m_targets.size() + 1, 0);
    for (auto const& link : links)
        ++m_start[link.first + 1];
    for (size_t i = 0; i < m_targets.size(); ++i)
        m_start[i + 1] += m_start[i];
    std::vector<uint32_t> next(m_start.begin(), m_start.end() - 1);
    m_referrers.resize(links.size());
    for (auto const& link : links)
        m_referrers[next[link.first]++] = link.second;
}

void CReferenceIndex::AddFileTargets(unsigned partition)
{
    // One walk over the partition in address order reads every file's name
    // once, in the order the files lie, where a look-up per dependency would
    // read them at random. A file, its name and its slot in the table of names
    // are begun in stages a few files ahead.
    CPartition const* image = m_command.GetPartitionConst(partition);
    if (!image)
        return;
    std::vector<std::pair<SFileSpec, Protocol::FileTransfer::CFile*>> files;
    image->GetFileListConst().EntriesInOrder(files);
    const auto nameOf = [&](size_t at) { return STargetKey(partition, ViewOf(files[at].second->GetName())); };
    std::vector<size_t> hashes(files.size());
    const auto hashAt = [&](size_t at) {
        hashes[at] = STargetHash()(nameOf(at));
        m_byName.Prefetch(hashes[at]);
    };
    for (size_t at = 0; at < kReadAhead / 2 && at < files.size(); ++at)
        hashAt(at);
    for (size_t at = 0; at < files.size(); ++at)
    {
        if (at + 2 * kReadAhead < files.size())
            __builtin_prefetch(&files[at + 2 * kReadAhead].second->GetName());
        if (at + kReadAhead < files.size())
            __builtin_prefetch(files[at + kReadAhead].second->GetName().wx_str());
        if (at + kReadAhead / 2 < files.size())
            hashAt(at + kReadAhead / 2);
        m_byAddress.Add(files[at].first, AddTarget(nameOf(at), hashes[at]));
    }
}

bool CReferenceIndex::IsTarget(size_t i, size_t hash, STargetKey const& name) const
{
    // The hash first: most targets a probe passes differ in it, and their
    // names are then not read.
    return m_targets[i].hash == hash && m_targets[i].name == name;
}

uint32_t CReferenceIndex::AddTarget(STargetKey const& name, size_t hash)
{
    if (!m_byName.HasRoom())
        m_byName.Grow([&](size_t i) { return m_targets[i].hash; });
    const size_t found = m_byName.FindOrAdd(hash, m_targets.size(), [&](size_t i) { return IsTarget(i, hash, name); });
    if (found == m_targets.size())
        m_targets.push_back({name, hash});
    return uint32_t(found);
}

int CReferenceIndex::FindTarget(SFileSpec const& target, size_t& found) const
{
    found = CIndexTable::npos;
    if (const uint32_t* atAddress = m_byAddress.Find(target))
    {
        found = *atAddress;
        return 0;
    }
    CPartition const* targetImage = m_command.GetPartitionConst(target.partition);
    CPartition::CFile* targetFile = nullptr;
    if (!targetImage || targetImage->GetFile(target, &targetFile) != 0 || !targetFile)
        return 3;
    const STargetKey name(target.partition, ViewOf(targetFile->GetName()));
    const size_t hash = STargetHash()(name);
    found = m_byName.Find(hash, [&](size_t i) { return IsTarget(i, hash, name); });
    return 0;
}

int CReferenceIndex::Get(SFileSpec const& target, SFileSpecList& referrers) const
{
    size_t found = 0;
    const int result = FindTarget(target, found);
    if (found != CIndexTable::npos)
        referrers.insert(referrers.end(), m_referrers.begin() + m_start[found], m_referrers.begin() + m_start[found + 1]);
    return result;
}

int CReferenceIndex::Count(SFileSpec const& target, unsigned& count) const
{
    size_t found = 0;
    const int result = FindTarget(target, found);
    count = found != CIndexTable::npos ? m_start[found + 1] - m_start[found] : 0;
    return result;
}

int CDepWalker::DoesDepsExist(Protocol::FileTransfer::CFile const& file, std::vector<SDepSpec>& present,
                              std::vector<SDepSpec>& missing) const
{
    if (file.GetDepState() == Protocol::FileTransfer::eDepStateNotRead)
        return 1;
    for (SDepSpec const& dep : file.GetDeps())
    {
        if (dep.status == CDepSpec::kStatus_NotInUse)
        {
            present.push_back(dep);
            continue;
        }
        if (dep.partition >= m_command.GetPartitionCnt())
            return 3;
        if (CDepSpec(m_command, dep, PartitionName(m_command, dep.partition), wxString()).DoesExist())
            present.push_back(dep);
        else
            missing.push_back(dep);
    }
    return 0;
}
}  // namespace Brusk::FileManager::Util
