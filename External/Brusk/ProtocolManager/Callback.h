// What the connection tells the main window about the instrument connection.
#pragma once

#include <wx/string.h>

class wxEvent;

namespace Brusk::ProtocolManager
{
enum EResult
{
    eResultOk = 0,
    eResultFailed = 1,
    eResultCancelled = 2,
};

class ICallback
{
public:
    enum ECheckResult
    {
        eCheckOk = 0,
        eCheckFailed = 1,
        // The partition's dependency information was switched off.
        eCheckVersionFailed = 2,
    };

    // Status field of SetStatusLabel that carries the connection state.
    static constexpr int kConnectionField = 4;

    // The partition list is known: the window creates and registers its views.
    virtual void OnPartitionRegistration() = 0;
    virtual void OnUSBOpened(EResult result) = 0;
    virtual void OnUSBClosed() = 0;
    virtual void OnProtocolNotSupported(const wxString& message) = 0;
    virtual void OnReady(EResult result) = 0;
    virtual void OnBusy() = 0;
    virtual void OnShutdown() = 0;
    virtual void SetStatusLabel(const wxString& text, int field) = 0;
    // A key stroke or forwarded note of a protocol in use.
    virtual void OnProtocolEvent(wxEvent& event) = 0;
    virtual void OnErrorDialog(const wxString& message, const wxString& title) = 0;
    virtual void OnPartitionCheck(unsigned partition, ECheckResult result, const wxString& message) = 0;
    virtual ~ICallback() = default;
};
}  // namespace Brusk::ProtocolManager
