/*
 * Gives converter tests an isolated place to run: own folders, a scripted catalogue and a progress
 * receiver that remembers what it was told. A test puts input files together with WriteProgram or
 * MakeBundle, runs the shared converter, often through ConvertQuietly, and then reads the recorded
 * calls and the entries of the resulting archive. The converter is a single object that outlives
 * each test, so CConverterTest connects its fakes in SetUp and must disconnect them in TearDown.
 */
#pragma once

// The converter's surroundings in tests: a recording progress receiver that
// cancels at a chosen call, a catalogue with fixed answers, program files and
// bundles made on the spot, and boxes answered through the modal test hook.

#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/Zip/Archive.h"
#include "program-converter/arden6/tests/Conversion.h"
#include "program-converter/frontend/ProgramConverter.h"
#include "program-converter/frontend/SoundCatalogue.h"
#include "program-converter/frontend/tests/Boxes.h"
#include "program-converter/layouts/vorta3_archive.h"

#include <gtest/gtest.h>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace ConverterTests
{
namespace fs = std::filesystem;
using namespace FrontendBoxes;
using Brusk::FileManager::CLocalFileCollection;
using Brusk::ProtocolManager::IProgress;
using programConverter::CProgramConverter;

// Both directions go through UTF-8, so a path with other than ASCII characters comes back
// unchanged whatever the locale is.
inline wxString Wx(const fs::path& path) { return wxString::FromUTF8(path.string()); }
inline fs::path Path(const wxString& path) { return fs::path(path.utf8_string()); }

class CRecordingProgress final : public IProgress
{
public:
    std::vector<wxString> labels;
    std::vector<SProgress> records;
    // The default cannot match a call, because the index compared with it starts at 0 and would
    // have to reach the largest size_t.
    size_t cancelAt = size_t(-1);       // the OnProgress call (from 0) that answers 1
    std::function<void()> onProgress;  // runs inside each call

    void OnStatusLabel(const wxString& text) override { labels.push_back(text); }
    void OnErrorDialog(const wxString&, const wxString&) override {}
    void OnCancelEnable(bool) override {}
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>&) override {}
    void OnSetView(unsigned, unsigned) override {}
    // The record is stored first, so the index of this call is size() - 1: with cancelAt = 0 the
    // first call has 1 - 1 = 0 and answers 1. The callback runs before the comparison and may
    // still set cancelAt for the call it runs in.
    int OnProgress(const SProgress& progress) override
    {
        records.push_back(progress);
        if (onProgress)
            onProgress();
        return records.size() - 1 == cancelAt ? 1 : 0;
    }
};

// Answers from the tables a test fills in and records the calls that matter. It has no network or
// cache behind it, so a sound missing from the tables is an unknown sound.
class CFakeCatalogue final : public programConverter::ISoundCatalogue
{
public:
    struct SNewest
    {
        int result;
        wxString name;
    };
    std::map<wxString, SNewest> newest;     // by sound name; others answer 1
    std::map<uint32_t, SNewest> byHash;     // others answer 1
    std::map<wxString, wxString> urls;   // by file name
    std::vector<wxString> catalogueFiles, cachedUrls, handedToCache, nameChecks;
    bool throwOnHash = false;

    // Only an entry with result 0 yields a new hash, made up as the old one plus 1: 10 gives 11.
    // With another result, or no entry, the hash stays 10. The name of an entry is handed out
    // whatever its result is.
    int GetLatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long, wxString& name) override
    {
        if (throwOnHash)
            throw std::runtime_error("catalogue unreachable");
        const auto found = byHash.find(hash);
        newHash = found == byHash.end() || found->second.result != 0 ? hash : hash + 1;
        name = found == byHash.end() ? wxString() : found->second.name;
        return found == byHash.end() ? 1 : found->second.result;
    }
    // The name is written in all cases, and is empty for an unknown sound, so nothing the caller
    // had in it survives.
    int GetLatestVersionOfSoundName(wxString& name, const wxString& soundName, long) override
    {
        const auto found = newest.find(soundName);
        name = found == newest.end() ? wxString() : found->second.name;
        return found == newest.end() ? 1 : found->second.result;
    }
    wxString GetFileUrlFromName(const wxString& fileName) override
    {
        const auto found = urls.find(fileName);
        return found == urls.end() ? wxString() : found->second;
    }
    bool IsCatalogueFileName(const wxString& name) override
    {
        // Noted before the lookup, so names that are not found are recorded as well.
        nameChecks.push_back(name);
        return std::find(catalogueFiles.begin(), catalogueFiles.end(), name) != catalogueFiles.end();
    }
    bool FileExistsInCache(const wxString& url) override
    {
        return std::find(cachedUrls.begin(), cachedUrls.end(), url) != cachedUrls.end();
    }
    // Records the path and copies nothing; the file behind it may be gone by the time a test
    // looks.
    void AddFileToFileCache(const wxString& path) override { handedToCache.push_back(path); }
};

class CNoProgress final : public Brusk::Zip::IZip
{
public:
    // 0 lets the archive go on, so packing and unpacking with this receiver run to their end.
    int OnProgress(double) override { return 0; }
};

// One program file's content by the result its conversion gives.
enum EProgram
{
    kQuietArden5,   // 0
    kArden5,        // 1 (default envelopes remarked)
    kLateDorsa2,    // 3 (version 1.3 refused)
    kBrokenArden5,  // 2 (an effect source out of range)
    kQuietDorsa2,   // 0
    kVorta3,        // 1 (pianos unknown)
    kVorta3Vibrato,  // 1 (also organ A's model 1 keeps its vibrato type, the program's 4 it lacks)
};

inline CArchive Program(EProgram kind)
{
    switch (kind)
    {
        case kQuietArden5:
            return Conversion::quietArden5();
        case kArden5:
            return ProgramFiles::program(arden5::ArchiveConfig, {1, 1});
        case kLateDorsa2:
            return ProgramFiles::program(dorsa2::ArchiveConfig, {1, 3});
        case kBrokenArden5:
        {
            CArchive program = Conversion::quietArden5();
            // Starts from a program that converts without remarks and damages a single value, so
            // the failure can have no other cause.
            Conversion::setDamaged(program, arden5::Effects, arden5::Edt_Effects_kFx2Src, 7);
            return program;
        }
        case kQuietDorsa2:
            return Conversion::quietDorsa2();
        case kVorta3:
            // Leaves the switch for the return at the end, which also gives the function a result
            // for a value outside the list.
            break;
        case kVorta3Vibrato:
        {
            CArchive program = ProgramFiles::program(vorta3::ArchiveConfig, {3, 1});
            // EXPECT and not ASSERT, because the function returns a value; a value that cannot be
            // set is reported and the program is returned all the same.
            EXPECT_TRUE(program.SetValue(vorta3::OrganA, vorta3::Param_Org_kModel, 1));
            EXPECT_TRUE(program.SetValue(vorta3::MultiCommon, vorta3::Param_Com_kOrgVibratoType, 4));
            return program;
        }
    }
    return ProgramFiles::program(vorta3::ArchiveConfig, {3, 1});
}

inline void WriteProgram(const fs::path& path, EProgram kind)
{
    fs::create_directories(path.parent_path());
    // A failed ASSERT leaves only this function. The caller carries on, so MakeBundle would still
    // try to zip the missing file.
    ASSERT_TRUE(Program(kind).SaveFile(path.string()));
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Binary mode writes the bytes as they are, and the temporary stream is closed at the end of
    // the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// The converter with the fake catalogue and the recording receiver, and a
// temporary-files folder of its own, so that every folder the converter makes
// is seen and removed with the test.
class CConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        // Copied at once, because the pointer from getenv may become invalid when setenv changes
        // the variable. The flag tells an unset variable from an empty one, which the string alone
        // cannot.
        m_oldTmp = old ? old : "";
        m_hadTmp = old != nullptr;
        // Must come before the setenv below, since temp_directory_path reads TMPDIR itself. The
        // process id keeps test programs running side by side apart, and remove_all clears what an
        // earlier process with the same id may have left.
        m_root = fs::temp_directory_path() / ("korvalo_converter_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        m_tmp = m_root / "tmp";
        m_in = m_root / "in";
        fs::create_directories(m_tmp);
        fs::create_directories(m_in);
        setenv("TMPDIR", m_tmp.c_str(), 1);
        converter().SetProgressBar(&m_progress);
        converter().SetSoundCatalogue(&m_catalogue);
    }
    void TearDown() override
    {
        // The receiver and the catalogue are members of the fixture and die with it, while the
        // converter lives on; without this it would keep pointers to dead objects.
        converter().SetProgressBar(nullptr);
        converter().SetSoundCatalogue(nullptr);
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(m_root);
    }

    static CProgramConverter& converter() { return CProgramConverter::S_Get(); }

    // The folders left in the temporary-files folder.
    size_t TempFolderCount() const
    {
        // Counts the direct entries, files as well as folders, without looking inside them.
        return size_t(std::distance(fs::directory_iterator(m_tmp), fs::directory_iterator()));
    }

    CRecordingProgress m_progress;
    CFakeCatalogue m_catalogue;
    fs::path m_root, m_tmp, m_in;

private:
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

// A bundle built like the instrument's own: its files below a folder, a
// meta.xml naming each program and its dependencies, zipped.
struct SBundleProgram
{
    // Goes into meta.xml exactly as given and is not compared with the files packed, which lets a
    // test name a missing sound or a path that leaves the bundle.
    wxString name;
    std::vector<wxString> deps;
};

// Writes the files into a side folder, describes them in meta.xml, zips everything and returns the
// path of the archive. The programs for meta.xml and the files to pack are separate lists, so a
// test can make them disagree. Files are packed in the order programs by path, other files as
// listed, meta.xml last.
inline fs::path MakeBundle(const fs::path& folder, const std::string& fileName,
                           const std::vector<SBundleProgram>& programs,
                           const std::map<std::string, EProgram>& programFiles,
                           const std::vector<std::string>& otherFiles)
{
    const fs::path content = folder / (fileName + ".content");
    fs::create_directories(content);
    wxArrayString files;
    for (const auto& [path, kind] : programFiles)
    {
        WriteProgram(content / path, kind);
        files.Add(Wx(content / path));
    }
    for (const std::string& path : otherFiles)
    {
        // The text includes the path, so each sound has its own content and a mix-up between two
        // of them can be seen.
        WriteText(content / path, "sound " + path);
        files.Add(Wx(content / path));
    }
    Brusk::FileManager::Feature::CMetaOut meta(Wx(content / "meta.xml"));
    meta.SetBundleVersion(1);
    // The tests convert to products 46 and 57, so a product of 45 left in the new meta.xml would
    // show that it was copied and not set.
    meta.SetProductId(45);
    meta.SetSrc(3);
    for (const SBundleProgram& program : programs)
    {
        wxArrayString deps;
        for (const wxString& dep : program.deps)
            deps.Add(dep);
        meta.AddDep(program.name, deps);
    }
    EXPECT_TRUE(meta.Save());
    files.Add(Wx(content / "meta.xml"));
    CNoProgress quiet;
    const fs::path bundle = folder / fileName;
    // The content folder is the base, so entries are named relative to it, as in "Progs/One.ta5p",
    // which is how meta.xml refers to them.
    EXPECT_EQ(Brusk::Zip::CArchive(Wx(bundle), quiet).Zip(files, Wx(content)), 0u);
    // With the loose files gone, the archive is the one place the converter can take them from.
    fs::remove_all(content);
    return bundle;
}

inline std::vector<std::string> EntryNames(const wxString& zipPath)
{
    std::vector<std::string> names;
    wxFFileInputStream in(zipPath);
    wxZipInputStream zip(in);
    // The caller owns each entry GetNextEntry returns, so the pointer takes it over and frees the
    // one before; null ends the loop. Names are read with forward slashes on all platforms and
    // keep the order of the archive, which the tests compare.
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry()))
        names.push_back(entry->GetName(wxPATH_UNIX).utf8_string());
    return names;
}

// The paths of a collection, in order.
inline std::vector<wxString> Paths(const CLocalFileCollection& files)
{
    std::vector<wxString> paths;
    for (unsigned i = 0; i < files.GetCnt(); ++i)
        paths.push_back(files.Get(i)->GetFullPath());
    return paths;
}

// Converts with no box expected.
inline int ConvertQuietly(int id, const CLocalFileCollection& input, CLocalFileCollection& output)
{
    // The hook covers the whole call and fails the test if any modal box opens, so this fits
    // conversions that end without a summary box. The result is returned unchecked for the test to
    // compare.
    CHook hook(__FILE__, __LINE__, "no box");
    const int result = CProgramConverter::S_Get().ConvertFiles("program", id, input, output);
    hook.CheckUnmetExpectations();
    return result;
}
}  // namespace ConverterTests
