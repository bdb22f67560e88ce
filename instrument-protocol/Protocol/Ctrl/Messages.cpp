/*
 * Moves the fields of the control messages into and out of frames. Each Write and Read opens a
 * payload writer or reader with its message id, passes the fields one after another and returns
 * the result of Finish. Small helpers ask the writer or reader for the framing and choose the
 * plain or the 7-bit form. Fields carry no tags, so Write and Read of a class must keep the same
 * order and widths.
 */
#include "instrument-protocol/Protocol/Ctrl/Messages.h"

#include "instrument-protocol/Protocol/Ctrl/Payload.h"

namespace Pellix::Protocol::Ctrl
{
namespace CtrlMessagesDetail
{
// In the 7-bit form every byte must be a MIDI data byte.
uint32_t Byte(const CPayloadWriter& w, uint32_t v)
{
    return w.IsMIDI() ? (v & 0x7F) : (v & 0xFF);
}

void Wr16(CPayloadWriter& w, uint16_t v)
{
    if (w.IsMIDI())
        w.MIDI16(v);
    else
        w.U16(v);
}

void Wr32(CPayloadWriter& w, uint32_t v)
{
    if (w.IsMIDI())
        w.MIDI32(v);
    else
        w.U32(v);
}

uint16_t Rd16(CPayloadReader& r)
{
    return r.IsMIDI() ? r.MIDI16() : r.U16();
}

uint32_t Rd32(CPayloadReader& r)
{
    return r.IsMIDI() ? r.MIDI32() : r.U32();
}
}  // namespace CtrlMessagesDetail

using namespace CtrlMessagesDetail;

unsigned CEmptyMsg::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    return w.Finish();
}

unsigned CEmptyMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    return r.Finish();
}

unsigned CByteMsg::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    // The mask applies first, then the limit of the form. With mask 0xFF a value of 0x1FF goes out
    // as 0xFF over USB and as 0x7F over MIDI.
    w.U8(Byte(w, m_value & m_mask));
    return w.Finish();
}

unsigned CByteMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    m_value = r.U8();
    return r.Finish();
}

unsigned CWordMsg::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    Wr32(w, m_value);
    return w.Finish();
}

unsigned CWordMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    m_value = Rd32(r);
    return r.Finish();
}

unsigned CRpyVersion::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eRpyVersion);
    // These eight fields take 14 bytes in the USB form and 18 in the 7-bit form, where 16-bit
    // fields need 3 bytes and the 32-bit one 5.
    w.U8(Byte(w, m_a));
    w.U8(Byte(w, m_b));
    Wr16(w, m_c);
    w.U8(Byte(w, m_d));
    w.U8(Byte(w, m_e));
    Wr16(w, m_f);
    Wr16(w, m_g);
    Wr32(w, m_h);
    return w.Finish();
}

unsigned CRpyVersion::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eRpyVersion);
    m_a = r.U8();
    m_b = r.U8();
    m_c = Rd16(r);
    m_d = r.U8();
    m_e = r.U8();
    m_f = Rd16(r);
    m_g = Rd16(r);
    m_h = Rd32(r);
    return r.Finish();
}

void CRpyProtocol::SetSupported(Port::EProtocolID id, bool supported)
{
    if (id < Port::kProtocolSlotCount)
        m_supported[id] = supported;
}

bool CRpyProtocol::IsSupported(Port::EProtocolID id) const
{
    return id < Port::kProtocolSlotCount && m_supported[id];
}

void CRpyProtocol::SetVersion(Port::EProtocolID id, int version)
{
    if (id < Port::kProtocolSlotCount)
        m_version[id] = version;
}

int CRpyProtocol::GetVersion(Port::EProtocolID id) const
{
    return id < Port::kProtocolSlotCount ? m_version[id] : 0;
}

// The same bytes in both forms: ids and versions are small numbers.
unsigned CRpyProtocol::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eRpyProtocol);
    // The count goes first but is known only after the loop, so a zero holds its place until
    // PatchU8 fills it in.
    const unsigned countPos = w.GetPos();
    w.U8(0);
    unsigned count = 0;
    for (unsigned id = 0; id < Port::kProtocolSlotCount; ++id)
    {
        if (!m_supported[id])
            continue;
        w.U8(id);
        w.U8(uint32_t(m_version[id]));
        ++count;
    }
    w.PatchU8(countPos, count);
    return w.Finish();
}

unsigned CRpyProtocol::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eRpyProtocol);
    // Only the flags are reset. Versions of ids missing from the reply keep their earlier value,
    // so ask IsSupported before GetVersion.
    for (bool& s : m_supported)
        s = false;
    const unsigned count = r.U8();
    // The count comes from the frame, so a count larger than the payload ends the loop at the
    // first failed read.
    for (unsigned i = 0; i < count && r.Ok(); ++i)
    {
        const unsigned id = r.U8();
        const unsigned version = r.U8();
        // Both bytes are read before the test, so an id such as 20 is skipped and the next pair
        // still lines up. A pair cut off halfway is not stored.
        if (r.Ok() && id < Port::kProtocolSlotCount)
        {
            m_supported[id] = true;
            m_version[id] = int32_t(version);
        }
    }
    return r.Finish();
}

unsigned CRpyVersionSpec::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eRpyVersionSpec);
    w.U8(Byte(w, m_result));
    Wr16(w, m_version);
    Wr16(w, m_build);
    return w.Finish();
}

unsigned CRpyVersionSpec::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eRpyVersionSpec);
    m_result = EResult(r.U8());
    m_version = Rd16(r);
    m_build = Rd16(r);
    return r.Finish();
}
}  // namespace Pellix::Protocol::Ctrl
