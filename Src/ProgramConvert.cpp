/*
 * Keeps a flag per partition for a failed version check, and a list of the partitions that wait
 * for conversion. OnPartitionCheck records the results; OnReady reads the flags and, through
 * DepsEnable, turns dependency and bundle features off or on again. Convert hands the list to the
 * connection. OnConnect has to come first, because it supplies the pointers, which are kept but
 * not owned here.
 */
#include "Src/ProgramConvert.h"

#include "External/Brusk/FileManager/View/Config.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "Src/MenuHandler.h"
#include "Src/Notebook.h"

#include <algorithm>

using Brusk::FileManager::View::IPartitionPage;

void CProgramConvert::OnConnect(IProgramConvert* owner, Brusk::ProtocolManager::CManager* connection,
                                CNotebook* notebook, CMenuHandler* menu)
{
    m_owner = owner;
    m_connection = connection;
    m_notebook = notebook;
    m_menu = menu;
}

void CProgramConvert::OnDisconnect()
{
    // Drops what belonged to this connection; the owner, notebook and menu pointers stay until the
    // next OnConnect.
    m_partitionsToConvert.clear();
    m_connection = nullptr;
    m_warningDismissed = false;
    m_conversionNeeded.fill(false);
    m_depsDisabled = false;
}

void CProgramConvert::OnPartitionCheck(IPartitionPage* page, ECheckResult result)
{
    m_lastCheckResult = result;
    const unsigned partition = page->GetPartition();
    const bool needed = result == ECheckResult::eCheckVersionFailed;
    // The bound protects the fixed array. A later good result sets the flag back to false.
    if (partition < kFlagCnt)
        m_conversionNeeded[partition] = needed;
    if (needed && std::ranges::find(m_partitionsToConvert, partition) == m_partitionsToConvert.end())
        m_partitionsToConvert.push_back(partition);
}

void CProgramConvert::OnReady()
{
    if (std::ranges::any_of(m_conversionNeeded, [](bool needed) { return needed; }))
    {
        DepsEnable(false);
        if (m_menu)
            m_menu->OnReady();
        m_depsDisabled = true;
    }
    else if (m_depsDisabled)
    {
        // Runs once per recovery: a connection that never had a failed check leaves the pages as
        // they are.
        m_depsDisabled = false;
        DepsEnable(true);
        if (m_menu)
            m_menu->OnReady();
    }
}

void CProgramConvert::DepsEnable(bool enable)
{
    if (!m_notebook || !m_menu || !m_owner)
        return;
    bool bundles = false;
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
    {
        auto* page = dynamic_cast<IPartitionPage*>(m_notebook->GetPage(i));
        if (!page)
            continue;
        if (enable)
            m_owner->SetPartitionConfig(page);
        else if (page->GetConfig().hasDependencies || page->GetConfig().hasReferences)
        {
            Brusk::FileManager::View::SConfig config = page->GetConfig();
            // Only these two fields change; the copy carries the page's other settings through
            // unaltered.
            config.hasDependencies = false;
            config.hasReferences = false;
            page->SetConfig(config);
        }
    }
    // Turning off leaves bundles false. Turning on needs file-transfer protocol 6, so 5 gives
    // false and 6 gives true.
    if (enable)
        bundles = m_connection && m_connection->GetProtocolVersion_FileTransfer() >= 6;
    m_menu->SetBundleSupported(bundles);
    if (m_menu->IsInspectorChecked())
        m_owner->ShowInspector(bundles);
}

void CProgramConvert::Convert()
{
    if (m_partitionsToConvert.empty() || !m_connection)
        return;
    std::vector<unsigned> partitions;
    // Emptied before the call, so partitions reported during it start a new list and a second
    // Convert has nothing to repeat.
    partitions.swap(m_partitionsToConvert);
    m_connection->Hack_ProgramConvert(partitions);
}
