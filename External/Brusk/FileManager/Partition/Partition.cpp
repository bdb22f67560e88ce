#include "External/Brusk/FileManager/Partition/Partition.h"

#include "External/Brusk/FileManager/Util/PostInfoHook.h"

#include <algorithm>

namespace Brusk::FileManager
{
CPartition::CPartition(CPartition const& other)
    : m_valid(other.m_valid), m_dirty(other.m_dirty), m_inSync(other.m_inSync), m_registered(other.m_registered),
      m_fullListing(other.m_fullListing), m_dedicatedBanks(other.m_dedicatedBanks),
      m_invalidateEnabled(other.m_invalidateEnabled), m_listingFailed(other.m_listingFailed),
      m_relistAsked(other.m_relistAsked), m_info(other.m_info), m_beginCnt(other.m_beginCnt),
      m_organizeUniqueNames(other.m_organizeUniqueNames), m_postInfoHook(other.m_postInfoHook)
{
    for (auto it = other.Begin(); it != other.End(); ++it)
        Insert(*it->second, false);
}

CPartition::~CPartition()
{
    FreeFileList();
}

void CPartition::SetInfo(CPartInfo const& info)
{
    m_info = info;
    if (m_postInfoHook)
        m_postInfoHook->OnPartInfo(m_info);
}

void CPartition::SetFileList(CFilePtrList const& files)
{
    FreeFileList();
    // What the instrument lists it holds, also two files of one unique name
    // (a replacement written beside the file it replaces that could not take
    // its place): organizing the names would hide the file it still holds.
    for (auto it = files.Begin(); it != files.End(); ++it)
        Insert(*it->second, false);
}

void CPartition::FreeFileList()
{
    m_files.Free();
    m_index.clear();
}

CPartition::EAddResult CPartition::AddFile(CFile const& file)
{
    return Insert(file, m_organizeUniqueNames);
}

CPartition::EAddResult CPartition::Insert(CFile const& file, bool organize)
{
    // Checked first: a copy the list would refuse must leave no trace in the
    // index, nor push another file out of it.
    if (m_files.Find(file.GetSpec()))
        return kAdd_AddressTaken;
    auto* copy = new CFile(file);
    if (IsNamesUnique())
    {
        const wxString name = copy->GetName();
        // Only the file the name finds is pushed out: it is the one a download
        // replaces; another of the name (a copy) stays on the instrument.
        CFile* found = nullptr;
        if (organize && GetFile(name, &found, kCase_Sensitive) == 0)
            RemoveFile(SFileSpec(found->GetSpec()));
        m_index.emplace(name, copy);
    }
    m_files.Add(copy);
    return kAdd_Added;
}

int CPartition::RemoveFile(SFileSpec const& spec)
{
    CFile* file = m_files.Find(spec);
    if (!file)
        return 2;
    const wxString name = file->GetName();
    m_files.Erase(spec);
    if (IsNamesUnique())
        Unindex(name, file);
    delete file;
    return 0;
}

void CPartition::Unindex(wxString const& name, CFile const* file)
{
    const auto [first, last] = m_index.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (it->second == file)
        {
            m_index.erase(it);
            return;
        }
}

int CPartition::GetFile(SFileSpec const& spec, CFile** out) const
{
    *out = m_files.Find(spec);
    return *out ? 0 : 1;
}

int CPartition::GetFile(wxString const& name, CFile** out, ECase matchCase) const
{
    if (matchCase == kCase_Sensitive && IsNamesUnique())
    {
        const auto [first, last] = m_index.equal_range(name);
        if (first == last)
            return 1;
        CFile* found = first->second;
        for (auto it = std::next(first); it != last; ++it)
            if (it->second->GetSpec() < found->GetSpec())
                found = it->second;
        *out = found;
        return 0;
    }
    for (auto it = Begin(); it != End(); ++it)
    {
        wxString const& own = it->second->GetName();
        if (own.length() != name.length())
            continue;
        if (matchCase == kCase_Sensitive ? own == name : own.CmpNoCase(name) == 0)
        {
            *out = it->second;
            return 0;
        }
    }
    return 1;
}

int CPartition::PreExec_Download(CFile const& file, unsigned blocks, bool deletedApart)
{
    Insert(file, m_organizeUniqueNames && !deletedApart);
    m_info.m_fileCnt += 1;
    m_info.m_freeBlocks -= blocks;
    m_info.m_usedBlocks += blocks;
    m_dirty = true;
    m_inSync = false;
    return 0;
}

int CPartition::RemoveFileCounted(SFileSpec const& spec, unsigned blocks, unsigned* freeTarget)
{
    m_dirty = true;
    m_inSync = false;
    if (RemoveFile(spec) != 0)
        return 2;
    m_info.m_fileCnt -= 1;
    m_info.m_usedBlocks -= blocks;
    if (freeTarget)
        *freeTarget += blocks;
    return 0;
}

int CPartition::PreExec_DeleteQueued(SFileSpec const& spec, unsigned blocks)
{
    return RemoveFileCounted(spec, blocks, &m_info.m_freeBlocks);
}

int CPartition::PreExec_Delete(SFileSpec const& spec, unsigned blocks)
{
    return PreExec_Delete(spec, blocks, GetProps().IsEraseSupported() ? kBlockMode_Deleted : kBlockMode_Free);
}

int CPartition::PreExec_Delete(SFileSpec const& spec, unsigned blocks, EBlockMode mode)
{
    unsigned* target = nullptr;
    if (mode == kBlockMode_Free)
        target = &m_info.m_freeBlocks;
    else if (mode == kBlockMode_Deleted)
        target = &m_info.m_deletedBlocks;
    return RemoveFileCounted(spec, blocks, target);
}

int CPartition::PreExec_Erase(unsigned blocks)
{
    m_inSync = false;
    return PostExec_Erase(blocks);
}

int CPartition::PostExec_Erase(unsigned blocks)
{
    m_info.m_deletedBlocks -= blocks;
    m_info.m_freeBlocks += blocks;
    m_dirty = true;
    return 0;
}

int CPartition::PreExec_Move(SFileSpec const& from, SFileSpec const& to)
{
    CFile* file = m_files.Find(from);
    if (!file)
        return 1;
    // Re-filing onto another file's address would orphan the moved one.
    if (from != to && m_files.Find(to))
        return 1;
    m_files.Erase(from);
    file->SetSpec(to);
    m_files.Add(file);
    m_dirty = true;
    m_inSync = false;
    return 0;
}

int CPartition::PreExec_Swap(SFileSpec const& a, SFileSpec const& b)
{
    CFile* first = m_files.Find(a);
    CFile* second = m_files.Find(b);
    if (!first && !second)
        return 1;
    // The instrument swaps a file with an empty place as well: the file moves.
    m_files.Erase(a);
    m_files.Erase(b);
    if (first)
    {
        first->SetSpec(b);
        m_files.Add(first);
    }
    if (second)
    {
        second->SetSpec(a);
        m_files.Add(second);
    }
    m_dirty = true;
    m_inSync = false;
    return 0;
}

int CPartition::PreExec_SetName(SFileSpec const& spec, wxString const& name)
{
    CFile* file = m_files.Find(spec);
    if (!file)
        return 1;
    if (file->GetName() == name)
        return 0;
    if (IsNamesUnique())
    {
        Unindex(file->GetName(), file);
        m_index.emplace(name, file);
    }
    file->SetName(name);
    m_dirty = true;
    return 0;
}

int CPartition::PreExec_SetCategory(SFileSpec const& spec, unsigned category)
{
    CFile* file = m_files.Find(spec);
    if (!file)
        return 1;
    file->SetCategory(category);
    m_dirty = true;
    return 0;
}

int CPartition::PostExec_SetFileInfo(CFile const& file, bool keep)
{
    // The record may be one of this image's own files: copy before removing.
    const CFile update(file);
    RemoveFile(update.GetSpec());
    // The instrument's answer for one place says nothing of the others.
    if (keep)
        Insert(update, false);
    m_dirty = true;
    return 0;
}

int CPartition::PostExec_SetDeps(SFileSpec const& spec, EDepState state, std::vector<SDepSpec> const& deps)
{
    CFile* file = m_files.Find(spec);
    if (!file)
        return 1;
    file->SetDepState(state);
    file->SetDeps(deps);
    m_dirty = true;
    return 0;
}
}  // namespace Brusk::FileManager
