/*
 * Runs a program conversion as a small state machine driven by the connection's reports.
 * Convert(partitions) starts re-reading the partitions; the next OnReady calls Convert(), which
 * picks the outdated programs, queues their convert steps under the queue lock and unlocks it.
 * OnCommandCompleted then counts the successes down and sets the completed or cancelled phase, and
 * the following OnReady ends the run. OnDone and the two-argument OnError both reset the state and
 * tell the owner that the feature has completed.
 */
#include "External/Brusk/FileManager/Feature/ProgramConvert.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Util.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/Product/Product.h"

#include <wx/msgdlg.h>

namespace Brusk::FileManager::Feature
{
namespace
{
const wxString kCompleted = wxS("Conversion completed sucessfully.");
const wxString kCancelled = wxS("Conversion cancelled.");
// The views select the converted programs only when there are few of them.
constexpr size_t kMaxFocus = 19;
}  // namespace

// Also empties m_converted and m_unread, so whatever an ending needs from them must be taken
// before this call.
void CProgramConvert::Reset()
{
    m_state = kPhase_Idle;
    m_remaining = 0;
    m_converted.clear();
    m_partitions.clear();
    m_unread.clear();
    m_progCalc->Reset();
}

int CProgramConvert::Convert(const std::vector<uint32_t>& partitions)
{
    if (partitions.empty())
        return 3;
    if (m_state != kPhase_Idle)
        return 2;
    Reset();
    // Two progress stages: a small one for the re-reading and a medium one for the conversion,
    // entered by IncStage in Convert().
    m_progCalc->AddStage(CProgCalc::kWeightSmall);
    m_progCalc->AddStage(CProgCalc::kWeightMedium);
    m_partitions = partitions;
    const ICommand::EResult result = m_command.GetPartitionStatesAndFileListsAsync();
    if (result != ICommand::kResult_Success)
    {
        // A refused start never reached Feature_OnStarted, so the owner gets a status text but no
        // Feature_OnCompleted.
        m_state = kPhase_Idle;
        m_owner.Feature_SetStatusLabel(
            this, wxString::Format(wxS("Unable to synchronize: %s"), m_command.GetCommandErrorString(result)));
        Reset();
        return 4;
    }
    m_state = kPhase_Synchronizing;
    m_owner.Feature_OnStarted(this);
    m_owner.Feature_SetStatusLabel(this, wxS("Synchronizing..."));
    return 0;
}

void CProgramConvert::Convert()
{
    if (m_state != kPhase_Synchronizing)
    {
        m_owner.Feature_SetStatusLabel(this, wxS("Cannot start conversion."));
        return;
    }
    m_progCalc->IncStage();
    // A lock held elsewhere is not ours to abort: its queued steps belong to
    // someone else.
    if (!m_command.Queue_Lock())
        return OnError(wxS("Unable to lock queue."));

    const Util::CDepWalker walker(m_command);
    int missingCnt = 0;
    int32_t queued = 0;
    for (const uint32_t partition : m_partitions)
    {
        const CPartition* image = m_command.GetPartitionConst(partition);
        const Product::SPartition* described = Product::Get() ? Product::Get()->GetPartition(partition) : nullptr;
        if (!image || !described)
            continue;
        // With 0 here nothing in the partition is converted, since no unsigned version is below
        // it. With 400, for example, version 399 is queued and 400 is skipped.
        const unsigned linkVersion = described->m_convertBelowVersion;
        SFileSpecList requests;
        for (auto it = image->Begin(); it != image->End(); ++it)
        {
            const Protocol::FileTransfer::CFile& file = *it->second;
            if (linkVersion > 0 && file.GetStatus() != 0 && file.GetName() == Protocol::FileTransfer::kUnreadFileName)
            {
                // Bank and location count from zero and are shown from one: bank 0, location 4
                // reads 1:5.
                const SFileSpec& at = file.GetSpec();
                m_unread += wxString::Format(wxS("The %s at %u:%u of the %s partition could not be read, and was not "
                                                 "converted.\n"),
                                             described->GetEntityName(), at.bank + 1, at.location + 1,
                                             image->GetName());
                continue;
            }
            if (file.GetStatus() != 0 || file.GetVersion() >= linkVersion)
                continue;
            requests.push_back(file.GetSpec());
            std::vector<SDepSpec> present, missing;
            walker.DoesDepsExist(file, present, missing);
            // Counts programs, not sounds: a program missing three sounds adds one. It stays
            // queued either way, as the count only decides whether the user is asked.
            if (!missing.empty())
                ++missingCnt;
        }
        if (requests.empty())
            continue;
        m_remaining += int32_t(requests.size());
        queued += int32_t(requests.size());
        // One refused request ends the whole run, including the steps queued for earlier
        // partitions.
        if (m_command.ConvertAsync(requests) != ICommand::kResult_Success)
        {
            m_command.Queue_Abort();
            return OnCommandError(wxS("Unable to convert file."));
        }
    }

    if (missingCnt > 0)
    {
        // Asked while the queue is still locked, so that any answer but Yes can still drop the
        // queued steps.
        wxMessageDialog ask(nullptr,
                            wxString::Format(wxS("%d of the programs to be converted cannot find their used pianos / "
                                                 "samples. Since the old programs are based on location, this means "
                                                 "that the piano / sample locations are empty."),
                                             missingCnt) +
                                wxS("\n\nYou will have to relink the programs manually after the conversion by "
                                    "using the \"Relink\" command on the toolbar or menu.\n\nDo you wish to proceed "
                                    "with the conversion?"),
                            wxString(), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
        const int answer = ShowModal(ask);
        if (IsClosing())
            return;
        if (answer != wxID_YES)
        {
            m_command.Queue_Abort();
            return OnDone(kCancelled);
        }
    }

    // Set before the unlock, so that a phase set by a completion arriving during that call would
    // not be overwritten.
    m_state = kPhase_Converting;
    if (!m_command.Queue_UnLock())
    {
        m_command.Queue_Abort();
        return OnError(wxS("Unable to unlock queue."));
    }
    // No convert completion will ever arrive to end an empty conversion.
    if (queued == 0)
        Finish();
}

void CProgramConvert::Finish()
{
    if (m_unread.empty())
        return OnDone(kCompleted);
    // Built as a separate string because OnError resets m_unread before it shows the detail.
    const wxString detail = m_unread + wxS("\nPlease try the conversion again.");
    OnError(wxS("Conversion failed: not every program could be read."), detail);
}

void CProgramConvert::OnReady()
{
    // While converting, a ready report changes nothing; the run ends here only after a completion
    // has moved the phase on.
    if (m_state == kPhase_Synchronizing)
        Convert();
    else if (m_state == kPhase_Completed)
        Finish();
    else if (m_state == kPhase_Cancelled)
        OnDone(kCancelled);
}

void CProgramConvert::OnState(unsigned, ICallback::EState state, const wxString& text)
{
    // When idle, a lost connection is no failure of this feature and is not reported.
    if ((state == kState_Disconnected || state == kState_Error || state == kState_Unrecoverable) &&
        m_state != kPhase_Idle)
        OnError(text);
}

void CProgramConvert::OnCommandStarted(unsigned, ECommand command, const wxString&)
{
    if (command != kCommand_Convert || m_state == kPhase_Idle)
        return;
    m_owner.Feature_SetStatusLabel(this, wxS("Converting..."));
    // The cancel button is set here, once a convert step starts, and not during the re-reading.
    m_owner.Feature_CancelEnable(this, m_command.IsCancelSupported(kCommand_Convert));
}

bool CProgramConvert::OnCommandProgress(unsigned, ECommand, const SInfo& info)
{
    if (m_state == kPhase_Idle)
        return false;
    SInfo total;
    // The percentage of the current command is mapped into the total over both stages; a true
    // result passes on the user's cancel.
    total.percent = m_progCalc->GetTotalProgress(info.percent);
    return m_owner.Feature_SetProgress(this, total) != 0;
}

void CProgramConvert::OnCommandCompleted(const SCmdInfo& info)
{
    if (m_state == kPhase_Idle || info.command != kCommand_Convert)
        return;
    if (info.result == kResult_Cancelled)
        m_state = kPhase_Cancelled;
    else if (info.result == kResult_Success)
    {
        m_converted.push_back(info.spec);
        // The count spans all partitions: with two programs queued in one and one in another it
        // runs 3, 2, 1, 0, and the last success completes the run.
        if (--m_remaining == 0)
            m_state = kPhase_Completed;
    }
}

void CProgramConvert::OnDone(const wxString& text)
{
    // Must precede Reset, which clears the list. Up to 19 programs are selected; with 20 the
    // selection is left alone.
    if (!m_converted.empty() && m_converted.size() <= kMaxFocus)
        m_owner.Feature_SetFocus(this, m_converted);
    Reset();
    SInfo done;
    done.percent = 100.0;
    m_owner.Feature_SetProgress(this, done);
    m_owner.Feature_SetStatusLabel(this, text);
    m_owner.Feature_CancelEnable(this, false);
    m_owner.Feature_OnCompleted(this);
}

void CProgramConvert::OnError(const wxString& status, const wxString& detail)
{
    // Resetting first makes the phase idle, so reports that arrive while the owner shows the error
    // are ignored instead of failing the run twice.
    Reset();
    m_owner.Feature_CancelEnable(this, false);
    m_owner.Feature_OnCompleted(this);
    m_owner.Feature_SetStatusLabel(this, status);
    m_owner.Feature_ShowErrorDialog(this, detail, wxS("Conversion Failed"));
}

void CProgramConvert::OnCommandError(const wxString& text)
{
    OnError(text, m_command.GetDetailedErrorString());
}
}  // namespace Brusk::FileManager::Feature
