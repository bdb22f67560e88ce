#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"

namespace Brusk::Protocol::FileTransfer
{
bool CFilePtrList::Add(CFile* file)
{
    return m_files.emplace(file->GetSpec(), file).second;
}

void CFilePtrList::Erase(const SFileSpec& spec)
{
    m_files.erase(spec);
}

CFile* CFilePtrList::Find(const SFileSpec& spec) const
{
    const auto it = m_files.find(spec);
    return it == m_files.end() ? nullptr : it->second;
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
    m_files.clear();
}
}  // namespace Brusk::Protocol::FileTransfer
