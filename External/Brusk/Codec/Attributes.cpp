/*
 * Holds the parts of the attribute structs that need more than a plain assignment: the packed
 * conversion flags, range checks on notes, counting strokes into zones, and creating the optional
 * parts. The map relies on call order, since a stroke is counted into whichever zone was added
 * last.
 */
#include "External/Brusk/Codec/Attributes.h"

#include <algorithm>
#include <cstring>

namespace Brusk::Codec
{
using namespace Pellix::TavloSmp;

void SCommonAttributes::SetConvertedFromFormat(EFormat format)
{
    // Format numbers 1, 2 and 3 become 6, 4 and 2, the codes that the getter below expects; other
    // formats give 0.
    const uint32_t code = (format >= kFormat_1 && format <= kFormat_3) ? 8 - 2 * uint32_t(format) : 0;
    flags = (flags & ~kFlagConvertedMask) | code;
}

EFormat SCommonAttributes::GetConvertedFromFormat() const
{
    switch (flags & kFlagConvertedMask)
    {
    case 6: return kFormat_1;
    case 4: return kFormat_2;
    case 2: return kFormat_3;
    default: return kFormat_None;
    }
}

SMapAttributes::SMapAttributes()
{
    for (unsigned note = 0; note < kNoteCnt; ++note)
    {
        noteUnison[note][0] = noteUnison[note][1] = int(note);
        noteRandom[note][0] = noteRandom[note][1] = int(note);
    }
}

void SMapAttributes::SetGlobalLevel(double dB) { globalLevel = std::min(dB, kMaxGlobalLevel); }

void SMapAttributes::SetNoteLevel(unsigned note, double dB)
{
    if (note < kNoteCnt)
        noteLevel[note] = dB;
}

void SMapAttributes::SetNoteDetune(unsigned note, int cents)
{
    if (note < kNoteCnt)
        noteDetune[note] = cents;
}

void SMapAttributes::SetNoteUnison(unsigned note, EUnisonNote which, int value)
{
    if (note < kNoteCnt && which < 2)
        noteUnison[note][which] = value;
}

void SMapAttributes::SetNoteRandom(unsigned note, ERandomNote which, int value)
{
    if (note < kNoteCnt && which < 2)
        noteRandom[note][which] = value;
}

void SMapAttributes::AddStroke(const SStrokeParams& stroke)
{
    // Adding a zone, two strokes, another zone and three strokes gives counts of 2 and 3.
    strokes.push_back(stroke);
    if (!zones.empty())
        ++zones.back().strokeCnt;
}

SProgramAttributes::SProgramAttributes() { SetName("unnamed"); }

void SProgramAttributes::SetName(const char* text)
{
    // Clears all 33 bytes first, because strncpy writes no terminator when the text has 32
    // characters or more.
    std::memset(name, 0, sizeof name);
    std::strncpy(name, text, kNameLen);
}

SCategoryAttributes* CAttributes::AddCategory()
{
    // Assigning deletes the previous part, so pointers to it from earlier calls become invalid.
    m_category = std::make_unique<SCategoryAttributes>();
    return m_category.get();
}

SProgramAttributes* CAttributes::AddProgram()
{
    m_program = std::make_unique<SProgramAttributes>();
    return m_program.get();
}

SPreset* CAttributes::AddPreset()
{
    m_preset = std::make_unique<SPreset>();
    return m_preset.get();
}

SMetaAttributes* CAttributes::AddMeta()
{
    m_meta = std::make_unique<SMetaAttributes>();
    return m_meta.get();
}
}  // namespace Brusk::Codec
