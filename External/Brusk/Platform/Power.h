#pragma once

namespace Brusk::Power
{
// The system service that can keep the computer awake.
class IInhibitor
{
public:
    virtual ~IInhibitor() = default;
    // Connects to the service; false when the system offers none (tried again later).
    virtual bool Register() = 0;
    // Holds sleep off until Release; false when the service refuses.
    virtual bool Take() = 0;
    virtual void Release() = 0;
};

// Whether sleep is currently permitted, and whether the service is registered.
extern bool g_permitSleep;
extern bool g_isInit;

// Forbids sleep while the program is busy with the instrument and permits it
// again when it is ready. Registers on the first call: 0 on success or when
// already registered, 1 when the registration failed (the next call retries).
int PermitSleep(bool permit);
// The registration alone: 0 on success, 1 on failure.
int Init();

// The system's service (the one used unless a test replaces it).
IInhibitor& GetSystemInhibitor();

// Test-only: uses another service (null: the system's) and forgets any
// registration and held inhibitor.
void S_SetInhibitorForTest(IInhibitor* inhibitor);
}  // namespace Brusk::Power
