/*
 * Puts the conversion of samples between the user's choice of files and the dialog that wants
 * them. OnFileList hands the files to m_helper: when none needs conversion they go straight to
 * DlgTranscodeBase_SetFiles, while a started conversion locks the dialog until
 * TranscodeHelper_OnDone unlocks it and passes on the result.
 */
#include "External/Brusk/FileManager/Repair/DlgTranscodeBase.h"

#include "External/Brusk/FileManager/Rules/DownloadDialog.h"

#include <wx/defs.h>

namespace Brusk::FileManager::Util
{
// The helper keeps a reference to this object but calls nothing on it yet, as the deriving
// dialog's part does not exist at this point.
CDlgTranscodeBase::CDlgTranscodeBase(const ICommandEx& command, unsigned partition)
    : m_command(command), m_partition(partition), m_helper(std::make_unique<CTranscodeHelper>(*this))
{
}

CDlgTranscodeBase::~CDlgTranscodeBase() = default;

void CDlgTranscodeBase::ShowDownloadDialog(bool selection)
{
    CLocalFileCollection files;
    if (Util::ShowDownloadDialog(m_command, SFileSpec(m_partition), files, kDownloadDlg_Sound,
                                 selection ? kSelection_Several : kSelection_One) == wxID_OK)
        OnFileList(files);
}

void CDlgTranscodeBase::OnFileList(const CLocalFileCollection& files)
{
    switch (m_helper->OnFilesDropped(files, CTranscodeHelper::kMode_Ask))
    {
    case CTranscodeHelper::kDrop_NothingToConvert:
        DlgTranscodeBase_SetFiles(files);
        break;
    case CTranscodeHelper::kDrop_Started:
        m_transcoding = true;
        DlgTranscodeBase_EnableUI(false);
        break;
    case CTranscodeHelper::kDrop_NotStarted:
        TranscodeHelper_OnText(m_helper->GetErrorText());
        break;
    // A declined conversion ends here: the dialog keeps the files and the state it had.
    default:
        break;
    }
}

void CDlgTranscodeBase::TranscodeHelper_OnDone(EResult result, const CLocalFileCollection& files)
{
    m_transcoding = false;
    DlgTranscodeBase_EnableUI(true);
    if (result == kTranscode_Success)
        DlgTranscodeBase_SetFiles(files);
    else
        DlgTranscodeBase_OnText(m_helper->GetErrorText());
}

void CDlgTranscodeBase::TranscodeHelper_OnText(const wxString& text)
{
    DlgTranscodeBase_OnText(text);
}

void CDlgTranscodeBase::TranscodeHelper_OnProgress(unsigned int percent)
{
    DlgTranscodeBase_OnText(wxString::Format(wxS("Converting samples... %d%%"), int(percent)));
}
}  // namespace Brusk::FileManager::Util
