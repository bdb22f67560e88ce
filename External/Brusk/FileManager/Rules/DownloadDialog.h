#pragma once

// The file dialog with which the user picks files to download to a partition.

#include "External/Brusk/FileManager/Command/Command.h"

#include <wx/arrstr.h>

#include <functional>

namespace Brusk::FileManager::Util
{
enum EDownloadDlg : int
{
    kDownloadDlg_Sound = 0,
    kDownloadDlg_Bundle = 1,
};

enum ESelection : int
{
    kSelection_One = 0,
    kSelection_Several = 1,
};

// The extensions that can be converted into files of the target extension
// for an instrument; set by the program converter, none until then.
using ConvertibleExtensionsFn = std::function<wxArrayString(int instrumentId, wxString const& targetExt)>;
void SetConvertibleExtensionsProvider(ConvertibleExtensionsFn provider);

// Fills files with the chosen paths when the user confirms; the dialog's
// return code.
int ShowDownloadDialog(ICommandEx const& command, SFileSpec const& target, CLocalFileCollection& files,
                       EDownloadDlg kind, ESelection selection);
}  // namespace Brusk::FileManager::Util
