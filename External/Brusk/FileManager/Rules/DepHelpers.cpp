#include "External/Brusk/FileManager/Rules/DepHelpers.h"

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
    constexpr int kLookAhead = 8;
    std::vector<wxString> keys;
    for (unsigned i = 0; i < command.GetPartitionCnt(); ++i)
        keys.push_back(PartitionName(command, i));
    std::vector<decltype(targetOf(std::declval<SDepSpec const&>(), keys[0]))> named;
    for (unsigned i = 0; i < command.GetPartitionCnt(); ++i)
    {
        CPartition const* image = command.GetPartitionConst(i);
        if (!image || !image->GetProps().IsDepsSupported())
            continue;
        // The look-ups of the targets a few files ahead are begun early, so
        // that in a large image they do not wait on memory one at a time.
        auto ahead = image->Begin();
        for (int i = 0; i < kLookAhead && ahead != image->End(); ++i)
            ++ahead;
        for (auto it = image->Begin(); it != image->End(); ++it)
        {
            if (ahead != image->End())
            {
                if (ahead->second->GetDepState() == Protocol::FileTransfer::eDepStateValid)
                    for (SDepSpec const& dep : ahead->second->GetDeps())
                        if (dep.refKind == SDepSpec::eRefByAddress && dep.partition < keys.size())
                            prefetch(dep);
                ++ahead;
            }
            Protocol::FileTransfer::CFile const& file = *it->second;
            if (file.GetDepState() != Protocol::FileTransfer::eDepStateValid)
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
    m_links.reserve(files);
    m_byName = CIndexTable(files);
    ForEachNamingFile(
        m_command, kNone,
        [&](SDepSpec const& dep, wxString const& key) {
            // A file named at an address seen before is found without reading its name.
            const bool atAddress = dep.refKind == SDepSpec::eRefByAddress && dep.status == CDepSpec::kStatus_Resolved;
            const SFileSpec address(dep.partition, dep.bank, dep.location);
            if (atAddress)
                if (const uint32_t* seen = m_byAddress.Find(address))
                    return *seen;
            const size_t storedBefore = m_names.size();
            const STargetKey name(dep.partition, NameOf(m_command, dep, key, m_names));
            const uint32_t target = AddTarget(name);
            // Nothing stored: the name was read in the file at the address.
            if (atAddress && m_names.size() == storedBefore)
                m_byAddress.Add(address, target);
            return target;
        },
        [&](Protocol::FileTransfer::CFile const& file, std::vector<uint32_t> const& named) {
            for (uint32_t target : named)
            {
                const uint32_t at = uint32_t(m_links.size());
                m_links.push_back({file.GetSpec(), kEndOfChain});
                ++m_targets[target].count;
                SChain& chain = m_targets[target].chain;
                if (chain.first == kEndOfChain)
                    chain.first = at;
                else
                    m_links[chain.last].next = at;
                chain.last = at;
            }
        },
        [&](SDepSpec const& dep) {
            const SFileSpec address(dep.partition, dep.bank, dep.location);
            m_byAddress.Prefetch(address);
            PrefetchFile(m_command, dep);
        });
}

bool CReferenceIndex::IsTarget(size_t i, size_t hash, STargetKey const& name) const
{
    // The hash first: most targets a probe passes differ in it, and their
    // names are then not read.
    return m_targets[i].hash == hash && m_targets[i].name == name;
}

uint32_t CReferenceIndex::AddTarget(STargetKey const& name)
{
    if (!m_byName.HasRoom())
        m_byName.Grow([&](size_t i) { return m_targets[i].hash; });
    const size_t hash = STargetHash()(name);
    const size_t found = m_byName.FindOrAdd(hash, m_targets.size(), [&](size_t i) { return IsTarget(i, hash, name); });
    if (found == m_targets.size())
        m_targets.push_back({name, hash, {kEndOfChain, kEndOfChain}, 0});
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
        for (uint32_t i = m_targets[found].chain.first; i != kEndOfChain; i = m_links[i].next)
            referrers.push_back(m_links[i].file);
    return result;
}

int CReferenceIndex::Count(SFileSpec const& target, unsigned& count) const
{
    size_t found = 0;
    const int result = FindTarget(target, found);
    count = found != CIndexTable::npos ? m_targets[found].count : 0;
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
