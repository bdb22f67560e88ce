#pragma once

// What the bundle feature and its download wizard ask of the repairer of
// missing sounds: the room coming files take, the suggested deletions that
// make room, those deletions, the repair of sounds a bundle only names, and
// the wizard page that shows the suggestions. The repairer plugs in through
// S_SetFactory; until it does, a plain one keeps the suggestions and repairs
// nothing.

#include "External/Brusk/FileManager/Feature/BundleUtil.h"

#include <wx/gdicmn.h>

#include <functional>
#include <memory>
#include <set>

class wxWindow;

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}

namespace Brusk::FileManager::Util
{
class CSuggestedFileList;
}

namespace Brusk::FileManager::Feature
{
// The wizard that holds the suggested-deletions page.
class IBundleAutoDelete
{
public:
    virtual void AutoDelete_AllowNext(bool allow) = 0;
    virtual void AutoDelete_OnChange() = 0;

protected:
    ~IBundleAutoDelete() = default;
};

// The suggested-deletions page; its window belongs to the parent given at creation.
class IBundleAutoDeletePage
{
public:
    virtual ~IBundleAutoDeletePage() = default;
    virtual wxWindow* GetWindow() = 0;
    virtual void Populate() = 0;
    // The user chose to download only the programs instead of deleting.
    virtual bool IsDownloadOnlyPrograms() const = 0;
};

// The bundle feature's owner of text and progress reports of the repairer.
class IBundleRestoreOwner
{
public:
    virtual void Restore_OnText(const wxString& text) = 0;
    virtual void Restore_OnProgress(unsigned percent) = 0;

protected:
    ~IBundleRestoreOwner() = default;
};

class IBundleRestore : public Util::IRequiredSize
{
public:
    using CInstrFile = Protocol::FileTransfer::CFile;
    using Factory = std::function<std::unique_ptr<IBundleRestore>(ICommandEx& command, IBundleRestoreOwner& owner)>;

    virtual ~IBundleRestore() = default;

    virtual void ClearSuggestedDeleteList() = 0;
    virtual void BuildSuggestedDeleteList(const CPartition& partition, std::set<wxString> keep) = 0;
    // True when the suggestions free less than needed.
    virtual bool PopulateSuggestedDeleteList(const CPartition& partition, std::set<const CInstrFile*> replaced,
                                             int64_t needed) = 0;
    virtual const Util::CSuggestedFileList& GetSuggestedDeleteList() const = 0;
    // Queues the deletion of the suggested files; 0 when queued.
    virtual int RequestDelete() = 0;
    // Fetches a sound the bundle only names and sends it to the partition; 0 when started.
    virtual int RequestRepair(const wxString& name, const wxString& partitionName) = 0;
    // The partition a sound file of that name belongs in, or -1.
    virtual int GetPartitionFromFileName(const wxString& name) = 0;
    virtual std::unique_ptr<IBundleAutoDeletePage> CreateAutoDeletePage(wxWindow* parent, IBundleAutoDelete& owner,
                                                                        int border, const wxSize& size,
                                                                        const wxString& entity,
                                                                        const wxString& dependencies) = 0;
    // Writes the suggested deletions as a page and opens it.
    virtual void GenerateAutoDeleteReport() = 0;

    static std::unique_ptr<IBundleRestore> S_Create(ICommandEx& command, IBundleRestoreOwner& owner);
    // An empty factory returns to the plain repairer.
    static void S_SetFactory(Factory factory);
};
}  // namespace Brusk::FileManager::Feature
