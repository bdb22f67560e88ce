#pragma once

// Tracks which partitions of the connected instrument hold programs of an
// older format, switches the views' dependency features off while any does,
// and starts their conversion when the user asks for it.

#include "External/Brusk/ProtocolManager/Callback.h"

#include <array>
#include <vector>

class CMenuHandler;
class CNotebook;

namespace Brusk::FileManager::View
{
class IPartitionPage;
}
namespace Brusk::ProtocolManager
{
class CManager;
}

// What the conversion glue asks of the main window.
class IProgramConvert
{
public:
    // Rebuilds a page's view settings from the model and the connection.
    virtual void SetPartitionConfig(Brusk::FileManager::View::IPartitionPage* page) = 0;
    virtual void ShowInspector(bool show) = 0;

protected:
    ~IProgramConvert() = default;
};

class CProgramConvert
{
public:
    using ECheckResult = Brusk::ProtocolManager::ICallback::ECheckResult;
    static constexpr unsigned kFlagCnt = 32;

    void OnConnect(IProgramConvert* owner, Brusk::ProtocolManager::CManager* connection, CNotebook* notebook,
                   CMenuHandler* menu);
    void OnDisconnect();
    void OnPartitionCheck(Brusk::FileManager::View::IPartitionPage* page, ECheckResult result);
    void OnReady();
    void DepsEnable(bool enable);
    void Convert();
    // Nothing lets the user dismiss the warning yet, so this stays false.
    bool WasDisableDepWarningDismissedByUser() const
    {
        return m_lastCheckResult == ECheckResult::eCheckVersionFailed && m_warningDismissed;
    }
    const std::vector<unsigned>& GetPartitionsToConvert() const { return m_partitionsToConvert; }

private:
    std::vector<unsigned> m_partitionsToConvert;
    bool m_warningDismissed = false;
    std::array<bool, kFlagCnt> m_conversionNeeded{};
    bool m_depsDisabled = false;
    Brusk::ProtocolManager::CManager* m_connection = nullptr;
    CNotebook* m_notebook = nullptr;
    CMenuHandler* m_menu = nullptr;
    IProgramConvert* m_owner = nullptr;
    ECheckResult m_lastCheckResult = ECheckResult::eCheckOk;
};
