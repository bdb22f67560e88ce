#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"

namespace Brusk::Protocol::FileTransfer
{
bool CFilePtrList::Add(CFile* file)
{
    if (!m_files.emplace(file->GetSpec(), file).second)
        return false;
    m_byAddress.emplace(file->GetSpec(), file);
    return true;
}

void CFilePtrList::Erase(const SFileSpec& spec)
{
    m_files.erase(spec);
    m_byAddress.erase(spec);
}

CFile* CFilePtrList::Find(const SFileSpec& spec) const
{
    const auto it = m_byAddress.find(spec);
    return it == m_byAddress.end() ? nullptr : it->second;
}

void CFilePtrList::Copy(const CFilePtrList& other)
{
    for (const auto& entry : other.m_files)
    {
        CFile* copy = new CFile(*entry.second);
        // A copy whose address this list already holds is not kept, and
        // nobody else would ever free it.
        if (!Add(copy))
            delete copy;
    }
}

void CFilePtrList::Free()
{
    for (auto& entry : m_files)
        delete entry.second;
    Clear();
}
}  // namespace Brusk::Protocol::FileTransfer
