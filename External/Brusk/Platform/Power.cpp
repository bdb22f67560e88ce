/*
 * Turns busy and ready notices into at most one hold on the sleep inhibitor, registering with the
 * service first when needed.
 */
#include "External/Brusk/Platform/Power.h"

namespace PowerDetail
{
Brusk::Power::IInhibitor* g_inhibitor = nullptr;
// True only after a successful Take, so repeated notices cause no second Take or Release.
bool g_held = false;

Brusk::Power::IInhibitor& Inhibitor()
{
    return g_inhibitor ? *g_inhibitor : Brusk::Power::GetSystemInhibitor();
}
}  // namespace PowerDetail

namespace Brusk::Power
{
bool g_permitSleep = true;
bool g_isInit = false;

int Init()
{
    if (!PowerDetail::Inhibitor().Register())
        return 1;
    g_isInit = true;
    return 0;
}

int PermitSleep(bool permit)
{
    using namespace PowerDetail;
    // Stored before registering, so it shows the latest request even when 1 is returned.
    g_permitSleep = permit;
    if (!g_isInit && Init() != 0)
        return 1;
    if (!permit && !g_held)
        g_held = Inhibitor().Take();  // a refusal is tried again with the next busy notice
    else if (permit && g_held)
    {
        Inhibitor().Release();
        g_held = false;
    }
    return 0;
}

void S_SetInhibitorForTest(IInhibitor* inhibitor)
{
    using namespace PowerDetail;
    // Must precede the swap, or the release would go to the new inhibitor.
    if (g_held)
        Inhibitor().Release();
    g_inhibitor = inhibitor;
    g_held = false;
    g_isInit = false;
    g_permitSleep = true;
}
}  // namespace Brusk::Power
