/*
 * Chooses the coder implementation for a codec descriptor. Both creation functions ask the same
 * predicate, so a stream written by the block encoder is also given the block decoder. Adding a
 * format therefore means changing that one range.
 */
#include "External/Brusk/Codec/TQ1/Factory.h"

#include "External/Brusk/Codec/TQ1/Decode.h"
#include "External/Brusk/Codec/TQ1/Encode.h"

namespace Brusk::Codec
{
namespace FactoryDetail
{
bool IsBlockCoded(const SCodec& codec) { return codec.format >= 1 && codec.format <= 4; }
}  // namespace FactoryDetail

std::unique_ptr<CSmpEncode> CreateEncoder(const SCodec& codec, const SEncodeAttributes& attributes, CProgress& progress)
{
    if (FactoryDetail::IsBlockCoded(codec))
        return std::make_unique<TQ1::CEncode>(codec, attributes, progress);
    return std::make_unique<Void::CEncode>();
}

// The format only decides which class is built; the block decoder itself receives just the
// attributes.
std::unique_ptr<CSmpDecode> CreateDecoder(const SCodec& codec, const SDecodeAttributes& attributes)
{
    if (FactoryDetail::IsBlockCoded(codec))
        return std::make_unique<TQ1::CDecode>(attributes);
    return std::make_unique<Void::CDecode>();
}
}  // namespace Brusk::Codec
