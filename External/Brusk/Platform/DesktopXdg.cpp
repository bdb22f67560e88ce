/*
 * Hands out the installed desktop source, or else a wxWidgets-based one created on first use.
 */
#include "External/Brusk/Platform/Desktop.h"

#include <wx/utils.h>

namespace
{
// Not owned: the installer must reset it with S_Set(nullptr) before destroying its source, or
// S_Get would return a dangling reference.
IDesktop const* s_installed = nullptr;

class CXdgDesktop final : public IDesktop
{
public:
    bool OpenWithDefaultApplication(const wxString& path) const override { return wxLaunchDefaultApplication(path); }
    // No code-signature scheme exists for these installers here, so none is trusted.
    bool IsInstallerSignatureValid(const wxString&) const override { return false; }
};
}  // namespace

IDesktop const& IDesktop::S_Get()
{
    return s_installed ? *s_installed : GetPlatformDesktop();
}

void IDesktop::S_Set(IDesktop const* desktop)
{
    s_installed = desktop;
}

IDesktop const& GetPlatformDesktop()
{
    static const CXdgDesktop s_xdg;
    return s_xdg;
}
