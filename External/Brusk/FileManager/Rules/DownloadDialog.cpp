/*
 * Asks the user for the files to download to a partition and puts the chosen paths into the
 * caller's collection. The wildcard starts from the model of the target partition and is widened
 * with convertible extensions when a provider has been set. Other results than wxID_OK leave the
 * collection as it was.
 */
#include "External/Brusk/FileManager/Rules/DownloadDialog.h"

#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Widget/FileDialog.h"

namespace Brusk::FileManager::Util
{
namespace DownloadDialogDetail
{
// A function-local static is built on first use, so setting a provider works even from another
// file's static initialisation.
ConvertibleExtensionsFn& Provider()
{
    static ConvertibleExtensionsFn provider;
    return provider;
}
}  // namespace DownloadDialogDetail

void SetConvertibleExtensionsProvider(ConvertibleExtensionsFn provider)
{
    DownloadDialogDetail::Provider() = std::move(provider);
}

int ShowDownloadDialog(ICommandEx const& command, SFileSpec const& target, CLocalFileCollection& files,
                       EDownloadDlg kind, ESelection selection)
{
    Product::SPartition const& model = *Product::Get()->GetPartition(target.partition);
    Widget::CWildcard wildcard =
        kind == kDownloadDlg_Sound ? model.GetDialogWildcard() : model.GetDialogWildcard_Bundle();
    // An empty std::function tests false, and calling one would throw std::bad_function_call.
    if (DownloadDialogDetail::Provider() && !wildcard.GetExts().empty())
        for (wxString const& ext : DownloadDialogDetail::Provider()(Product::GetId(), wildcard.GetExt()))
            wildcard.AddExt(ext);

    const wxString title =
        kind == kDownloadDlg_Bundle ? wildcard.GetDescription() + wxS(" Download") : wxString(wxS("Sound Download"));
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (selection == kSelection_Several)
        style |= wxFD_MULTIPLE;
    Widget::CFileDialog dialog(nullptr, title, command.GetWorkingDir(), wxString(), wildcard, style);
    const int code = dialog.ShowModal(Widget::CFileDialog::kEventLoopNormal);
    if (code == wxID_OK)
    {
        wxArrayString paths;
        if (selection == kSelection_Several)
            dialog.GetPaths(paths);
        else
            paths.Add(dialog.GetPath());
        // Several or one, the choice arrives here as one array of paths.
        files.Assign(paths);
    }
    return code;
}
}  // namespace Brusk::FileManager::Util
