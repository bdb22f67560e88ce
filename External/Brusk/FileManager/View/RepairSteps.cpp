/*
 * Adapts the repair classes to the interfaces through which the panes and the bundle feature reach
 * them. RegisterRepairSteps is the only way in: it installs three factories, and the adapters stay
 * private to the anonymous namespace. Calls go down from an adapter to the repair object it holds,
 * while texts, progress and button states come back up through the owner given at creation. In the
 * bundle case the restorer and its deletion page work on one shared CRestore, so a list built
 * through the restorer is the one the page is given.
 */
#include "External/Brusk/FileManager/View/RepairSteps.h"

#include "External/Brusk/FileManager/Feature/BundleRestore.h"
#include "External/Brusk/FileManager/Repair/AutoDelete.h"
#include "External/Brusk/FileManager/Repair/Restore.h"
#include "External/Brusk/FileManager/Repair/TranscodeHelper.h"
#include "External/Brusk/FileManager/View/PaneServices.h"

namespace Brusk::FileManager::View
{
namespace
{
// Holds its own helper, so the error text is read from the same object that handled the drop. A
// caller that wants the text has to keep the step until it has read it.
class CTranscodeStep final : public ITranscodeStep
{
public:
    explicit CTranscodeStep(Util::ITranscodeHelper& owner) : m_helper(owner) {}
    int OnFilesDropped(const CLocalFileCollection& files, EMode mode) override
    {
        // Only kModeAsk selects the asking mode; a value other than that converts without asking.
        return m_helper.OnFilesDropped(files, mode == kModeAsk ? Util::CTranscodeHelper::kMode_Ask
                                                               : Util::CTranscodeHelper::kMode_NoAsk);
    }
    wxString GetErrorText() const override { return m_helper.GetErrorText(); }

private:
    Util::CTranscodeHelper m_helper;
};

// The command is not part of the construction here: the user of the step passes it through
// Hack_ConnectCommandEx, whereas CBundleRestore connects its own in its constructor.
class CRestoreStep final : public IRestoreStep
{
public:
    explicit CRestoreStep(Util::IRestore& owner) : m_restore(&owner) {}
    void Hack_ConnectCommandEx(ICommandEx* command) override { m_restore.Hack_ConnectCommandEx(command); }
    int RestoreFiles(const std::set<Util::SRepairFile>& files, const std::set<SPaneSpec>& programs,
                     unsigned partition) override
    {
        return int(m_restore.RestoreFiles(files, programs, partition));
    }

private:
    Util::CRestore m_restore;
};
// The suggested-deletions page of the repair, in its bundle form, as the bundle wizard's page.
class CBundleAutoDeletePage final : public Feature::IBundleAutoDeletePage, private Util::IAutoDelete
{
public:
    // The page receives this object as its callback target while it is still being constructed.
    // m_owner is declared before m_page and so is already bound if the page calls back from its
    // constructor; keep that order.
    CBundleAutoDeletePage(wxWindow* parent, Feature::IBundleAutoDelete& owner, Util::CRestore& restore, int border,
                          const wxSize& size, const wxString& entity, const wxString& dependencies)
        : m_owner(owner),
          m_page(new Util::CAutoDeletePage(Util::kAutoDeletePageModeBundle, this, parent, &restore, border, size, entity,
                                           dependencies))
    {
    }
    wxWindow* GetWindow() override { return m_page; }
    void Populate() override { m_page->Populate(); }
    bool IsDownloadOnlyPrograms() const override { return m_page->IsDownloadOnlyPrograms(); }

private:
    // The page's callbacks end here and go on to the bundle wizard's side unchanged.
    void AutoDelete_AllowNext(bool allow) override { m_owner.AutoDelete_AllowNext(allow); }
    void AutoDelete_OnChange() override { m_owner.AutoDelete_OnChange(); }

    Feature::IBundleAutoDelete& m_owner;
    // The wx parent deletes the page, so there is no delete here. This wrapper has to stay alive
    // for as long as the page can call back into it.
    Util::CAutoDeletePage* m_page;  // a child of the wizard
};

// The repairer of missing sounds as the bundle feature's repairer: a sound a
// bundle only names is looked up by name and fetched from the Sound Library.
class CBundleRestore final : public Feature::IBundleRestore, private Util::IRestore
{
public:
    // Connecting the command here means that the restorer is ready for requests as soon as the
    // factory returns it.
    CBundleRestore(ICommandEx& command, Feature::IBundleRestoreOwner& owner)
        : m_command(command), m_owner(owner), m_restore(this)
    {
        m_restore.Hack_ConnectCommandEx(&command);
    }

    int64_t GetRequiredSizeFromLocalFile(const wxString& path) override
    {
        return m_restore.GetRequiredSizeFromLocalFile(path);
    }
    int64_t GetRequiredSizeFromLibrary(const wxString& name) override
    {
        return m_restore.GetRequiredSizeFromLibrary(name);
    }
    void ClearSuggestedDeleteList() override { m_restore.ClearSuggestedDeleteList(); }
    void BuildSuggestedDeleteList(const CPartition& partition, std::set<wxString> keep) override
    {
        m_restore.BuildSuggestedDeleteList(partition, keep);
    }
    bool PopulateSuggestedDeleteList(const CPartition& partition, std::set<const CInstrFile*> replaced,
                                     int64_t needed) override
    {
        return m_restore.PopulateSuggestedDeleteList(partition, replaced, needed);
    }
    const Util::CSuggestedFileList& GetSuggestedDeleteList() const override
    {
        return m_restore.GetSuggestedDeleteList();
    }
    int RequestDelete() override { return m_restore.RequestDelete(); }
    // Returns 0 when the repair was requested and 1 when it was not. An empty URL ends the test
    // early, so the restore is not asked at all for a name without a file in the library.
    int RequestRepair(const wxString& name, const wxString& partitionName) override
    {
        const wxString url = Feature::GetSoundLibraryQuery().GetFileUrlFromName(name);
        return !url.empty() && m_restore.RequestRepair(url, partitionName) ? 0 : 1;
    }
    int GetPartitionFromFileName(const wxString& name) override
    {
        return Feature::GetSoundLibraryQuery().PartitionOfFileName(&m_command, name);
    }
    // The page gets the address of m_restore, so this restorer must outlive the pages it creates.
    std::unique_ptr<Feature::IBundleAutoDeletePage> CreateAutoDeletePage(wxWindow* parent,
                                                                         Feature::IBundleAutoDelete& owner, int border,
                                                                         const wxSize& size, const wxString& entity,
                                                                         const wxString& dependencies) override
    {
        return std::make_unique<CBundleAutoDeletePage>(parent, owner, m_restore, border, size, entity, dependencies);
    }
    void GenerateAutoDeleteReport() override { Util::GenerateAutoDeleteReport(m_restore.GetSuggestedDeleteList()); }

private:
    void Restore_OnText(const wxString& text) override { m_owner.Restore_OnText(text); }
    void Restore_OnProgress(unsigned value) override { m_owner.Restore_OnProgress(value); }

    // Both references must outlive this object. They are declared before m_restore, which is
    // handed this object as its owner: m_owner is bound before m_restore can report anything, and
    // is still bound while m_restore is destroyed.
    ICommandEx& m_command;
    Feature::IBundleRestoreOwner& m_owner;
    mutable Util::CRestore m_restore;  // its list is only read through the const accessor
};
}  // namespace

// Has to run before a pane or the bundle feature asks for one of these steps. It builds no step
// itself; the factories capture nothing and make a new adapter, with its own repair object, on
// each call.
void RegisterRepairSteps()
{
    RegisterTranscodeStep([](Util::ITranscodeHelper& owner) { return std::make_unique<CTranscodeStep>(owner); });
    RegisterRestoreStep([](Util::IRestore& owner) { return std::make_unique<CRestoreStep>(owner); });
    Feature::IBundleRestore::S_SetFactory([](ICommandEx& command, Feature::IBundleRestoreOwner& owner) {
        return std::make_unique<CBundleRestore>(command, owner);
    });
}
}  // namespace Brusk::FileManager::View
