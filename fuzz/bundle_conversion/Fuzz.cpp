// Reads arbitrary bytes as the meta.xml of a program bundle that also holds a
// few programs and sounds, and converts the bundle both ways: carrying its
// sounds, and replacing them by names a catalogue makes up from the input.
// Nothing may be written outside the temporary-files folder, and every entry
// of a new bundle stays inside it.
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Zip/Archive.h"
#include "program-converter/frontend/ProgramConverter.h"
#include "program-converter/frontend/SoundCatalogue.h"
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/upgrades/tests/ProgramFiles.h"

#include <wx/debug.h>
#include <wx/ffile.h>
#include <wx/init.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace BundleConversionFuzz
{
namespace fs = std::filesystem;

// Takes the place of wx's own assert handler, so a failed wx assertion ends the process and the
// fuzzer records it as a finding.
void AbortOnAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) { std::abort(); }

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Answers every sound with a newest name taken from the sound's own name, so
// the input decides what the names hold.
class CEchoCatalogue final : public programConverter::ISoundCatalogue
{
public:
    // Gives back the hash it was asked for and no name, so the names this catalogue hands out come
    // from the lookup by name.
    int GetLatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long, wxString& name) override
    {
        newHash = hash;
        name.clear();
        return 1;
    }
    // The length of the name picks the answer, so an input repeats the same path each time. Five
    // characters come back unchanged with 0, four gain a leading "../" with 0, and six gain it
    // with 2.
    int GetLatestVersionOfSoundName(wxString& name, const wxString& soundName, long) override
    {
        name = soundName.length() % 2 ? soundName : wxS("../") + soundName;
        return soundName.length() % 3 ? 0 : 2;
    }
    // A name whose length is divisible by five, the empty one included, has no URL.
    wxString GetFileUrlFromName(const wxString& fileName) override
    {
        return fileName.length() % 5 ? wxS("https://host/") + fileName + wxS(".tsmp") : wxString();
    }
    bool IsCatalogueFileName(const wxString&) override { return false; }
    bool FileExistsInCache(const wxString&) override { return false; }
    void AddFileToFileCache(const wxString&) override {}
};

class CQuiet final : public Brusk::Zip::IZip
{
public:
    int OnProgress(double) override { return 0; }
};

// Opening with "wb" drops what the previous input left, and an empty input counts as written.
bool WriteFile(const fs::path& path, const uint8_t* data, size_t size)
{
    fs::create_directories(path.parent_path());
    wxFFile file(path.string(), "wb");
    return file.IsOpened() && (size == 0 || file.Write(data, size) == size);
}
}  // namespace BundleConversionFuzz

// Writes the input as meta.xml beside the fixed files, packs them into a bundle, converts it, then
// checks the result code, the folders and the names in the new bundle. An early return means the
// input could not be set up, which is no finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace BundleConversionFuzz;
    // The statics are built once per process and destroyed in reverse order, so the temporary
    // folder goes while wx is still up.
    static wxInitializer s_wx;
    static const bool s_asserts = (wxSetAssertHandler(&AbortOnAssert), true);
    (void)s_asserts;
    static CEchoCatalogue s_catalogue;
    static Brusk::FileSystem::CTempFolder s_root(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const fs::path root(s_root.GetDir().utf8_string());
    const fs::path tmp = root / "tmp";
    const fs::path content = root / "content";
    // The initialiser runs for the first input only; later inputs reuse the programs and sounds in
    // content and replace just meta.xml.
    static const bool s_setUp = [&] {
        // Puts temporary files below root, where the loops after the conversion look for strays.
        setenv("TMPDIR", tmp.c_str(), 1);
        fs::create_directories(content);
        ProgramFiles::program(arden5::ArchiveConfig, {1, 1}).SaveFile((content / "a.ta5p").string());
        ProgramFiles::program(arden5::ArchiveConfig, {1, 1}).SaveFile((content / "Sub/b.ta5p").string());
        ProgramFiles::program(vorta3::ArchiveConfig, {3, 1}).SaveFile((content / "a.tv3f").string());
        const uint8_t sound[] = {1, 2, 3};
        WriteFile(content / "p.tpno", sound, sizeof sound);
        WriteFile(content / "Sub/s.tsmp", sound, sizeof sound);
        programConverter::CProgramConverter::S_Get().SetSoundCatalogue(&s_catalogue);
        return true;
    }();
    (void)s_setUp;
    // Emptied for each input, so that nothing left by an earlier one is blamed on this one.
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    if (!WriteFile(content / "meta.xml", data, size))
        return 0;

    wxArrayString files;
    for (const char* name : {"a.ta5p", "Sub/b.ta5p", "a.tv3f", "p.tpno", "Sub/s.tsmp", "meta.xml"})
        files.Add((content / name).string());
    CQuiet quiet;
    for (const char* bundleName : {"set.ta5pbundle", "set.tv3fb"})
    {
        const fs::path bundle = root / bundleName;
        if (Brusk::Zip::CArchive(bundle.string(), quiet).Zip(files, content.string()) != 0)
            return 0;
        Brusk::FileManager::CLocalFileCollection input, output;
        input.Add(wxString(bundle.string()));
        const int id = bundleName[5] == 't' && bundleName[6] == 'a' ? 57 : 46;
        const int result = programConverter::CProgramConverter::S_Get().ConvertBundle(id, input.Get(0), output);
        Check(result >= 0 && result <= 6);
        // Results 0 and 1 must come with exactly one new bundle, and 2 to 6 with none.
        Check(output.GetCnt() == (result <= 1 ? 1u : 0u));
        for (const fs::directory_entry& entry : fs::directory_iterator(root))
            Check(entry.path() == tmp || entry.path() == content || entry.path().extension() == ".ta5pbundle" ||
                  entry.path().extension() == ".tv3fb");
        // Folders may remain directly in tmp, but a loose file there is a finding.
        for (const fs::directory_entry& entry : fs::directory_iterator(tmp))
            Check(entry.is_directory());
        if (output.GetCnt() == 1)
        {
            wxFFileInputStream in(output.Get(0)->GetFullPath());
            wxZipInputStream zip(in);
            // GetNextEntry hands over ownership of each entry and gives null at the end, which
            // stops the loop. The "../" names from the catalogue must not turn up here as entry
            // names that lead out of the bundle.
            for (std::unique_ptr<wxZipEntry> e(zip.GetNextEntry()); e; e.reset(zip.GetNextEntry()))
                Check(Brusk::Zip::IsSafeEntryName(e->GetName(wxPATH_UNIX)));
        }
    }
    return 0;
}
