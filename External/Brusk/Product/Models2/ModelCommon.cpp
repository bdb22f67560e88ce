#include "External/Brusk/Product/Models2/ModelCommon.h"

#include "External/Brusk/Product/SamplePeek.h"

#include <wx/filename.h>

namespace Brusk::Product::ModelCommon
{
wxString JoinPath(wxString const& folder, wxString const& name)
{
    return folder + wxFileName::GetPathSeparator() + name;
}

int ConvertPianoLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned bank,
                         unsigned entry, std::span<unsigned const> table, unsigned fallback, unsigned* newBank,
                         unsigned* newEntry)
{
    if (!(type == SPartitionPianoV5::S_GetType()) ||
        (stream != FileStream::kStreamType_VBIN && stream != FileStream::kStreamType_TSP))
        return 1;
    *newBank = bank >= 1 && bank <= table.size() ? table[bank - 1] : fallback;
    *newEntry = entry;
    return 0;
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
