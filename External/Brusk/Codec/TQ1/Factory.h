#pragma once

// Hands out the coder of a descriptor: the block coder for generations 1 to
// 4, otherwise the do-nothing Void coder. The caller owns what it gets.

#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/TQ1/Progress.h"

#include <memory>

namespace Brusk::Codec
{
std::unique_ptr<CSmpEncode> CreateEncoder(const SCodec& codec, const SEncodeAttributes& attributes, CProgress& progress);
std::unique_ptr<CSmpDecode> CreateDecoder(const SCodec& codec, const SDecodeAttributes& attributes);

namespace Void
{
class CEncode : public CSmpEncode
{
public:
    void EncodeBegin(const CAttributes&) override {}
    void EncodeStroke(const SStrokeAttributes&, const CSmpStreamBridge&) override {}
    void EncodeEnd(RUzuStream*) override {}
};

class CDecode : public CSmpDecode
{
public:
    void DecodeBegin(const RUzuStream&, CAttributes*) override {}
    void DecodeStroke(unsigned int, const RUzuStream&, SStrokeAttributes*, CSmpStream*) override {}
    void DecodeEnd(const RUzuStream&, CAttributes*) override {}
};
}  // namespace Void
}  // namespace Brusk::Codec
