/*
 * Writes and reads the section of one stroke: a fixed block of fields followed by padding and the
 * coded audio. Write folds level, normalisation and bit depths into a mantissa and shift, and
 * places the audio so that the loop starts on a segment boundary. Read finds the section by stroke
 * id, through a CStrokeSectionIndex or by a scan, turns the gain back into a level and leaves the
 * stream at the coded data. Global normalisation comes from thread-local values, which must be set
 * on the writing thread beforehand. For generations 1 and 2 the root keys also go to the legacy
 * collector.
 */
#include "External/Brusk/Codec/SectionStroke.h"

#include "External/Brusk/Codec/DSP.h"
#include "External/Brusk/Codec/DecodeLegacy.h"

#include <cmath>
#include <cstdlib>

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

// Per thread, so encodes on different threads do not disturb each other. The peak starts at 1
// because GetGlobalNormGain_ divides by it; it must not be zero while normalisation is on.
thread_local bool SAuxStrokeInfo::s_isGlobalNormalize = false;
thread_local int32_t SAuxStrokeInfo::s_globalPeak14 = 1;

namespace SectionStrokeDetail
{
// The stored gain stands three bits below the stroke's level. The writer
// moves the gain by whole bits (its shift), so the reader must add back
// exactly 2^3 rather than 18 dB: 18 dB is 0.062 dB short of three bits, and
// every decode and encode would lower the stored gain by that much.
constexpr int kLevelOffsetBits = 3;

bool IsNew(const SCodec& codec) { return codec.format == kFormat_3 || codec.format == kFormat_4; }

// Generation 3 has the attack fields only in the section version of kSecStroke_f31, so the version
// must be tested along with the format.
bool HasAttack(const SCodec& codec, uint32_t strokeVersion)
{
    return codec.format == kFormat_4 || (codec.format == kFormat_3 && strokeVersion == kSecStroke_f31.version);
}

uint32_t DecayWord(const SStrokeAttributes& stroke)
{
    if (!stroke.loopDecayEnabled)
        return CSectionStroke::kNoDecayWord;
    // The mask keeps the word within its u24 field, also when the DSP value is negative.
    return uint32_t(Decay2DSP(stroke.loopDecay, SMetric::kEnvelopeUpdateRate)) & 0xFFFFFF;
}
}  // namespace SectionStrokeDetail

const SSectionHeader& CSectionStroke::GetHdr(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return kSecStroke_f1;
    case kFormat_2: return kSecStroke_f2;
    case kFormat_3: return codec.subFormat == kSubFormat_Normal ? kSecStroke_f3 : kSecStroke_f31;
    default: return kSecStroke_f31;
    }
}

// Size of the fields before padding and audio. The part common to all generations is 51 bytes;
// generation 1 adds 36 zero bytes, and generations 3 and 4 add 45. It must change together with
// the fields in Write.
unsigned CSectionStroke::GetStrokeHdrSize(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return 87;
    case kFormat_2: return 51;
    default: return 96;
    }
}

// Distance from the start of the section to its audio before padding: the size from
// GetStrokeHdrSize plus 9 bytes of section header in generations 1 and 2, or 12 in the others.
unsigned CSectionStroke::GetStrokeBinOffset(const SCodec& codec)
{
    switch (codec.format)
    {
    case kFormat_1: return 96;
    case kFormat_2: return 60;
    default: return 108;
    }
}

double CSectionStroke::GetGlobalNormGain_(const SMetric&)
{
    if (!SAuxStrokeInfo::s_isGlobalNormalize)
        return 1.0;
    // A peak at half of the 0 dB value gives a gain of 2. The absolute value lets a negative peak
    // work too.
    return Get0dB(SMetric::kNomTgtBitDepth) / std::fabs(double(SAuxStrokeInfo::s_globalPeak14));
}

// Multiplies the level by the normalisation gain. With a mantissa of 2^22 and a linear gain of
// 2^20, the product 2^42 shifted by 23 gives 2^19. Read with 23 fraction bits this is an eighth of
// the original mantissa, which is the three-bit offset that LevelExponent adds back. The encode
// shift is taken off here, so the stored shift already includes it.
void CSectionStroke::GetNormFactors(const SMetric& metric, float level, int* gainShift, int* gainMantissa) const
{
    const int64_t linear = Level2DSP(level);
    int mantissa = 0;
    int exponent = 0;
    GetDSPNormalize(GetGlobalNormGain_(metric), &mantissa, &exponent);
    // An arithmetic shift of the 64-bit product.
    *gainMantissa = int((int64_t(mantissa) * linear) >> 23);
    *gainShift = SMetric::kPlayerBitDepth + exponent - m_smp->srcBitDepth - m_aux->encodeShift;
}

namespace SectionStrokeDetail
{
// Undoes the shift of GetNormFactors for a source at the nominal bit depth with no encode shift:
// the player bit depth cancels out, and the normalisation exponent plus three bits remains.
int LevelExponent(int gainShift) { return SMetric::kNomTgtBitDepth - SMetric::kPlayerBitDepth + gainShift + kLevelOffsetBits; }

// The linear gains (20 fraction bits) that a writer of a 14-bit stroke
// without normalisation turns back into this mantissa and shift (it keeps
// the linear gain's upper bits); false when no linear gain can.
bool LinearTarget(int gainMantissa, int gainShift, double* lo, double* hi)
{
    // The mantissa has 23 fraction bits, the linear gain 20.
    const double target = std::ldexp(double(gainMantissa), LevelExponent(gainShift) - 23 + 20);
    // Rejects a zero mantissa and anything that would not fit a positive 32-bit linear gain. A
    // mantissa of 2^19 with exponent 4 gives a target of 2^20, which is a gain of 1.0.
    if (!(target >= 1.0 && target < 2147483647.0))
        return false;
    *lo = std::floor(target);
    *hi = *lo + 1;
    return true;
}
}  // namespace SectionStrokeDetail

// Takes the level from the logarithm first, then corrects it so that writing it again reproduces
// the same mantissa and shift. Without a reachable linear gain the first result is returned as it
// is.
float CSectionStroke::GainToLevel(int gainMantissa, int gainShift)
{
    float level = float(20.0 * std::log10(GetDoubleNormalize(gainMantissa, SectionStrokeDetail::LevelExponent(gainShift))));
    double lo = 0, hi = 0;
    if (!SectionStrokeDetail::LinearTarget(gainMantissa, gainShift, &lo, &hi))
        return level;
    // The nearest float can miss the target by a rounding step, so the level
    // is moved toward it one float at a time; where the float is coarser than
    // the mantissa (above +18 dB) the nearest level is kept.
    int direction = 0;
    for (int step = 0; step < 64; ++step)
    {
        const double linear = Level2DSP(level);
        const int want = linear < lo ? 1 : (linear > hi ? -1 : 0);
        // Stops inside the window, or as soon as the search would turn back. A turn means that no
        // float lands in the window, and going on would only swing between two neighbours.
        if (want == 0 || (direction != 0 && want != direction))
            break;
        direction = want;
        level = std::nextafter(level, want > 0 ? HUGE_VALF : -HUGE_VALF);
    }
    return level;
}

float CSectionStroke::StoredGainLevel(int gainMantissa, int gainShift, float storedLevel)
{
    // A stored float that already writes this gain is the level the file was
    // written with; keeping it keeps the float field of the file too.
    double lo = 0, hi = 0;
    if (SectionStrokeDetail::LinearTarget(gainMantissa, gainShift, &lo, &hi))
    {
        const double linear = Level2DSP(storedLevel);
        if (linear >= lo && linear <= hi)
            return storedLevel;
    }
    return GainToLevel(gainMantissa, gainShift);
}

// Positions in the fields are counted in units of metric.align from the start of the stream, not
// of the section. The placement therefore has to be worked out before the section writer is
// opened, while Tell still gives the section start.
void CSectionStroke::Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const
{
    int gainShift = 0;
    int gainMantissa = 0;
    GetNormFactors(metric, m_stroke->level, &gainShift, &gainMantissa);
    // The detune has no field of its own and is folded into the rate: 44100 at +100 cents is
    // stored as 46722. Read accordingly sets the detune to 0.
    const double exactRate = m_smp->sampleRate * std::pow(2.0, m_stroke->detune / 1200.0);
    // Converting a double outside the range of unsigned is undefined, so such a rate becomes 0.
    const unsigned rate = (exactRate > 0 && exactRate < 4294967296.0) ? unsigned(exactRate) : 0;
    const uint32_t decayWord = SectionStrokeDetail::DecayWord(*m_stroke);

    const uint64_t align = uint64_t(metric.align);
    const uint64_t segment = uint64_t(metric.segmentWords);
    const uint64_t e = (stream->Tell() + GetStrokeBinOffset(codec)) / align;
    const uint64_t r = (e + m_aux->loopBegin) % segment;
    // Padding that puts the loop start on a segment boundary. With e = 100, loopBegin = 50 and
    // segments of 64, the remainder is 22 and f is 42; the loop then begins at 192, which is 3 x
    // 64.
    const uint64_t f = r ? segment - r : 0;
    const uint64_t g = e + f;

    CScopedSectionWriter writer(codec, metric, GetHdr(codec), *stream);
    stream->PutU32(uint32_t(m_stroke->id));
    stream->PutU8(m_stroke->type);
    stream->PutU8(unsigned(m_stroke->rootKey));
    stream->PutU16(rate);
    stream->PutU8(unsigned(m_smp->channelCnt));
    stream->PutU24(unsigned(gainMantissa));
    stream->PutU8(unsigned(gainShift));
    // Generations 3 and 4 keep the sign of the peak and Read takes it as s24; the older ones store
    // the magnitude.
    stream->PutU24(SectionStrokeDetail::IsNew(codec) ? unsigned(m_aux->refPeak) : unsigned(std::abs(m_aux->refPeak)));
    stream->PutU16(0);
    stream->PutU32(uint32_t(m_aux->start + g));
    // Generation 1 is read back from this first decay field, the others from the one after the
    // loop start.
    stream->PutU24(codec.format == kFormat_1 ? decayWord : kNoDecayWord);
    stream->PutU16(0);
    stream->PutU32(uint32_t(m_aux->secondStart + g));
    stream->PutU24(kNoDecayWord);
    stream->PutU16(0);
    stream->PutU32(uint32_t(m_aux->loopBegin + g));
    stream->PutU24(decayWord);
    stream->PutU16(0);
    stream->PutU32(uint32_t(m_aux->loopEnd + g));
    stream->PutU16(0);

    if (codec.format == kFormat_1)
        stream->PutZeros(12 * 3);
    else if (SectionStrokeDetail::IsNew(codec))
    {
        const bool attack = SectionStrokeDetail::HasAttack(codec, GetHdr(codec).version);
        if (attack)
        {
            stream->PutU32(m_stroke->attackLen);
            stream->PutU8(m_stroke->emphasisMode);
        }
        stream->PutU8(0);
        stream->PutFloat(m_stroke->level);
        stream->PutU8(0);
        stream->PutFloat(m_stroke->loopDecay);
        stream->PutZeros(4 + 16);
        // This field and the next byte are where Read expects extra and encodeShift. The shift is
        // zero because GetNormFactors has already worked it into the gain shift.
        stream->PutU32(0);
        stream->PutU8(0);
        // The five bytes less make up for the attack length and emphasis mode, so both variants
        // fill the same 96 bytes.
        stream->PutZeros(attack ? 5 : 10);
    }
    // Must be exactly the f units already added to the positions above, or they would miss the
    // audio.
    stream->PutZeros(f * align);
    if (m_coded)
        stream->PutStream(*m_coded);
}

// Lists all stroke sections in one pass, so that reading many strokes does not scan the stream
// again for each. Only id and root key are taken from the payload; versions are recorded but not
// judged here.
CStrokeSectionIndex::CStrokeSectionIndex(const SCodec& codec, const RUzuStream& stream)
{
    CSectionIterator it(codec.format, stream);
    while (it.Next())
    {
        if (it.GetTag() != kTagStroke)
            continue;
        SEntry entry;
        // Read in place where the stream holds the payload in memory.
        if (const uint8_t* direct = stream.GetDirect(it.GetBodyStart(), 6))
        {
            entry.id = GetBigEndian(direct, 4);
            entry.rootKey = direct[5];
        }
        else
        {
            entry.id = stream.GetU32();
            stream.GetU8();  // type
            entry.rootKey = stream.GetU8();
        }
        entry.version = it.GetVersion();
        entry.bodyStart = it.GetBodyStart();
        entry.size = it.GetSize();
        // Next goes on from right after the header.
        stream.Seek(it.GetBodyStart());
        // The index is taken before the entry is appended. emplace leaves an existing key alone,
        // so the first of several sections with the same id wins, as in the scan in Read.
        m_first.emplace(entry.id, m_entries.size());
        m_entries.push_back(entry);
    }
}

const CStrokeSectionIndex::SEntry* CStrokeSectionIndex::Find(uint32_t id) const
{
    const auto found = m_first.find(id);
    return found == m_first.end() ? nullptr : &m_entries[found->second];
}

// Takes over the root key report that Read leaves out when it works with an index. It is needed
// for generations 1 and 2, whose map holds no root keys.
void CStrokeSectionIndex::SetRootKeys(const SCodec& codec, CDecodeLegacy* legacy) const
{
    if (!legacy || (codec.format != kFormat_1 && codec.format != kFormat_2))
        return;
    const uint32_t version = CSectionStroke::GetHdr(codec).version;
    // The comparison by address passes only the first section of each id, and the version test
    // only sections that Read would accept.
    for (const auto& entry : m_entries)
        if (Find(entry.id) == &entry && entry.version == version)
            legacy->SetRootKey(entry.id, int(entry.rootKey));
}

// Positions and sizes are checked last, so the stroke fields are already filled when
// kSection_WrongSize is returned. A missing section or a wrong version returns before any of them
// change.
int CSectionStroke::Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream)
{
    CStrokeSectionIndex::SEntry section;
    if (m_index)
    {
        if (m_index->GetEntries().empty())
            return kSection_Absent;
        const CStrokeSectionIndex::SEntry* entry = m_index->Find(m_strokeId);
        if (!entry)
            return kSection_NoStrokeId;
        section = *entry;
        stream.Seek(section.bodyStart);
    }
    else
    {
        CSectionIterator it(codec.format, stream);
        int result = kSection_Absent;
        bool found = false;
        while (!found && it.Next())
        {
            if (it.GetTag() != kTagStroke)
                continue;
            // From here on a failure means that strokes exist but not this one, rather than that
            // there are none.
            result = kSection_NoStrokeId;
            found = stream.GetU32() == m_strokeId;
            // Goes back to the start of the payload, both for the next step of the iterator and
            // for the parsing below, which reads the id again.
            stream.Seek(it.GetBodyStart());
        }
        if (!found)
            return result;
        section.version = it.GetVersion();
        section.bodyStart = it.GetBodyStart();
        section.size = it.GetSize();
    }
    if (section.version != GetHdr(codec).version)
        return kSection_WrongVersion;

    const bool isNew = SectionStrokeDetail::IsNew(codec);
    m_stroke->SetID(int(stream.GetU32()));
    m_stroke->SetType(EStrokeType(stream.GetU8()));
    m_stroke->SetRootKey(int(stream.GetU8()));
    // With an index, SetRootKeys does this for all strokes.
    if (!m_index && (codec.format == kFormat_1 || codec.format == kFormat_2))
        if (CDecodeLegacy* legacy = CDecodeLegacy::S_Get())
            legacy->SetRootKey(unsigned(m_stroke->id), m_stroke->rootKey);
    m_smp->sampleRate = int32_t(stream.GetU16());
    m_smp->channelCnt = int32_t(stream.GetU8());
    m_aux->gainMantissa = int32_t(stream.GetU24());
    m_aux->gainShift = int32_t(stream.GetU8());
    m_aux->refPeak = isNew ? stream.GetS24() : int32_t(stream.GetU24());
    stream.Skip(2);
    m_aux->start = stream.GetU32();
    const uint32_t decayWord1 = stream.GetU24();
    stream.Skip(2);
    m_aux->secondStart = stream.GetU32();
    stream.Skip(3 + 2);
    m_aux->loopBegin = stream.GetU32();
    // Generation 1 uses the word after the start position, so its third decay field is skipped
    // instead. Either way the stream stands at the same byte afterwards.
    const uint32_t decayWord = codec.format == kFormat_1 ? decayWord1 : stream.GetU24();
    if (codec.format == kFormat_1)
        stream.Skip(3);
    stream.Skip(2);
    m_aux->loopEnd = stream.GetU32();
    stream.Skip(2);

    float storedDecay = 0;
    float storedLevel = 0;
    if (isNew)
    {
        if (SectionStrokeDetail::HasAttack(codec, section.version))
        {
            m_stroke->SetAttackLen(stream.GetU32());
            m_stroke->SetEmphasisMode(EEmphasisMode(stream.GetU8()));
        }
        stream.Skip(1);
        storedLevel = stream.GetFloat();
        stream.Skip(1);
        storedDecay = stream.GetFloat();
        stream.Skip(4 + 16);
        m_aux->extra = stream.GetU32();
        m_aux->encodeShift = int32_t(stream.GetU8());
        stream.Skip(SectionStrokeDetail::HasAttack(codec, section.version) ? 5 : 10);
    }
    else if (codec.format == kFormat_1)
        stream.Skip(12 * 3);

    m_stroke->SetDetune(0);
    // An equal begin and end is how a stroke without a loop is recognised.
    m_stroke->EnableLoop(m_aux->loopBegin != m_aux->loopEnd);
    m_stroke->EnableLoopDecay(decayWord != kNoDecayWord);
    // Generations 3 and 4 carry the decay as a float, which avoids the rounding of the DSP word.
    // The word still decides whether the decay is enabled.
    m_stroke->loopDecay = isNew ? storedDecay : DSP2DecayFloat(int(decayWord), SMetric::kEnvelopeUpdateRate);
    // The section does not store these values, so they are cleared rather than left over from
    // earlier use.
    m_smp->srcBitDepth = 0;
    m_smp->secondStart = 0;
    m_smp->loopBegin = 0;
    m_smp->loopEnd = 0;
    m_smp->srcPeakRef = 0;

    // The level stands for the stored gain, whatever the float beside it says.
    m_stroke->level = isNew ? StoredGainLevel(m_aux->gainMantissa, m_aux->gainShift, storedLevel)
                            : GainToLevel(m_aux->gainMantissa, m_aux->gainShift);

    // The coded data must lie within this section.
    const uint64_t align = uint64_t(metric.align);
    // Widened to 64 bits first, since a 32-bit position times the alignment can exceed 32 bits.
    const uint64_t first = uint64_t(m_aux->start) * align;
    const uint64_t end = uint64_t(m_aux->loopEnd) * align;
    const uint64_t sectionEnd = section.bodyStart + section.size;
    // The range may be empty, but may not run backwards or leave the section.
    if (first < section.bodyStart || first > sectionEnd || end < first || end > sectionEnd)
        return kSection_WrongSize;
    // The caller goes on reading the coded data from here.
    stream.Seek(first);
    return kSection_Ok;
}
}  // namespace Brusk::Codec::TQ1
