// Decodes arbitrary bytes as a sample file: the header sections, then every
// stroke the map lists, each ending either decoded or with the decoder's
// error. The decoder must stop within each stroke's section, so the work per
// input is bounded; the harness bounds the number of strokes it asks for.
#include "External/Brusk/Codec/TQ1/Decode.h"
#include "External/Brusk/Codec/TQ1/Input.h"

#include <cstdint>
#include <cstdlib>

namespace Tq1DecoderFuzz
{
constexpr unsigned kMaxStrokes = 64;
constexpr size_t kMaxInput = 1 << 20;
}  // namespace Tq1DecoderFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Brusk::Codec;
    if (size > Tq1DecoderFuzz::kMaxInput)
        return 0;
    RUzuStreamMemory stream;
    stream.AssignCopy(data, size);
    CAttributes attributes;
    TQ1::CDecode decoder(SDecodeAttributes{});
    try
    {
        decoder.DecodeBegin(stream, &attributes);
    }
    catch (CSmpDecode::EException)
    {
        return 0;
    }
    unsigned steps = 0;
    for (const auto& entry : attributes.GetMap().GetStrokeList())
    {
        if (++steps > Tq1DecoderFuzz::kMaxStrokes)
            break;
        SStrokeAttributes stroke;
        CSmpStreamBridgeDecode samples;
        try
        {
            decoder.DecodeStroke(unsigned(entry.GetId()), stream, &stroke, &samples);
        }
        catch (CSmpDecode::EException)
        {
            continue;
        }
        // What was decoded lies within the stream it came from.
        const SSmpAttributes& a = samples.GetAttributes();
        if (a.channelCnt < 1 || a.channelCnt > 2 || a.loopBegin < 0 || a.loopEnd < 0)
            std::abort();
        // Every residual word holds at most 32 samples of width 1 per 4 bytes.
        if (uint64_t(samples.GetLength()) > uint64_t(size) * 8 + 16384)
            std::abort();
    }
    try
    {
        decoder.DecodeEnd(stream, &attributes);
    }
    catch (CSmpDecode::EException)
    {
    }
    return 0;
}
