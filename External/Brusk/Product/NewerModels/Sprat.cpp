/*
 * Sets up one instrument model entirely in its constructor: version limits, backup file kind, key
 * range and three partitions. The performance and program partitions each get a bundle kind with a
 * default dependency record and the same category list, while the settings partition gets neither.
 */
#include "External/Brusk/Product/NewerModels/Sprat.h"

#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/PartitionKinds.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

namespace SpratDetail
{
// Shared by the performance and program partitions, so a change to this list reaches both.
void AddCategories(SPartition& partition)
{
    ModelSetup::AddCategories(partition,
                              {{1}, {34}, {3}, {4}, {5}, {6}, {7}, {9}, {8}, {32}, {11}, {13}, {14}, {15}, {16}, {17}});
}
}  // namespace SpratDetail

CSprat::CSprat(SCaps const& caps) : CProductBase(wxS("Tavlo Jussa A1"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 134;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("tjab"));
    m_backupDesc = wxS("Tavlo Jussa A1 Backup");
    m_keyboardLoKey = 36;
    // Both ends count as keys, so 36 to 84 gives 84 - 36 + 1 = 49 keys.
    m_keyboardHiKey = 84;

    auto* performance =
        new SPartitionUserE2P(kPartitionTypePerformance, wxS("Performance"), wxS("performance"), TypeSpec(wxS("tjap")));
    performance->Add(CBundleInfo{true, wxS("Performance Bundle"), CFileExtension(wxS("tjapbundle"))},
                     SPartition::SDepInfo{});
    SpratDetail::AddCategories(*performance);
    Add(performance);

    auto* program = new SPartitionProgram(TypeSpec(wxS("tjas")));
    program->Add(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("tjasbundle"))}, SPartition::SDepInfo{});
    SpratDetail::AddCategories(*program);
    Add(program);

    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("tjat"))));
}
}  // namespace Brusk::Product
