#include "External/Brusk/Product/SamplePeek.h"

namespace Brusk::Product
{
namespace SamplePeekDetail
{
SampleHeaderPeek g_peek = nullptr;
}  // namespace SamplePeekDetail

void SetSampleHeaderPeek(SampleHeaderPeek peek)
{
    SamplePeekDetail::g_peek = peek;
}

SSampleHeader PeekSampleHeader(wxString const& path)
{
    if (!SamplePeekDetail::g_peek)
        return SSampleHeader();
    return SamplePeekDetail::g_peek(path);
}
}  // namespace Brusk::Product
