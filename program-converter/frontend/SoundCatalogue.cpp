/*
 * Answers the converter's catalogue questions from the application's Sound Library. A single
 * stateless adapter passes each call on, fetching the library anew every time, so no pointer to it
 * is kept between calls.
 */
#include "program-converter/frontend/SoundCatalogue.h"

#include "External/Brusk/SoundLibrary/SoundLibrary.h"

namespace programConverter
{
namespace
{
using Brusk::SoundLibrary::CSoundLibrary;

class CLibraryCatalogue final : public ISoundCatalogue
{
public:
    int GetLatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long instrumentId, wxString& name) override
    {
        return CSoundLibrary::S_Get()->GetLatestVersionOfSoundHash(newHash, hash, instrumentId, &name);
    }
    int GetLatestVersionOfSoundName(wxString& name, const wxString& soundName, long instrumentId) override
    {
        return CSoundLibrary::S_Get()->GetLatestVersionOfSoundName(name, soundName, instrumentId);
    }
    wxString GetFileUrlFromName(const wxString& fileName) override
    {
        return CSoundLibrary::S_Get()->GetFileUrlFromName(fileName);
    }
    bool IsCatalogueFileName(const wxString& fileNameWithExt) override
    {
        // Only whether something was found is passed on; the pointer itself is not handed out.
        return CSoundLibrary::S_Get()->FindSoundInstrument(fileNameWithExt, true, true) != nullptr;
    }
    bool FileExistsInCache(const wxString& url) override { return CSoundLibrary::S_Get()->FileExistsInCache(url); }
    void AddFileToFileCache(const wxString& path) override { CSoundLibrary::S_Get()->AddFileToFileCache(path); }
};
}  // namespace

ISoundCatalogue& SoundLibraryCatalogue()
{
    // Built on the first call and the same object ever after, which matters because the converter
    // stores its address.
    static CLibraryCatalogue s_catalogue;
    return s_catalogue;
}
}  // namespace programConverter
