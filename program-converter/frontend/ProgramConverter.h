#pragma once

// The process-wide front end of the program converter: which older program
// files and bundles an instrument takes only after conversion, and their
// conversion into temporary files before a download. GUI thread only.

#include "External/Brusk/Zip/Archive.h"
#include "program-converter/report/ConversionResult.h"
#include "program-converter/vorta4/SoundMapping.h"

#include <wx/string.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Brusk::ProtocolManager
{
class IProgress;
}
namespace Brusk::FileManager
{
class CLocalFileCollection;
class CLocalFilePtr;
}  // namespace Brusk::FileManager

namespace programConverter
{
class ISoundCatalogue;

class CProgramConverter : public Brusk::Zip::IZip
{
public:
    struct SExtensionPair
    {
        std::pair<std::string, std::string> extensions;  // source, target; no dot
        int32_t kind = 0;                                 // 0 single program, 1 bundle
        int32_t remapDependencies = 1;                    // bundles: 1 replace by newest, 0 carry
    };

    static constexpr int kIdCount = 127;

    static CProgramConverter& S_Get();

    // Not owned: whoever sets itself clears it before it goes.
    void SetProgressBar(Brusk::ProtocolManager::IProgress* progress) { m_progressBar = progress; }
    Brusk::ProtocolManager::IProgress* GetProgressBar() const { return m_progressBar; }
    // Not owned; also answers the sound mapping of converted programs. Null
    // leaves every sound unknown.
    void SetSoundCatalogue(ISoundCatalogue* catalogue);

    std::vector<std::string> GetConvertableExtensions(int id, const std::string& targetExt) const;
    std::string GetTargetExtension(int id, const std::string& sourceExt) const;
    bool ProgramRequiresConversion(int id, const std::string& ext) const;
    bool IsBundleExtension(int id, const std::string& ext) const;
    bool IsKeepDependencies(int id, const std::string& ext) const;

    // The worst result; 6 when cancelled or when a conversion is already running.
    EConversionResult ConvertFiles(const wxString& noun, int id, const Brusk::FileManager::CLocalFileCollection& input,
                                   Brusk::FileManager::CLocalFileCollection& output);
    EConversionResult ConvertBundle(int id, const Brusk::FileManager::CLocalFilePtr& bundle,
                                    Brusk::FileManager::CLocalFileCollection& output);
    // A conversion runs (it may be yielding to the event loop while it unpacks or packs a bundle).
    bool IsBusy() const { return m_busy; }
    void AddToLocalCache(const wxString& path);

    int OnProgress(double percent) override;

    // Tests only: the phase flags that a bundle conversion sets.
    void SetPhaseForTests(bool unpacking, bool splitProgress)
    {
        m_unpacking = unpacking;
        m_splitProgress = splitProgress;
    }
    // Tests only: as while a conversion runs.
    void SetBusyForTests(bool busy) { m_busy = busy; }

private:
    CProgramConverter();

    const std::vector<SExtensionPair>& Pairs(int id) const;
    const SExtensionPair* FindPair(int id, const std::string& sourceExt, bool bundleOnly) const;
    EConversionResult DoConvertBundle(int id, const Brusk::FileManager::CLocalFilePtr& bundle,
                                      Brusk::FileManager::CLocalFileCollection& output);

    // Hands the catalogue's hash look-up, with its names in UTF-8, to the sound mapping.
    class CSoundLookup final : public soundMapping::ISoundLookup
    {
    public:
        ISoundCatalogue* catalogue = nullptr;
        int LatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long instrumentId, std::string& name) override;
    };

    Brusk::ProtocolManager::IProgress* m_progressBar = nullptr;
    std::array<std::vector<SExtensionPair>, kIdCount> m_pairs;
    bool m_unpacking = false;
    bool m_splitProgress = false;
    std::set<wxString> m_cachedFiles;
    // The program inside the bundle being converted whose conversion failed.
    wxString m_failedProgram;
    bool m_busy = false;
    ISoundCatalogue* m_catalogue = nullptr;
    CSoundLookup m_soundLookup;
};

// Makes the converter the answer of the file manager's narrow converter
// interfaces, its summary the one a converted bundle shows, and the Sound
// Library its catalogue.
void RegisterConverterSeams();
}  // namespace programConverter
