/*
 * Tells which generation of sample file a section stream holds, with its metric and minor version.
 * ProbeCodec calls ProbeFormat, which peeks at the first tag and version to learn the header
 * layout, then parses that header through CSectionIterator and compares it with the known ones.
 * They all move the same stream, so each step depends on where the one before left it.
 */
#include "External/Brusk/Codec/Probe.h"

namespace Brusk::Codec
{
using namespace Pellix::TavloSmp;

namespace TQ1
{
EFormat PeekFormat(const RUzuStream& stream)
{
    const uint64_t start = stream.Tell();
    const uint32_t tag32 = stream.GetU32();
    stream.Seek(start);
    if (tag32 == kTagTSMP)
    {
        // Steps over the tag to reach the version.
        stream.GetU32();
        const uint32_t version = stream.GetU32();
        stream.Seek(start);
        return version == 40 ? kFormat_4 : version == 30 ? kFormat_3 : kFormat_None;
    }
    const uint32_t tag24 = stream.GetU24();
    stream.Seek(start);
    if (tag24 != kTagTQS)
        return kFormat_None;
    stream.GetU24();
    const unsigned version = stream.GetU16();
    stream.Seek(start);
    return version == 11 ? kFormat_2 : version == 8 ? kFormat_1 : kFormat_None;
}

bool IsMatch(const CSectionIterator& it, unsigned int tag, unsigned int version) { return it.GetTag() == tag && it.GetVersion() == version; }

bool ProbeFormat(const RUzuStream& stream, SCodec* codec)
{
    *codec = SCodec();
    const uint64_t former = stream.Tell();
    stream.Seek(0);
    const EFormat format = PeekFormat(stream);
    bool ok = false;
    {
        CSectionIterator it(format, stream);
        if (IsMatch(it, kSecTavloSmp_f4_Beta.tag, kSecTavloSmp_f4_Beta.version))
        {
            codec->format = kFormat_4;
            // The iterator left the stream at the body, which opens with these two fields.
            codec->metric = EMetric(stream.GetU16());
            codec->minor = int(stream.GetU16());
            codec->subFormat = kSubFormat_Normal;
            ok = true;
        }
        else if (IsMatch(it, kSecTavloSmp_f3.tag, kSecTavloSmp_f3.version))
        {
            codec->format = kFormat_3;
            codec->metric = EMetric(stream.GetU16());
            codec->minor = int(stream.GetU16());
            // Its Seek starts after the first section. Without a map ok stays false, though codec
            // is partly filled by now.
            CSectionIterator map(format, stream);
            if (map.Seek(kTagMap))
            {
                codec->subFormat = map.GetVersion() != kSecMap_f3.version ? kSubFormat_1 : kSubFormat_Normal;
                ok = true;
            }
        }
        else if (IsMatch(it, kSecTavloSmp_f2.tag, kSecTavloSmp_f2.version))
        {
            codec->format = kFormat_2;
            codec->metric = kMetric_Freescale;
            ok = true;
        }
        else if (IsMatch(it, kSecTavloSmp_f1.tag, kSecTavloSmp_f1.version))
        {
            codec->format = kFormat_1;
            codec->metric = kMetric_Freescale;
            ok = true;
        }
    }
    stream.Seek(former);
    return ok;
}
}  // namespace TQ1

SCodec ProbeCodec(const RUzuStream& stream)
{
    SCodec codec;
    // A failed probe may have set some fields, so its descriptor is dropped.
    if (!TQ1::ProbeFormat(stream, &codec))
        return SCodec();
    return codec;
}
}  // namespace Brusk::Codec
