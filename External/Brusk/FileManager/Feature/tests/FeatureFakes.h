#pragma once

// Table-driven stand-ins for the Sound Library and the size estimates, and
// partition images named like a Kaldo 5's, with one partition counted in files.

#include "External/Brusk/FileManager/Feature/BundleUtil.h"
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"

#include <wx/filename.h>

#include <map>
#include <set>

namespace FeatureTests
{
using namespace RulesTests;

constexpr unsigned kPiano = 0, kSampLib = 1, kProgram = 2, kList = 3;

class CFakeLibrary : public Brusk::FileManager::Feature::ISoundLibraryQuery
{
public:
    std::map<wxString, wxString> urls;  // name without extension -> URL
    std::set<wxString> onKeyboard;      // URLs

    CFakeLibrary() { Brusk::FileManager::Feature::SetSoundLibraryQuery(this); }
    ~CFakeLibrary() { Brusk::FileManager::Feature::SetSoundLibraryQuery(nullptr); }
    wxString GetFileUrlFromName(wxString const& name) override { return Find(name); }
    wxString GetFileUrlFromNameLibrary(wxString const& name) override { return Find(name); }
    bool FileExistsOnKeyboard(wxString const& url) override { return onKeyboard.count(url) != 0; }

private:
    wxString Find(wxString const& name) const
    {
        auto it = urls.find(name);
        return it == urls.end() ? wxString() : it->second;
    }
};

class CFakeEstimate : public Brusk::FileManager::Util::IRequiredSize
{
public:
    std::map<wxString, int64_t> byName;  // full name of a local file, or a library name with extension
    int64_t GetRequiredSizeFromLocalFile(const wxString& path) override
    {
        return Find(wxFileName(path).GetFullName());
    }
    int64_t GetRequiredSizeFromLibrary(const wxString& name) override { return Find(name); }

private:
    int64_t Find(const wxString& name) const
    {
        auto it = byName.find(name);
        return it == byName.end() ? -1 : it->second;
    }
};

// Piano, Samp Lib and Program in 512-byte blocks with 100 bytes overhead per file; List counted in files.
inline void AddImages(CFakeCommand& command)
{
    for (const wxString& name : {wxS("Piano"), wxS("Samp Lib"), wxS("Program"), wxS("List")})
    {
        CPartition& image = command.AddImage(name);
        image.GetProps().m_blockSize = 512;
        image.GetProps().m_fileOverhead = 100;
    }
    command.GetPartition(kList)->GetProps().m_usageUnknown = true;
}

inline CInstrFile SizedFile(unsigned partition, unsigned bank, unsigned location, wxString const& name,
                            unsigned size)
{
    return CInstrFile(SFileSpec(partition, bank, location), name, 0xFFFFFFFF, size,
                      Brusk::FileSystem::CFileType::s_kTSMP, wxDateTime(1, wxDateTime::Jan, 2020), 200, 0, 0,
                      PFT::eFileStatusOK);
}
}  // namespace FeatureTests
