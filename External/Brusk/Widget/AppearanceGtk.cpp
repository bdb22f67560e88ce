#include "External/Brusk/Widget/Appearance.h"

#include <wx/settings.h>

namespace Brusk::Widget
{
namespace
{
// GTK reports the theme's darkness through the toolkit's system settings.
class CGtkAppearance final : public IAppearance
{
public:
    bool IsDark() const override { return wxSystemSettings::GetAppearance().IsDark(); }
};
}  // namespace

IAppearance const& GetPlatformAppearance()
{
    static const CGtkAppearance s_gtk;
    return s_gtk;
}
}  // namespace Brusk::Widget
