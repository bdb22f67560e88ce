#include "External/Brusk/FileManager/View/RepairSteps.h"

#include "External/Brusk/FileManager/Repair/Restore.h"
#include "External/Brusk/FileManager/Repair/TranscodeHelper.h"
#include "External/Brusk/FileManager/View/PaneServices.h"

namespace Brusk::FileManager::View
{
namespace
{
class CTranscodeStep final : public ITranscodeStep
{
public:
    explicit CTranscodeStep(Util::ITranscodeHelper& owner) : m_helper(owner) {}
    int OnFilesDropped(const CLocalFileCollection& files, EMode mode) override
    {
        return m_helper.OnFilesDropped(files, mode == kModeAsk ? Util::CTranscodeHelper::kMode_Ask
                                                               : Util::CTranscodeHelper::kMode_NoAsk);
    }
    wxString GetErrorText() const override { return m_helper.GetErrorText(); }

private:
    Util::CTranscodeHelper m_helper;
};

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
}  // namespace

void RegisterRepairSteps()
{
    RegisterTranscodeStep([](Util::ITranscodeHelper& owner) { return std::make_unique<CTranscodeStep>(owner); });
    RegisterRestoreStep([](Util::IRestore& owner) { return std::make_unique<CRestoreStep>(owner); });
}
}  // namespace Brusk::FileManager::View
