/*
 * Runs a bank download from the dialog to the queued command. Download shows the dialog that the
 * installed maker builds, copies the user's choice out of it, and then either hands the files back
 * for the caller to add or starts the replacement of the bank itself. Once the command interface
 * has accepted a replacement, m_running lets OnState follow it until a reported end or a lost
 * connection.
 */
#include "External/Brusk/FileManager/Feature/Bank.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/Product/ProductBase.h"

#include <wx/dialog.h>

namespace Brusk::FileManager::Feature
{
namespace BankDetail
{
// The pointer is a function-local static, so it reads as null until a maker is installed, and
// returning it by reference lets the setter assign through it.
IBankDialogMaker*& Maker()
{
    static IBankDialogMaker* maker = nullptr;
    return maker;
}
}  // namespace BankDetail

void SetBankDialogMaker(IBankDialogMaker* maker) { BankDetail::Maker() = maker; }

void CBank::OnState(unsigned, EState state, const wxString& text)
{
    // A failure the engine tells as the instrument goes (files it could not
    // finish) comes just before the disconnection itself, which is still
    // this download's to tell.
    if (state == kState_Disconnected && m_failedAsItWent)
        m_running = true;
    m_failedAsItWent = false;
    if (!m_running)
        return;
    if (state == kState_Error)
    {
        m_running = false;
        m_failedAsItWent = true;
    }
    else if (state == kState_Ready || state == kState_Unrecoverable)
        m_running = false;
    else if (state == kState_Disconnected)
    {
        m_running = false;
        m_owner.Feature_SetStatusLabel(this, wxString::Format(wxS("Bank download failed: %s"), text));
        m_owner.Feature_ShowErrorDialog(this, text, wxS("Bank Download Failed"));
    }
}

int CBank::Download(const CLocalFileCollection& files, const SFileSpec& address)
{
    m_running = false;
    IBankDialogMaker* maker = BankDetail::Maker();
    const Product::CProductBase* model = Product::Get();
    const Product::SPartition* described = model ? model->GetPartition(address.partition) : nullptr;
    if (!maker || !described)
        return kResult_Nothing;

    // Building the dialog checks the files, which may ask or tell the user.
    std::unique_ptr<IDlgBankDownload> dialog;
    RunGuarded([&] {
        dialog = maker->NewDlgBankDownload(files, described->GetEntityName(), m_command, address.partition,
                                           address.bank);
        return 0;
    });
    // Closing can begin inside the guarded call or the modal dialog, so it is checked after both,
    // before the dialog's answers or the connection are used.
    if (IsClosing())
        return kResult_Nothing;
    const int answer = ShowModal(dialog->GetDialog());
    if (IsClosing() || answer != wxID_OK)
        return kResult_Nothing;

    // The choice is copied into members first, because the list is returned by reference and the
    // dialog is destroyed just below.
    m_destination = dialog->GetDestinationBank();
    m_files = dialog->GetFileList();
    const bool replace = dialog->IsReplaceBank();
    dialog.reset();
    if (!replace)
        return kResult_Add;

    // One bit per partition, so the shift needs an index below 32: partition 3 uses the value 8.
    // The bit is set only when the registration succeeds, so a refused one is tried again by the
    // next download.
    if (address.partition < 32 && !(m_listening & (1u << address.partition)) &&
        m_command.RegisterCallback(address.partition, this) == ICommand::kResult_Success)
        m_listening |= 1u << address.partition;
    const ICommand::EResult result = m_command.DownloadBankAsync(m_files, address.partition, unsigned(m_destination));
    // The connection took the request: it runs until the file manager's end of it.
    m_running = result == ICommand::kResult_Success;
    if (result == ICommand::kResult_Success)
        return kResult_Nothing;
    m_owner.Feature_SetStatusLabel(
        this, wxString::Format(wxS("Bank download failed: %s"), m_command.GetCommandErrorString(result)));
    RunGuarded([&] {
        m_owner.Feature_ShowErrorDialog(this, m_command.GetDetailedErrorString(), wxS("Bank Download Failed"));
        return 0;
    });
    return kResult_Failed;
}
}  // namespace Brusk::FileManager::Feature
