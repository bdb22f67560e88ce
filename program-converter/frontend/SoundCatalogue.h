#pragma once

// What the program converter asks of the online sound catalogue and the local
// file cache, so that conversions run against any catalogue.

#include <wx/string.h>

#include <cstdint>

namespace programConverter
{
class ISoundCatalogue
{
public:
    // 0: the newest version's name and hash; 1: hash unknown (name empty);
    // 2: not in the catalogue; 3: no version for the instrument (2 and 3 give
    // the known name). newHash is the given hash unless 0 is answered.
    virtual int GetLatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long instrumentId, wxString& name) = 0;
    // The results as above; name is the newest file name without extension.
    virtual int GetLatestVersionOfSoundName(wxString& name, const wxString& soundName, long instrumentId) = 0;
    // Empty when neither the catalogue nor the local cache knows the file.
    virtual wxString GetFileUrlFromName(const wxString& fileName) = 0;
    // Whether a catalogue file is named exactly so, extension included.
    virtual bool IsCatalogueFileName(const wxString& fileNameWithExt) = 0;
    virtual bool FileExistsInCache(const wxString& url) = 0;
    virtual void AddFileToFileCache(const wxString& path) = 0;

protected:
    ~ISoundCatalogue() = default;
};

// The application's Sound Library; not owned by anyone, it lives as long as
// the program.
ISoundCatalogue& SoundLibraryCatalogue();
}  // namespace programConverter
