#include "External/Brusk/Product/Models2/ModelCommon.h"

#include "External/Brusk/Product/SamplePeek.h"

#include <wx/filename.h>

namespace Brusk::Product::ModelCommon
{
wxString JoinPath(wxString const& folder, wxString const& name)
{
    return folder + wxFileName::GetPathSeparator() + name;
}

bool IsTranscode(SPartitionSampLibV3 const* sampLib, FileSystem::CFile const& file, bool byPeek)
{
    if (!sampLib || !sampLib->IsTranscodeSupported(file.GetExtension()))
        return false;
    if (!byPeek)
        return true;
    const SSampleHeader header = PeekSampleHeader(file.GetFullPath());
    return header.codec >= 1 && header.codec <= 4;
}
}  // namespace Brusk::Product::ModelCommon
