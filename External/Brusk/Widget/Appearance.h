#pragma once

// Whether the system shows the light or the dark appearance. The program asks
// through one process-wide source, which a test replaces to switch appearance.

namespace Brusk::Widget
{
class IAppearance
{
public:
    virtual bool IsDark() const = 0;

    // The source in force: the platform's, unless one was installed.
    static IAppearance const& S_Get();
    // Installs a source (not owned); null returns to the platform's.
    static void S_Set(IAppearance const* source);

protected:
    ~IAppearance() = default;
};

// The platform's own answer.
IAppearance const& GetPlatformAppearance();
}  // namespace Brusk::Widget
