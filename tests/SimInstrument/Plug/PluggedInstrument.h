// A whole simulated instrument in one call: the device with its identity, the
// control responder with its protocol table and, as the test asks, the
// display, instrument-control, note-forwarding and file-transfer sides,
// plugged onto a simulated bus. Several may sit on one bus at once.
#pragma once

#include "tests/SimInstrument/SimBackend.h"

#include <map>
#include <memory>
#include <string>

namespace SimInstrument
{
class CCtrlResponder;
class CUIResponder;
class CInstrCtrlResponder;
class CMIDIXResponder;
class CSimFileTransfer;

struct SPlugSides
{
    // Protocol id to version, as the control responder lists them; empty
    // takes the control responder's defaults.
    std::map<unsigned, unsigned> protocols;
    bool display = false;
    bool instrCtrl = false;  // at the version listed for protocol 10 (3 when not listed)
    bool noteForwarding = false;
    bool fileTransfer = false;  // at the version listed for protocol 12 (the newest when not listed)
};

// The identity fields that tell instruments apart; the rest keep their defaults.
SIdentity MakeIdentity(uint16_t productId, uint16_t version, uint16_t build, uint16_t model, uint16_t interfaceType,
                       std::string product, std::string serial);

class CPluggedInstrument
{
public:
    // Builds the instrument and plugs it in at once.
    CPluggedInstrument(CSimBackend& bus, SIdentity identity, SPlugSides sides = {});
    // Unplugs it when it is still plugged in.
    ~CPluggedInstrument();
    CPluggedInstrument(const CPluggedInstrument&) = delete;
    CPluggedInstrument& operator=(const CPluggedInstrument&) = delete;

    // Pulls the cable; the device and its sides go away.
    void Unplug();
    // Plugs in a fresh instrument of the same identity and sides, as when
    // the same instrument is connected again; a file system keeps its content.
    void Plug();
    bool IsPlugged() const { return m_device != nullptr; }

    unsigned GetNativeId() const { return m_nativeId; }
    const SIdentity& GetIdentity() const { return m_identity; }
    // Valid while plugged in.
    CSimDevice& Device() { return *m_device; }
    CCtrlResponder& Ctrl() { return *m_ctrl; }
    // Null for a side that was not asked for.
    CUIResponder* Display() { return m_display.get(); }
    CInstrCtrlResponder* InstrCtrl() { return m_instrCtrl.get(); }
    CMIDIXResponder* NoteForwarding() { return m_noteForwarding.get(); }
    CSimFileTransfer* FileSystem() { return m_fileSystem.get(); }

private:
    unsigned ListedVersion(unsigned protocolId, unsigned fallback) const;
    void DropSides();

    CSimBackend& m_bus;
    SIdentity m_identity;
    SPlugSides m_sides;
    std::shared_ptr<CSimDevice> m_device;
    unsigned m_nativeId = 0;
    std::unique_ptr<CCtrlResponder> m_ctrl;
    std::unique_ptr<CUIResponder> m_display;
    std::unique_ptr<CInstrCtrlResponder> m_instrCtrl;
    std::unique_ptr<CMIDIXResponder> m_noteForwarding;
    std::unique_ptr<CSimFileTransfer> m_fileSystem;
};
}  // namespace SimInstrument
