/*
 * Takes a sample file's format number and factory flag from one header peek, for the models'
 * acceptance checks.
 */
#include "External/Brusk/Product/SamplePeek.h"

#include "External/Brusk/Codec/Threaded/DecodeBundle.h"

namespace Brusk::Product
{
SSampleHeader PeekSampleHeader(wxString const& path)
{
    const Codec::Util::CPeekBundle peek(path);
    return SSampleHeader{unsigned(peek.GetCodec().format), peek.IsFactoryLibrary()};
}
}  // namespace Brusk::Product
