#pragma once

// What the desktop does for the program: opening a file with the default
// application and checking a downloaded installer before it is opened. Tests
// install a source of their own, so none starts an outside application.

#include <wx/string.h>

class IDesktop
{
public:
    virtual bool OpenWithDefaultApplication(const wxString& path) const = 0;
    virtual bool IsInstallerSignatureValid(const wxString& path) const = 0;

    // The source in force: the platform's, unless one was installed.
    static IDesktop const& S_Get();
    // Installs a source (not owned); null returns to the platform's.
    static void S_Set(IDesktop const* desktop);

protected:
    ~IDesktop() = default;
};

IDesktop const& GetPlatformDesktop();
