/*
 * Keeps the installed source as a bare pointer, so it must stay alive until it is replaced.
 */
#include "External/Brusk/Widget/Appearance.h"

namespace Brusk::Widget
{
namespace
{
IAppearance const* s_installed = nullptr;
}

IAppearance const& IAppearance::S_Get()
{
    return s_installed ? *s_installed : GetPlatformAppearance();
}

void IAppearance::S_Set(IAppearance const* source)
{
    s_installed = source;
}
}  // namespace Brusk::Widget
