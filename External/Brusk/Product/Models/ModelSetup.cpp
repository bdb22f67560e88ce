#include "External/Brusk/Product/Models/ModelSetup.h"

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
    if (bank >= 1 && bank <= table.size())
        return table[bank - 1];
    return fallback;
}
}  // namespace Brusk::Product::ModelSetup
