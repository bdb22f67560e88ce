#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"

namespace Brusk::Protocol::FileTransfer
{
bool CFilePtrList::Add(CFile* file)
{
    if (!m_files.emplace(file->GetSpec(), file).second)
        return false;
    m_byAddress.Add(file->GetSpec(), file);
    return true;
}

void CFilePtrList::Erase(const SFileSpec& spec)
{
    m_files.erase(spec);
    m_byAddress.Erase(spec);
}

CFile* CFilePtrList::Find(const SFileSpec& spec) const
{
    CFile* const* file = m_byAddress.Find(spec);
    return file ? *file : nullptr;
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
