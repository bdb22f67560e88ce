/*
 * The instrument's lasting part (identity, sides, file system) is set up once in the constructor,
 * while the device and its responders are built by each Plug and destroyed by each Unplug. This
 * split is what lets a replugged instrument be a new device with the old files. Both calls do
 * nothing when the instrument is already in the wanted state, so the destructor can unplug
 * unconditionally.
 */
#include "tests/SimInstrument/Plug/PluggedInstrument.h"

#include "tests/SimInstrument/FileSystem/DeviceLink.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/Responders/CtrlResponder.h"
#include "tests/SimInstrument/Responders/InstrCtrlResponder.h"
#include "tests/SimInstrument/Responders/MIDIXResponder.h"
#include "tests/SimInstrument/Responders/UIResponder.h"

namespace SimInstrument
{
SIdentity MakeIdentity(uint16_t productId, uint16_t version, uint16_t build, uint16_t model, uint16_t interfaceType,
                       std::string product, std::string serial)
{
    SIdentity id;
    id.productId = productId;
    id.version = version;
    id.build = build;
    id.model = model;
    id.interfaceType = interfaceType;
    id.product = std::move(product);
    id.serial = std::move(serial);
    return id;
}

CPluggedInstrument::CPluggedInstrument(CSimBackend& bus, SIdentity identity, SPlugSides sides)
    : m_bus(bus), m_identity(std::move(identity)), m_sides(std::move(sides))
{
    // Filled in before anything calls ListedVersion, so version lookups see the same table the
    // control responder gets.
    if (m_sides.protocols.empty())
        m_sides.protocols = CCtrlResponder::DefaultProtocols();
    // Must exist before Plug(), which attaches it to the device; Plug() never creates one.
    if (m_sides.fileTransfer)
        m_fileSystem = std::make_unique<CSimFileTransfer>(ListedVersion(12, SimFT::eVersionMax));
    Plug();
}

CPluggedInstrument::~CPluggedInstrument() { Unplug(); }

unsigned CPluggedInstrument::ListedVersion(unsigned protocolId, unsigned fallback) const
{
    // A listed version wins over the fallback: with 12 mapped to 10 the file system gets 10, and
    // with no entry the newest.
    const auto it = m_sides.protocols.find(protocolId);
    return it == m_sides.protocols.end() ? fallback : it->second;
}

void CPluggedInstrument::Plug()
{
    if (m_device)
        return;
    // The device comes first because each responder is constructed on it.
    m_device = std::make_shared<CSimDevice>(m_identity);
    m_ctrl = std::make_unique<CCtrlResponder>(*m_device);
    m_ctrl->SetProtocols(m_sides.protocols);
    if (m_sides.display)
        m_display = std::make_unique<CUIResponder>(*m_device);
    if (m_sides.instrCtrl)
        m_instrCtrl = std::make_unique<CInstrCtrlResponder>(
            *m_device, Pellix::Protocol::InstrCtrl::EVersion(ListedVersion(10, 3)));
    if (m_sides.noteForwarding)
        m_noteForwarding = std::make_unique<CMIDIXResponder>(*m_device);
    if (m_fileSystem)
        AttachFileSystem(*m_fileSystem, m_device);
    // Last, so the bus gets the device only once its sides are attached.
    m_nativeId = m_bus.Plug(m_device);
}

void CPluggedInstrument::Unplug()
{
    if (!m_device)
        return;
    // The id is the one the latest Plug() received; it stays readable through GetNativeId() after
    // unplugging, but then names no plugged device.
    m_bus.Unplug(m_nativeId);
    DropSides();
    m_device.reset();
}

// The responders unregister from the device's port, so they go while the
// device still exists and after the program can no longer reach it.
void CPluggedInstrument::DropSides()
{
    m_noteForwarding.reset();
    m_instrCtrl.reset();
    m_display.reset();
    m_ctrl.reset();
}
}  // namespace SimInstrument
