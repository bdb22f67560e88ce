/*
 * Fills in the description of one organ model, all of it in the constructor: first the version
 * limits and backup kind, then the partitions, handed to Add one by one. Nothing here reads caps
 * beyond passing it to the base class, so the same partitions are built for every OS version.
 */
#include "External/Brusk/Product/NewerModels/Hobra3.h"

#include "External/Brusk/Product/OlderModels/ModelSetup.h"
#include "External/Brusk/Product/PartitionKinds.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using ModelSetup::TypeSpec;

CHobra3::CHobra3(SCaps const& caps) : CProductBase(wxS("Tavlo Hobra 3"), caps)
{
    m_versionMin = 100;
    m_versionRecommended = 112;
    m_versionMax = kVersionUnlimited;
    m_backupExt = CFileExtension(wxS("th3b"));
    m_backupDesc = wxS("Tavlo Hobra 3 Backup");

    // The pipe sounds' raw partition: shown only in show-all mode, takes no file.
    auto* pipeNative = new SPartition(kPartitionTypeNative, wxS("Pipe (Native)"), wxS("file"));
    pipeNative->m_backup = false;
    pipeNative->m_hidden = true;
    pipeNative->m_clavinetHack = false;
    pipeNative->m_splitPane = false;
    pipeNative->m_dedicatedBanks = false;
    pipeNative->m_colDate = true;
    pipeNative->m_colCategory = false;
    pipeNative->m_colVersion = true;
    Add(pipeNative);

    // Has a file type of its own, which the raw partition above lacks.
    auto* pipe = new SPartitionROMFlash(kPartitionTypeROMFlash, wxS("Pipe"), wxS("file"), TypeSpec(wxS("tpip")));
    pipe->m_colCategory = false;
    Add(pipe);

    auto* program = new SPartitionProgram(TypeSpec(wxS("th3p")));
    program->AddAsym(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("th3pbundle"))});
    ModelSetup::AddCategories(*program, {{18}, {20}, {19}, {26}, {17}});
    program->m_noSetCategory = true;
    Add(program);

    auto* live = new SPartitionLive(TypeSpec(wxS("th3l")));
    // Unlike the live partitions of CKaldo4 and CKaldo5, which keep the default, this one has its
    // backup flag cleared.
    live->m_backup = false;
    Add(live);
    Add(new SPartitionSettings(wxS("Settings"), TypeSpec(wxS("th3t"))));
    Add(new SPartitionNative(wxS("E2P FFS")));
}
}  // namespace Brusk::Product
