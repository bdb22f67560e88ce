// What every port manager offers the connection, and what it reports back.
#pragma once

class wxString;

namespace Brusk::Port
{
class CPortUSB;
}

namespace Brusk::ProtocolManager
{
class CDeviceCapExt;

class CPortManagerBase
{
public:
    virtual ~CPortManagerBase() = default;
    virtual Brusk::Port::CPortUSB* GetPort() const = 0;
    virtual const CDeviceCapExt& GetDeviceCapExt() const = 0;
    // Only the manager of several instruments has a chooser.
    virtual void OpenSelectDialog() {}
    virtual void Select_OnShutdownCompleted() {}
    virtual void DisconnectSelected() {}
};

class IPortManager
{
public:
    virtual ~IPortManager() = default;
    // A port is open and its capabilities are complete.
    virtual void OnPortOpened() = 0;
    virtual void OnPortClosed() = 0;
    // A USB failure, for the status line.
    virtual void OnPortError(const wxString& text) = 0;
    virtual void OnPortErrorDialog(const wxString& message, const wxString& title) = 0;
    // The chooser switches instruments: the current connection is to be shut
    // down, and Select_OnShutdownCompleted called when that is done.
    virtual void Select_OnShutdownRequest() = 0;
};
}  // namespace Brusk::ProtocolManager
