// Static event-table entries for the USB port's and factory's events.
#pragma once

#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/USB/Events.h"

namespace Brusk::ProtocolManager
{
using PortUSBEventFunction = void (wxEvtHandler::*)(Brusk::Port::CPortUSBEvent&);
using PortUSBEventExFunction = void (wxEvtHandler::*)(Brusk::Port::CPortUSBEventEx&);
using USBEventFunction = void (wxEvtHandler::*)(Brusk::USB::CEvent&);
}  // namespace Brusk::ProtocolManager

// Provides the static event-table entries that bind USB port and factory events to handler
// methods, whatever the id of the event. The cast to a typed member pointer lets the compiler
// refuse a handler whose event parameter does not fit the macro.
#define KORVALO_EVT_PORTUSB(type, fn) \
    wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(::Brusk::ProtocolManager::PortUSBEventFunction, fn))
#define KORVALO_EVT_PORTUSB_EX(type, fn) \
    wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(::Brusk::ProtocolManager::PortUSBEventExFunction, fn))
#define KORVALO_EVT_USB(type, fn) \
    wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(::Brusk::ProtocolManager::USBEventFunction, fn))
