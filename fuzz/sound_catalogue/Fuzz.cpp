// Reads arbitrary bytes as the Sound Library catalogue and walks every file
// the records hold through the indexes the queries use.
#include "External/Brusk/SoundLibrary/Catalogue.h"

#include <wx/init.h>
#include <wx/mstream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer s_wx;
    using namespace Brusk::SoundLibrary;
    wxMemoryInputStream in(data, size);
    SCatalogue catalogue;
    size_t messages = 0;
    if (!ReadCatalogue(in, catalogue, [&](wxString const&) { ++messages; }))
        return 0;
    catalogue.ForEachFile([&](SFileLoc const& at, FileData const& file) {
        SoundItem const& item = catalogue.ItemAt(at);
        // A loaded item always has a version and files, and every file a URL.
        if (item.version.empty() || item.files.empty() || file.url.empty())
            std::abort();
        auto const found = catalogue.byUrl.find(file.url);
        if (found == catalogue.byUrl.end() || catalogue.FileAt(found->second).url != file.url)
            std::abort();
        if (catalogue.byFileName.find(fileNameFromUrl(file.url)) == catalogue.byFileName.end())
            std::abort();
    });
    return 0;
}
