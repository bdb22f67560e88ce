#include "External/Brusk/FileManager/Feature/Bank.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/Product/ProductBase.h"

#include <wx/dialog.h>

namespace Brusk::FileManager::Feature
{
namespace BankDetail
{
IBankDialogMaker*& Maker()
{
    static IBankDialogMaker* maker = nullptr;
    return maker;
}
}  // namespace BankDetail

void SetBankDialogMaker(IBankDialogMaker* maker) { BankDetail::Maker() = maker; }

int CBank::Download(const CLocalFileCollection& files, const SFileSpec& address)
{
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
    if (IsClosing())
        return kResult_Nothing;
    const int answer = ShowModal(dialog->GetDialog());
    if (IsClosing() || answer != wxID_OK)
        return kResult_Nothing;

    m_destination = dialog->GetDestinationBank();
    m_files = dialog->GetFileList();
    const bool replace = dialog->IsReplaceBank();
    dialog.reset();
    if (!replace)
        return kResult_Add;

    const ICommand::EResult result = m_command.DownloadBankAsync(m_files, address.partition, unsigned(m_destination));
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
