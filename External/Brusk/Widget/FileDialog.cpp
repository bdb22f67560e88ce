/*
 * Wraps the wx file dialog so that its filter comes from a CWildcard, pending events can be held
 * back while it runs, and a saved name gets an extension.
 */
#include "External/Brusk/Widget/FileDialog.h"

#include <wx/app.h>
#include <wx/filename.h>

namespace Brusk::Widget
{
// Without an application object nothing is suspended, and m_blocked then keeps the destructor from
// resuming what was never stopped.
CScopedEventBlock::CScopedEventBlock(bool block) : m_blocked(block && wxTheApp)
{
    if (m_blocked)
        wxTheApp->SuspendProcessingOfPendingEvents();
}

CScopedEventBlock::~CScopedEventBlock()
{
    if (m_blocked && wxTheApp)
        wxTheApp->ResumeProcessingOfPendingEvents();
}

CFileDialog::CFileDialog(wxWindow* parent, wxString const& message, wxString const& defaultDir,
                         wxString const& defaultFile, CWildcard const& wildcard, long style, wxPoint const& pos)
    : wxFileDialog(parent, message, defaultDir, defaultFile, wildcard.GetFormatted(), style, pos, wxDefaultSize,
                   wxS("filedlg")),
      m_wildcard(wildcard),
      m_save((style & wxFD_SAVE) != 0)
{
}

// The overload below would otherwise hide the inherited ShowModal without arguments.
int CFileDialog::ShowModal()
{
    return wxFileDialog::ShowModal();
}

int CFileDialog::ShowModal(EEventLoop loop)
{
    // Lives until the dialog has returned its result, so events resume on every way out.
    const CScopedEventBlock block(loop == kEventLoopSuspendPending);
    return ShowModal();
}

wxString CFileDialog::GetPath() const
{
    if (HasFlag(wxFD_MULTIPLE))
        return wxString();
    const wxString path = wxFileDialog::GetPath();
    return m_save ? S_FixPath(path, m_wildcard) : path;
}

wxString CFileDialog::S_FixPath(wxString const& path, CWildcard const& wildcard)
{
    // With the filter "txt", "a.TXT" stays as it is, while "a" becomes "a.txt" and "a.bak" becomes
    // "a.bak.txt". The empty check must come first, since GetExt needs an extension.
    if (wildcard.GetExts().empty() || wildcard.Contains(wxFileName(path).GetExt()))
        return path;
    return path + wxS(".") + wildcard.GetExt();
}
}  // namespace Brusk::Widget
