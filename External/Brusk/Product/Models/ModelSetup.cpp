/*
 * Shared steps for building and editing partitions, plus the bank lookup behind the piano location
 * converters. The editing helpers change the partition they are given in place, while the
 * converter chain only computes: ConvertPianoLocation filters by type and stream, then MapBank
 * picks the bank.
 */
#include "External/Brusk/Product/Models/ModelSetup.h"

#include "External/Brusk/Product/PartitionKinds.h"

#include <memory>
#include <vector>

namespace Brusk::Product::ModelSetup
{
CFileSpec TypeSpec(wxChar const* type)
{
    return CFileSpec(FileSystem::CFileType(wxString(type)));
}

void AddCategories(SPartition& partition, std::initializer_list<SCategory> categories)
{
    for (SCategory const& category : categories)
        partition.Category_Add(category.id, category.name ? wxString(category.name)
                                                          : SPartition::S_Category_GetName(int(category.id)));
}

// The list can only append, so the old checks are cloned, removed and adopted again behind the new
// one: A, B with C gives C, A, B. Order matters because CCheckList stops at the first failure. The
// check passed in must not be an item of this list, since those are deleted before it is cloned.
void InsertCheckFront(SPartition& partition, CCheck const& check)
{
    std::vector<std::unique_ptr<CCheck>> kept;
    while (!partition.m_checks.IsEmpty())
    {
        kept.emplace_back(partition.m_checks.Get(0).Clone());
        partition.m_checks.Remove(0);
    }
    partition.m_checks.Add(check);
    for (auto& item : kept)
        partition.m_checks.Adopt(item.release());
}

void RemoveAllChecks(SPartition& partition)
{
    while (!partition.m_checks.IsEmpty())
        partition.m_checks.Remove(0);
}

bool RemoveFileSpec(SPartition& partition, CFileSpec const& spec)
{
    const int index = partition.m_fileSpecs.Find(spec);
    if (index < 0)
        return false;
    partition.m_fileSpecs.Remove(size_t(index));
    return true;
}

unsigned MapBank(std::span<unsigned const> table, unsigned bank, unsigned fallback)
{
    // Bank 0 must fail this test, or bank - 1 would wrap around.
    if (bank >= 1 && bank <= table.size())
        return table[bank - 1];
    return fallback;
}

bool IsPianoStream(FileStream::EStreamType stream)
{
    return stream == FileStream::kStreamType_VBIN || stream == FileStream::kStreamType_TSP;
}

int ConvertPianoLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned bank,
                         unsigned entry, std::span<unsigned const> table, unsigned fallback, unsigned* newBank,
                         unsigned* newEntry)
{
    // Result 1 leaves both outputs unwritten.
    if (type != SPartitionPianoV5::S_GetType() || !IsPianoStream(stream))
        return 1;
    *newBank = MapBank(table, bank, fallback);
    *newEntry = entry;
    return 0;
}
}  // namespace Brusk::Product::ModelSetup
