/*
 * Builds one native partition in the constructor and answers every partition lookup with it,
 * whatever name or index is asked for. Because the constructor stores that pointer, neither lookup
 * can return null.
 */
#include "External/Brusk/Product/Generic.h"

#include "External/Brusk/Product/CategoryNames.h"
#include "External/Brusk/Product/PartitionKinds.h"

namespace Brusk::Product
{
namespace GenericDetail
{
const wxString s_kGeneric = wxS("Generic");
// Program categories 0 to 46 and six more that show as "Undefined".
constexpr int kCategoryCnt = 53;
}  // namespace GenericDetail

CGeneric::CGeneric(SCaps const& caps) : CProductBase(GenericDetail::s_kGeneric, caps)
{
    m_versionMin = 0;
    m_versionRecommended = 0;
    m_versionMax = kVersionUnlimited;
    m_backupExt = FileSystem::CFileExtension(wxS("tbackup"));
    m_backupDesc = wxS("Tavlo Generic Backup");

    auto* partition = new SPartitionNative(GenericDetail::s_kGeneric);
    partition->m_backup = true;
    partition->m_hidden = false;
    partition->m_splitPane = true;
    for (int i = 0; i < GenericDetail::kCategoryCnt; ++i)
        partition->Category_Add(unsigned(i), SPartition::S_Category_GetName(i));
    // Both lookups return this same pointer, so the partition must stay in place as long as the
    // description is in use.
    m_generic = partition;
    Add(partition);
}

SPartition* CGeneric::GetPartitionByName(wxString const&)
{
    return m_generic;
}

// The index is not checked: 0 and 500 give the same partition.
SPartition const* CGeneric::GetPartition(unsigned) const
{
    return m_generic;
}
}  // namespace Brusk::Product
