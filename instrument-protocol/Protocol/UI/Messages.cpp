/*
 * Writes and reads the payloads of the display messages, field by field in the same order on both
 * sides. Two layouts vary in length: the display table and the text announce their own size, and
 * on reading, the limits of the receiving arrays decide how much of it is kept.
 */
#include "instrument-protocol/Protocol/UI/Messages.h"

#include "instrument-protocol/Protocol/Ctrl/Payload.h"

#include <algorithm>

namespace Pellix::Protocol::UI
{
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

unsigned CResultMsg::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    w.U32(m_result);
    return w.Finish();
}

unsigned CResultMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    m_result = r.U32();
    return r.Finish();
}

unsigned CRpyInfo::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eRpyInfo);
    w.U32(m_status);
    w.U8(m_count);
    // Bounds the loop to m_attr, not the byte sent: a count of 10 goes out as 10 with eight
    // entries, 5 + 8 * 3 = 29 bytes.
    const unsigned n = std::min<uint32_t>(m_count, kMaxDisplays);
    for (unsigned i = 0; i < n; ++i)
    {
        w.U8(m_attr[i].a);
        w.U8(m_attr[i].b);
        w.U8(m_attr[i].c);
    }
    return w.Finish();
}

unsigned CRpyInfo::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eRpyInfo);
    m_status = r.U32();
    // Clamped before the loop, which indexes m_attr by it: an announced 10 becomes 8, and the last
    // two entries are not read.
    m_count = std::min<uint32_t>(r.U8(), kMaxDisplays);
    for (unsigned i = 0; i < m_count; ++i)
    {
        m_attr[i].a = r.U8();
        m_attr[i].b = r.U8();
        m_attr[i].c = r.U8();
    }
    return r.Finish();
}

void CReqText::SetText(const char* text)
{
    SetCountedText(m_text, text);
}

unsigned CReqText::GetTextLength() const
{
    // A text of 33 bytes fills m_text and leaves no terminator, so strlen would run past the
    // field.
    return CountedTextLength(m_text);
}

unsigned CReqText::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqText);
    w.U8(m_display);
    w.U8(m_param2);
    w.U8(m_param3);
    WriteCountedText(w, m_text);
    return w.Finish();
}

unsigned CReqText::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqText);
    m_display = r.U8();
    m_param2 = r.U8();
    m_param3 = r.U8();
    // The limit is one byte less than the field, which leaves room for the terminator.
    ReadCountedText(r, m_text, kTextKeep);
    return r.Finish();
}

unsigned CReqProgress::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqProgress);
    w.U8(m_display);
    w.U8(m_style);
    w.U8(m_param3);
    w.U8(m_value);
    return w.Finish();
}

unsigned CReqProgress::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqProgress);
    m_display = r.U8();
    m_style = r.U8();
    m_param3 = r.U8();
    m_value = r.U8();
    return r.Finish();
}
}  // namespace Pellix::Protocol::UI
