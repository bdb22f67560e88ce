/*
 * Stores and loads how a sample's strokes lie over the keyboard: global and per-note levels and
 * detunes, the zones, and the strokes that belong to them. Write checks the counts, opens the
 * section, puts the two global values and hands over to WriteOld for generations 1 and 2 or
 * WriteNew for 3 and 4; Read mirrors this with ReadOld and ReadNew. The fields carry no tags, so
 * writer and reader must agree byte for byte, with the version deciding which fields exist. Zones
 * and strokes are two lists in step: a zone owns the next run of strokes, as long as its count.
 */
#include "External/Brusk/Codec/SectionMap.h"

#include "External/Brusk/Codec/DSP.h"
#include "External/Brusk/Codec/DecodeLegacy.h"

#include <algorithm>

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

namespace SectionMapDetail
{
// First version with the unison and random fields of the notes, the block behind them and the
// block mode at the end. These places test the same limit, so the fields appear or vanish
// together.
constexpr unsigned kUnisonVersion = 21;
// These limits are the largest values of a u8 zone count, a u16 stroke count per zone and the u24
// stroke count of generations 1 and 2.
constexpr unsigned kMaxZones = 255;
constexpr unsigned kMaxZoneStrokes = 65535;
constexpr unsigned kMaxOldStrokes = 0xFFFFFF;

void PutLevel(RUzuStream& stream, double dB) { stream.PutU24(unsigned(Level2DSP(dB))); }
// A negative detune goes out as the low 24 bits of its two's complement, so a DSP value of -5
// becomes 0xFFFFFB. GetDetune must therefore read it signed, while levels are read unsigned.
void PutDetune(RUzuStream& stream, int cents) { stream.PutU24(unsigned(Detune2DSP(cents))); }
double GetLevel(const RUzuStream& stream) { return DSP2Level(int(stream.GetU24())); }
int GetDetune(const RUzuStream& stream) { return DSP2Detune(stream.GetS24()); }

// The block has neither a size nor a version of its own. A field added or moved here must change
// in ReadUnisonBlock too, otherwise the zone count that follows is read from the wrong byte.
void WriteUnisonBlock(RUzuStream& stream, const SMapAttributes& map)
{
    stream.PutU8(map.GetSampleUnisonMode());
    stream.PutU8(map.GetSampleUnisonTopKey());
    stream.PutU16(map.GetSampleUnisonDetuneMax());
    stream.PutU16(map.GetSampleUnisonDetuneMax2());
    stream.PutU16(map.GetSampleUnisonDetuneMax3());
    stream.PutU16(map.GetSampleUnisonSameDetuneMin());
    stream.PutU8(map.GetSampleUnisonPanMax());
    stream.PutU8(map.GetSampleUnisonPanMax2());
    stream.PutU8(map.GetSampleUnisonPanMax3());
    stream.PutU8(map.GetSampleUnisonNumVoice1());
    stream.PutU8(map.GetSampleUnisonNumVoice2());
    stream.PutU8(map.GetSampleUnisonNumVoice3());
    stream.PutU8(map.GetSampleUnisonNumVoiceSame());
    PutLevel(stream, map.GetSampleUnisonGainX3_1());
    PutLevel(stream, map.GetSampleUnisonGainX3_2());
    PutLevel(stream, map.GetSampleUnisonGainX3_3());
    PutLevel(stream, map.GetSampleUnisonGainX3_Same());
    stream.PutU8(map.GetRandomStrokeMode());
    stream.PutU8(map.GetBlockRandomSustPed() ? 1 : 0);
}

// Read in the order it is written, so that a file we write reads back the same.
void ReadUnisonBlock(const RUzuStream& stream, SMapAttributes& map)
{
    map.SetSampleUnisonMode(EUnisonMode(stream.GetU8()));
    map.SetSampleUnisonTopKey(stream.GetU8());
    map.SetSampleUnisonDetuneMax(stream.GetU16());
    map.SetSampleUnisonDetuneMax2(stream.GetU16());
    map.SetSampleUnisonDetuneMax3(stream.GetU16());
    map.SetSampleUnisonSameDetuneMin(stream.GetU16());
    map.SetSampleUnisonPanMax(stream.GetU8());
    map.SetSampleUnisonPanMax2(stream.GetU8());
    map.SetSampleUnisonPanMax3(stream.GetU8());
    map.SetSampleUnisonNumVoice1(stream.GetU8());
    map.SetSampleUnisonNumVoice2(stream.GetU8());
    map.SetSampleUnisonNumVoice3(stream.GetU8());
    map.SetSampleUnisonNumVoiceSame(stream.GetU8());
    // Each call takes three bytes from the stream. Keeping one read per statement fixes the order
    // in which the gains are consumed.
    map.SetSampleUnisonGainX3_1(GetLevel(stream));
    map.SetSampleUnisonGainX3_2(GetLevel(stream));
    map.SetSampleUnisonGainX3_3(GetLevel(stream));
    map.SetSampleUnisonGainX3_Same(GetLevel(stream));
    map.SetRandomStrokeMode(ERandomMode(stream.GetU8()));
    map.SetBlockRandomSustPed(stream.GetU8() != 0);
}

// Whether every count of the map fits the width the generation stores it in.
bool FitsCounts(const SCodec& codec, const SMapAttributes& map)
{
    // Generations 1 and 2 store no zone list, so only the total number of strokes is limited.
    if (codec.format == kFormat_1 || codec.format == kFormat_2)
        return map.GetStrokeList().size() <= kMaxOldStrokes;
    if (map.GetZoneList().size() > kMaxZones)
        return false;
    // A zone owns the strokes it counts, as far as the list holds them.
    size_t left = map.GetStrokeList().size();
    for (const auto& zone : map.GetZoneList())
    {
        // This is the same clamp that WriteNew applies, so the value tested is the value that will
        // be stored. With 10 strokes and zones that claim 6 and 8, the counts are 6 and 4.
        const size_t count = std::min<size_t>(zone.GetStrokeCnt(), left);
        if (count > kMaxZoneStrokes)
            return false;
        left -= count;
    }
    return true;
}

void WriteOld(const SCodec& codec, RUzuStream& stream, const SMapAttributes& map)
{
    // The reserved bytes, which ReadOld skips.
    stream.PutZeros(9);
    for (unsigned note = 0; note < SMapAttributes::kNoteCnt; ++note)
    {
        PutLevel(stream, map.GetNoteLevel(note));
        PutDetune(stream, map.GetNoteDetune(note));
    }
    const auto& strokes = map.GetStrokeList();
    const unsigned count = unsigned(strokes.size());
    stream.PutU24(count);
    for (unsigned i = 0; i < count; ++i)
    {
        const auto& stroke = strokes[i];
        // These generations have no zone records, so the upper key of the zone that holds stroke i
        // is repeated in each stroke entry. Generation 2 repeats the zone mode as well.
        const auto& zone = CDecodeLegacy::GetZone(map, int(i));
        stream.PutU24(unsigned(stroke.GetId()));
        PutLevel(stream, stroke.GetLevel());
        PutDetune(stream, stroke.GetDetune());
        stream.PutU8(unsigned(zone.GetNoteExtend_Hi()));
        stream.PutU16(unsigned(stroke.GetStrength()));
        if (codec.format == kFormat_2)
        {
            stream.PutU8(zone.GetZoneMode());
            stream.PutU16(0);
        }
    }
}

// Writes the fields that the given version has. The version must be the one in the section header,
// because the reader decides from that number alone which fields to expect.
void WriteNew(unsigned version, RUzuStream& stream, const SMapAttributes& map)
{
    for (unsigned note = 0; note < SMapAttributes::kNoteCnt; ++note)
    {
        PutLevel(stream, map.GetNoteLevel(note));
        PutDetune(stream, map.GetNoteDetune(note));
        if (version >= kUnisonVersion)
        {
            stream.PutU8(unsigned(map.GetNoteUnison(note, SMapAttributes::kUnisonNote_0)));
            stream.PutU8(unsigned(map.GetNoteUnison(note, SMapAttributes::kUnisonNote_1)));
            stream.PutU8(unsigned(map.GetNoteRandom(note, SMapAttributes::kRandomNote_0)));
            stream.PutU8(unsigned(map.GetNoteRandom(note, SMapAttributes::kRandomNote_1)));
        }
    }
    if (version >= kUnisonVersion)
        WriteUnisonBlock(stream, map);

    const auto& zones = map.GetZoneList();
    const auto& strokes = map.GetStrokeList();
    const unsigned zoneCnt = unsigned(zones.size());
    stream.PutU8(zoneCnt);
    // Index of the first stroke not yet given to a zone. It runs on through all zones and stays at
    // or below the list size, so the subtraction in the clamp below cannot wrap.
    size_t next = 0;
    for (unsigned z = 0; z < zoneCnt; ++z)
    {
        const auto& zone = zones[z];
        stream.PutU8(zone.GetRootKey());
        stream.PutU8(unsigned(zone.GetNoteExtend_Hi()));
        if (version >= 13)
            stream.PutU8(unsigned(zone.GetNoteExtend_Lo()));
        stream.PutU8(zone.GetZoneMode());
        if (version >= 14)
        {
            stream.PutU8(zone.GetZonePlayback());
            stream.PutU8(zone.GetZoneIsOneShot() ? 1 : 0);
        }
        // A zone never claims more strokes than the list still holds.
        const unsigned count = unsigned(std::min<size_t>(zone.GetStrokeCnt(), strokes.size() - next));
        stream.PutU16(count);
        for (unsigned k = 0; k < count; ++k, ++next)
        {
            const auto& stroke = strokes[next];
            stream.PutU32(uint32_t(stroke.GetId()));
            stream.PutU16(unsigned(stroke.GetStrength()));
            if (version >= 14)
            {
                stream.PutU8(stroke.GetVelocityMin());
                stream.PutU8(stroke.GetVelocityMax());
            }
        }
    }
    if (version >= kUnisonVersion)
    {
        // Extension version 1 announces the block mode byte. ReadNew takes the byte only when this
        // number is not zero.
        stream.PutU32(1);
        stream.PutU8(map.GetSampleUnisonBlockMode());
    }
}

// Rebuilds note values and strokes directly, but passes the key range data to the legacy
// collector, because an entry holds only the upper key of its zone. The root key comes from the
// stroke sections, which report it to the same collector.
int ReadOld(const SCodec& codec, const RUzuStream& stream, CScopedSectionReader& reader, SMapAttributes& map)
{
    stream.Skip(9);
    for (unsigned note = 0; note < SMapAttributes::kNoteCnt; ++note)
    {
        map.SetNoteLevel(note, GetLevel(stream));
        map.SetNoteDetune(note, GetDetune(stream));
    }
    const unsigned count = stream.GetU24();
    // Bytes per entry: id 3, level 3, detune 3, upper key 1 and strength 2 make 12; generation 2
    // adds the zone mode and a u16, which makes 15.
    const unsigned entrySize = codec.format == kFormat_2 ? 15 : 12;
    // Tested before the loop so that a damaged count cannot drive reads past the section. In
    // generation 2, 100 strokes need 1500 remaining bytes. The note values read so far stay in the
    // map on failure.
    if (uint64_t(count) * entrySize > reader.BytesLeft())
        return kSection_WrongSize;
    // May be null. The strokes are still added then, but their upper keys and zone modes are read
    // and dropped.
    CDecodeLegacy* legacy = CDecodeLegacy::S_Get();
    for (unsigned i = 0; i < count; ++i)
    {
        SMapAttributes::SStrokeParams stroke(int(stream.GetU24()));
        stroke.SetLevel(GetLevel(stream));
        stroke.SetDetune(GetDetune(stream));
        const unsigned upper = stream.GetU8();
        stroke.SetStrength(int(stream.GetU16()));
        map.AddStroke(stroke);
        if (codec.format == kFormat_2)
        {
            const EZoneMode mode = EZoneMode(stream.GetU8());
            stream.Skip(2);
            if (legacy)
                legacy->Add(unsigned(stroke.GetId()), int(upper), mode);
        }
        else if (legacy)
            legacy->Add(unsigned(stroke.GetId()), int(upper));
    }
    return kSection_Ok;
}

// Version 12 stores no lower keys: the zones are ordered by root key, highest
// first, and each reaches down to just above the next lower zone. Each zone
// moves together with its run of strokes so that the stroke list keeps
// matching the zones.
void ResolveLowerKeys(SMapAttributes& map)
{
    // A zone with copies of its strokes. The copies let the sort move both as one unit and survive
    // the clearing of the map's lists.
    struct SRun
    {
        SMapAttributes::SZoneParams zone;
        std::vector<SMapAttributes::SStrokeParams> strokes;
    };
    std::vector<SRun> runs;
    size_t next = 0;
    const auto& strokes = map.GetStrokeList();
    for (const auto& zone : map.GetZoneList())
    {
        SRun run{zone, {}};
        // A count beyond the end of the stroke list is cut to what is left, as in WriteNew.
        const size_t end = std::min(strokes.size(), next + zone.GetStrokeCnt());
        run.strokes.assign(strokes.begin() + long(next), strokes.begin() + long(end));
        next = end;
        runs.push_back(std::move(run));
    }
    // Highest root key first. The stable sort keeps zones with equal root keys in file order, so
    // the result does not depend on the sort implementation.
    std::stable_sort(runs.begin(), runs.end(), [](const SRun& a, const SRun& b) { return a.zone.GetRootKey() > b.zone.GetRootKey(); });
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        runs[i].zone.SetNoteExtend_Lo(runs[i + 1].zone.GetNoteExtend_Hi() + 1);

    // Strokes that no zone claimed are copied before the lists are cleared, and go back to the end
    // so that none is lost.
    std::vector<SMapAttributes::SStrokeParams> rest(strokes.begin() + long(next), strokes.end());
    map.zones.clear();
    map.strokes.clear();
    for (const auto& run : runs)
    {
        map.zones.push_back(run.zone);
        map.strokes.insert(map.strokes.end(), run.strokes.begin(), run.strokes.end());
    }
    map.strokes.insert(map.strokes.end(), rest.begin(), rest.end());
}

// Reads the layout that WriteNew produces, with the fields chosen by the version found in the
// file. On a wrong size it returns at once and leaves the notes and zones read so far in the map.
int ReadNew(unsigned version, const RUzuStream& stream, CScopedSectionReader& reader, SMapAttributes& map)
{
    for (unsigned note = 0; note < SMapAttributes::kNoteCnt; ++note)
    {
        map.SetNoteLevel(note, GetLevel(stream));
        map.SetNoteDetune(note, GetDetune(stream));
        if (version >= kUnisonVersion)
        {
            map.SetNoteUnison(note, SMapAttributes::kUnisonNote_0, int(stream.GetU8()));
            map.SetNoteUnison(note, SMapAttributes::kUnisonNote_1, int(stream.GetU8()));
            map.SetNoteRandom(note, SMapAttributes::kRandomNote_0, int(stream.GetU8()));
            map.SetNoteRandom(note, SMapAttributes::kRandomNote_1, int(stream.GetU8()));
        }
    }
    if (version >= kUnisonVersion)
        ReadUnisonBlock(stream, map);

    const unsigned zoneCnt = stream.GetU8();
    // Bytes per stroke: id 4 and strength 2, plus two velocity bytes from version 14 on.
    const unsigned recordSize = version >= 14 ? 8 : 6;
    for (unsigned z = 0; z < zoneCnt; ++z)
    {
        SMapAttributes::SZoneParams zone(stream.GetU8());
        zone.SetNoteExtend_Hi(int(stream.GetU8()));
        if (version >= 13)
            zone.SetNoteExtend_Lo(int(stream.GetU8()));
        zone.SetZoneMode(EZoneMode(stream.GetU8()));
        if (version >= 13)
            zone.SetZonePlayback(EZonePlayback(stream.GetU8()));
        if (version >= 14)
            zone.SetZoneIsOneShot(stream.GetU8() != 0);
        const unsigned count = stream.GetU16();
        // Checked for each zone before it is added, since the strokes of a zone directly follow
        // its count. A count of 65535 in version 14 would need 524280 bytes.
        if (uint64_t(count) * recordSize > reader.BytesLeft())
            return kSection_WrongSize;
        // A zone is added ahead of its own strokes, which keeps both lists in the same order.
        // ResolveLowerKeys depends on that order when it cuts the strokes into runs.
        map.AddZone(zone);
        for (unsigned k = 0; k < count; ++k)
        {
            SMapAttributes::SStrokeParams stroke(int(stream.GetU32()));
            stroke.SetStrength(int(stream.GetU16()));
            if (version >= 14)
            {
                stroke.SetVelocityMin(stream.GetU8());
                stroke.SetVelocityMax(stream.GetU8());
            }
            map.AddStroke(stroke);
        }
    }
    // Must wait until all zones are known, because a lower key comes from the neighbouring zone,
    // which may be stored later.
    if (version < 13)
        ResolveLowerKeys(map);
    // When the extension version is zero, the block mode keeps the value of a fresh map.
    if (version >= kUnisonVersion && reader.ReadExtensionVersion() != 0)
        map.SetSampleUnisonBlockMode(EUnisonBlockMode(stream.GetU8()));
    return kSection_Ok;
}
}  // namespace SectionMapDetail

// Picks the header for writing. Its version also selects the fields in WriteNew, so changing a
// header here changes the payload.
const SSectionHeader& CSectionMap::GetHdr(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return kSecMap_f1;
    case kFormat_2: return kSecMap_f2;
    case kFormat_3: return codec.subFormat == kSubFormat_Normal ? kSecMap_f3 : kSecMap_f32;
    case kFormat_4: return kSecMap_f46;
    default: return kSecMap_f32;
    }
}

// The count check stands before the section writer, so a map that does not fit throws while the
// stream is still untouched.
void CSectionMap::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    const SMapAttributes& map = GetA().GetMap();
    // Cut counts would leave stroke sections that the map does not list.
    if (!SectionMapDetail::FitsCounts(codec, map))
        throw CSmpEncode::kException_InvalidMap;
    const SSectionHeader& header = GetHdr(codec);
    CScopedSectionWriter writer(codec, metric, header, *stream);
    // For a format outside generations 1 to 4 the section gets no payload.
    if (codec.format < kFormat_1 || codec.format > kFormat_4)
        return;
    SectionMapDetail::PutLevel(*stream, map.GetGlobalLevel());
    SectionMapDetail::PutDetune(*stream, map.GetGlobalDetune());
    if (codec.format == kFormat_1 || codec.format == kFormat_2)
        SectionMapDetail::WriteOld(codec, *stream, map);
    else
        SectionMapDetail::WriteNew(header.version, *stream, map);
}

// Accepts a range of versions per generation and parses by the version found, not by the one
// GetHdr would write. Unless a suitable section is found, it returns before a map is added.
int CSectionMap::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    CSectionIterator it(codec.format, stream);
    uint32_t version = 0;
    int result;
    switch (codec.format)
    {
    case kFormat_1: result = SeekVersionRange(it, kTagMap, 8, 9, SSectionHeader::kAnySize, &version); break;
    case kFormat_2: result = SeekVersionRange(it, kTagMap, 10, 10, SSectionHeader::kAnySize, &version); break;
    case kFormat_3:
    case kFormat_4: result = SeekVersionRange(it, kTagMap, 12, 21, SSectionHeader::kAnySize, &version); break;
    default: return kSection_WrongFormat;
    }
    if (result != kSection_Ok)
        return result;

    CScopedSectionReader reader(metric, stream, it.GetSize());
    SMapAttributes& map = GetA().AddMap();
    // The readers append zones and strokes, so the map must start out empty, whatever AddMap
    // returns.
    map = SMapAttributes();
    map.SetGlobalLevel(SectionMapDetail::GetLevel(stream));
    map.SetGlobalDetune(SectionMapDetail::GetDetune(stream));
    if (codec.format == kFormat_1 || codec.format == kFormat_2)
        return SectionMapDetail::ReadOld(codec, stream, reader, map);
    return SectionMapDetail::ReadNew(version, stream, reader, map);
}
}  // namespace Brusk::Codec::TQ1
