#pragma once

// A file dialog made from a CWildcard. In save mode a chosen name without one
// of the filter's extensions gets the filter's first extension.

#include "External/Brusk/Widget/Wildcard.h"

#include <wx/filedlg.h>

namespace Brusk::Widget
{
// Resumes the application's pending events on leaving its scope when armed.
class CScopedEventBlock
{
public:
    explicit CScopedEventBlock(bool block);
    ~CScopedEventBlock();
    CScopedEventBlock(CScopedEventBlock const&) = delete;
    CScopedEventBlock& operator=(CScopedEventBlock const&) = delete;

private:
    bool m_blocked;
};

class CFileDialog : public wxFileDialog
{
public:
    enum EEventLoop : int
    {
        kEventLoopNormal = 0,
        kEventLoopSuspendPending = 1,
    };

    CFileDialog(wxWindow* parent, wxString const& message, wxString const& defaultDir, wxString const& defaultFile,
                CWildcard const& wildcard, long style, wxPoint const& pos = wxDefaultPosition);

    int ShowModal() override;
    int ShowModal(EEventLoop loop);
    // Empty with wxFD_MULTIPLE: several paths come from GetPaths.
    wxString GetPath() const override;

    // The save-mode fix-up of a chosen path.
    static wxString S_FixPath(wxString const& path, CWildcard const& wildcard);

private:
    CWildcard m_wildcard;
    bool m_save;
};
}  // namespace Brusk::Widget
