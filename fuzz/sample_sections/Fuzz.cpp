// Walks the sections of arbitrary bytes as a sample section stream of every
// generation and reads every section it finds with its reader.
#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/SectionCategory.h"
#include "External/Brusk/Codec/SectionCommon.h"
#include "External/Brusk/Codec/SectionMap.h"
#include "External/Brusk/Codec/SectionPreset.h"
#include "External/Brusk/Codec/SectionStroke.h"

#include <cstddef>
#include <cstdint>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using namespace Pellix::TavloSmp;

namespace SampleSectionsFuzz
{
// Runs every section reader over one stream for one codec, first those that fill a shared
// attribute record, then one for each stroke section found by the iterator. The entry point calls
// it for the probed codec, if there is one, and then for six fixed codecs, so bytes are also read
// under generations they do not claim. Resolving comes after all readers, and disposal closes each
// pass.
void ReadAll(const SCodec& codec, const RUzuStream& stream)
{
    const SMetric& metric = GetEncodeMetric(codec);
    CAttributes attributes;
    CSectionTSMP(&attributes).Read(codec, metric, stream);
    // The file name is a constant, so the input bytes cannot vary what this reader gets from it.
    CSectionCommon(SDecodeAttributes{"Brass_Warm_Soft 1.25.tsmp"}, &attributes).Read(codec, metric, stream);
    CSectionCategory(&attributes).Read(codec, metric, stream);
    CSectionMap(&attributes).Read(codec, metric, stream);
    CSectionProgram(&attributes).Read(codec, metric, stream);
    CSectionPreset(&attributes).Read(codec, metric, stream);
    CSectionMeta(&attributes).Read(codec, metric, stream);

    // Every stroke section by the id it carries.
    CSectionIterator it(codec.format, stream);
    while (it.Next())
    {
        if (it.GetTag() != kTagStroke)
            continue;
        // The id is taken from the stream where Next has just stopped, so nothing may move the
        // stream between the two calls.
        const uint32_t id = stream.GetU32();
        // Fresh records for each stroke keep values read from one section out of the next.
        SStrokeAttributes stroke;
        SSmpAttributes smp;
        SAuxStrokeInfo aux;
        CSectionStroke(id, &stroke, &smp, &aux).Read(codec, metric, stream);
    }
    // Resolve works on the attributes gathered above, so it has to follow the readers. Dispose
    // takes no argument and so acts on state held outside this function; an early return would
    // skip it and carry that state into the next codec's pass.
    DecodeLegacy_Resolve(&attributes);
    DecodeLegacy_Dispose();
}
}  // namespace SampleSectionsFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Holds one copy of the input that all passes share, up to seven in total.
    RUzuStreamMemory stream;
    stream.AssignCopy(data, size);

    SCodec probed;
    // The probed codec is used only if the probe succeeds; otherwise the fixed list below is the
    // only source of codecs.
    if (ProbeFormat(stream, &probed))
        SampleSectionsFuzz::ReadAll(probed, stream);

    const SCodec kCodecs[] = {
        {kFormat_1, kSubFormat_Normal, kMetric_Freescale, 0}, {kFormat_2, kSubFormat_Normal, kMetric_Freescale, 0},
        {kFormat_3, kSubFormat_Normal, kMetric_Sharc, 11},   {kFormat_3, kSubFormat_1, kMetric_Sharc, 12},
        {kFormat_4, kSubFormat_Normal, kMetric_Sharc, 4},    {kFormat_4, kSubFormat_Normal, kMetric_Freescale, 3},
    };
    // Runs whether or not the probe matched, so a codec that was probed may be read a second time.
    for (const SCodec& codec : kCodecs)
        SampleSectionsFuzz::ReadAll(codec, stream);
    return 0;
}
