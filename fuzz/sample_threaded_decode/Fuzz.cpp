// Decodes arbitrary bytes as the payload of a sample file the way the
// threaded decode driver does: the opening sections on this thread, then
// every stroke the map lists on a thread of its own, all at once over one
// decoder and one payload.
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Codec/Threaded/DecodeBundle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace SampleThreadedDecodeFuzz
{
constexpr size_t kMaxStrokes = 16;
constexpr size_t kMaxInput = 1 << 20;
}  // namespace SampleThreadedDecodeFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Brusk::Codec;
    using namespace Brusk::Codec::Util;
    if (size > SampleThreadedDecodeFuzz::kMaxInput)
        return 0;
    RUzuStreamMemory input;
    input.AssignCopy(data, size);
    const SCodec codec = ProbeCodec(input);
    if (codec.format == Pellix::TavloSmp::kFormat_None)
        return 0;
    const std::unique_ptr<CSmpDecode> decoder = CreateDecoder(codec, SDecodeAttributes{});
    if (!decoder)
        return 0;
    input.Seek(0);
    CAttributes attributes;
    if (CDecodeBundle::CallDecodeBegin(decoder.get(), input, &attributes) != kResult_Success)
        return 0;

    std::vector<std::unique_ptr<CDecodeData>> strokes;
    for (const auto& entry : attributes.GetMap().GetStrokeList())
    {
        if (strokes.size() == SampleThreadedDecodeFuzz::kMaxStrokes)
            break;
        strokes.push_back(std::make_unique<CDecodeData>(*decoder, unsigned(entry.GetId()), input));
    }
    std::vector<std::thread> threads;
    for (auto& stroke : strokes)
        threads.emplace_back([&stroke] { stroke->Decode(); });
    for (auto& thread : threads)
        thread.join();
    CDecodeBundle::CallDecodeEnd(decoder.get(), input, &attributes);
    return 0;
}
