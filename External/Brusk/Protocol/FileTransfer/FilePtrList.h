#pragma once

#include "External/Brusk/Protocol/FileTransfer/AddressTable.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"

#include <map>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
// A partition's files in address order. The list does not own its files by
// itself: whoever fills it ends it with Free (deletes them) or Clear (does not).
class CFilePtrList
{
public:
    using Map = std::map<SFileSpec, CFile*>;
    using ConstIterator = Map::const_iterator;
    using ConstReverseIterator = Map::const_reverse_iterator;

    unsigned GetCnt() const { return unsigned(m_files.size()); }

    // Stores the file under its address unless that address is taken; then
    // the list keeps its file and returns false, and the caller still owns
    // the one it passed.
    bool Add(CFile* file);
    // Removes the entry; the file is not deleted.
    void Erase(const SFileSpec& spec);
    CFile* Find(const SFileSpec& spec) const;
    // Starts reading what a Find of spec reads first, for one that follows soon.
    void Prefetch(const SFileSpec& spec) const { m_byAddress.Prefetch(spec); }
    // Appends every entry in address order, as Begin to End gives them, read
    // from memory that lies in that order rather than from the tree's nodes.
    void EntriesInOrder(std::vector<std::pair<SFileSpec, CFile*>>& out) const { m_byAddress.EntriesInOrder(out); }
    // Adds a copy of every file of other; existing entries stay.
    void Copy(const CFilePtrList& other);

    ConstIterator Begin() const { return m_files.begin(); }
    ConstIterator End() const { return m_files.end(); }
    ConstReverseIterator RBegin() const { return m_files.rbegin(); }
    ConstReverseIterator REnd() const { return m_files.rend(); }

    void Clear()
    {
        m_files.clear();
        m_byAddress.Clear();
    }
    void Free();

private:
    Map m_files;
    // The same entries by address alone: a look-up in a large partition stays
    // a probe or two rather than a walk down the ordered tree.
    CAddressTable<CFile*> m_byAddress;
};
}  // namespace Brusk::Protocol::FileTransfer
