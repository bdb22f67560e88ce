/*
 * Decides by extension which files an instrument needs converted, and converts them into temporary
 * files whose paths go into the caller's collection. ConvertFiles sends an input either straight
 * to convertProgram or through DoConvertBundle, which unpacks a bundle, converts its programs one
 * by one, writes a new report and meta file, and packs the result. Results are ordered so that a
 * larger value is worse, and the first failure ends the run. OnProgress lets the event loop run in
 * the middle of this, so a busy flag turns away a second conversion started meanwhile.
 */
#include "program-converter/frontend/ProgramConverter.h"

#include "External/Brusk/FileManager/Feature/Bundle.h"
#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Rules/DownloadDialog.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/Widget/ModalDepth.h"
#include "program-converter/entry/ConvertProgram.h"
#include "program-converter/frontend/ConversionDialog.h"
#include "program-converter/frontend/SoundCatalogue.h"
#include "program-converter/frontend/htmlReport.h"
#include "program-converter/report/ProgramReport.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <algorithm>

namespace programConverter
{
namespace
{
namespace Feature = Brusk::FileManager::Feature;
namespace FS = Brusk::FileSystem;
using Brusk::FileManager::CLocalFileCollection;
using Brusk::FileManager::CLocalFilePtr;

// Filled by the first S_Get and kept until the program's statics are destroyed.
std::unique_ptr<CProgramConverter> s_programConverter;

const wxString kSep = wxString(wxFileName::GetPathSeparator());

// Paths cross between the GUI library and the converter library in the file
// system's own encoding, so that names outside ASCII survive the trip.
std::string Narrow(const wxString& text)
{
    // A buffer without data, as after a failed conversion, becomes an empty string, so it must be
    // tested before the length is used.
    const wxCharBuffer bytes = text.mb_str(wxConvFile);
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

wxString Wide(const std::string& text) { return wxString(text.c_str(), wxConvFile); }

// A relative path that cannot leave the folder it is joined to.
bool IsInsidePath(const wxString& path)
{
    // An empty path is refused as well, since joining it would name the folder itself.
    return !path.empty() && Brusk::Zip::IsSafeEntryName(path);
}

// One file or folder name: no separator of either kind, not "." or "..".
bool IsPlainName(const wxString& name)
{
    return !name.empty() && name != wxS(".") && name != wxS("..") && !name.Contains(wxS("/")) &&
           !name.Contains(wxS("\\"));
}

wxString FolderOf(const wxString& path)
{
    wxString folder;
    FS::CFile::SplitPath(path, &folder, nullptr, nullptr);
    return folder;
}

wxString ErrorText(int result)
{
    switch (result)
    {
        case Failed:
            return wxS("Conversion failed");
        case VersionNotSupported:
            return wxS("The program version is not supported");
        case Corrupted:
            return wxS("The program is corrupted");
        default:
            return wxS("Unknown error");
    }
}

// What a zip archive's result means for the conversion: 0 when it went on.
EConversionResult ZipFailure(unsigned zipResult)
{
    // Codes other than 0 and 2 become UnknownError. Callers test the value directly in an if,
    // which works because Ok is 0.
    return zipResult == 0 ? Ok : zipResult == 2 ? Cancelled : UnknownError;
}

// Marks the converter busy for as long as one conversion runs.
class CBusy
{
public:
    // m_entered must read the flag before the body sets it. A nested guard therefore finds it
    // true, reports Entered() as false, and leaves the flag alone when destroyed, so the outer
    // conversion stays marked as running.
    explicit CBusy(bool& busy) : m_busy(busy), m_entered(!busy) { m_busy = true; }
    ~CBusy()
    {
        if (m_entered)
            m_busy = false;
    }
    bool Entered() const { return m_entered; }

private:
    bool& m_busy;
    bool m_entered;
};
}  // namespace

int CProgramConverter::CSoundLookup::LatestVersionOfSoundHash(uint32_t& newHash, uint32_t hash, long instrumentId,
                                                              std::string& name)
{
    // Set first so that the caller gets its own hash back when there is no catalogue. The 1
    // returned then is the catalogue's own answer for an unknown hash.
    newHash = hash;
    name.clear();
    if (!catalogue)
        return 1;
    wxString wide;
    const int result = catalogue->GetLatestVersionOfSoundHash(newHash, hash, instrumentId, wide);
    name = wide.utf8_string();
    return result;
}

CProgramConverter& CProgramConverter::S_Get()
{
    if (!s_programConverter)
        s_programConverter.reset(new CProgramConverter);
    return *s_programConverter;
}

CProgramConverter::CProgramConverter()
{
    // The two numbers are kind and remapDependencies. The bundle here has 1, 1, so its sounds are
    // renamed to their newest versions; the bundles below have 1, 0 and carry their files along.
    // Within one instrument a source extension must appear only once, because FindPair stops at
    // the first match.
    m_pairs[Pellix::eInstrumentId_Vorta4] = {
        {{"tv3f", "tv4p"}, 0, 1},
        {{"tv3fb", "tv4pbundle"}, 1, 1},
    };
    m_pairs[Pellix::eInstrumentId_Arden6] = {
        {{"td2p", "ta6p"}, 0, 1},
        {{"td2pbundle", "ta6pbundle"}, 1, 0},
        {{"ta5p", "ta6p"}, 0, 1},
        {{"ta5pbundle", "ta6pbundle"}, 1, 0},
    };
}

void CProgramConverter::SetSoundCatalogue(ISoundCatalogue* catalogue)
{
    // The converter and the sound mapping have to see the same catalogue, so both are changed
    // together. The mapping receives the address of a member, which stays valid as long as the
    // converter exists.
    m_catalogue = catalogue;
    m_soundLookup.catalogue = catalogue;
    soundMapping::SetSoundLookup(catalogue ? &m_soundLookup : nullptr);
}

const std::vector<CProgramConverter::SExtensionPair>& CProgramConverter::Pairs(int id) const
{
    // Ids outside 0 to 126 get this shared empty list, so callers can loop over the returned
    // reference without checking the id themselves. It is static because a reference to it is
    // returned.
    static const std::vector<SExtensionPair> none;
    return id >= 0 && id < kIdCount ? m_pairs[size_t(id)] : none;
}

const CProgramConverter::SExtensionPair* CProgramConverter::FindPair(int id, const std::string& sourceExt,
                                                                     bool bundleOnly) const
{
    // The comparison is exact, without a dot and with case counted. The pointer returned leads
    // into m_pairs, which is filled in the constructor and not changed afterwards, so it stays
    // valid.
    for (const SExtensionPair& pair : Pairs(id))
        if (pair.extensions.first == sourceExt && (!bundleOnly || pair.kind == 1))
            return &pair;
    return nullptr;
}

std::vector<std::string> CProgramConverter::GetConvertableExtensions(int id, const std::string& targetExt) const
{
    std::vector<std::string> sources;
    // Several sources may share a target: for the second instrument's "ta6p" this gives "td2p" and
    // "ta5p", in table order.
    for (const SExtensionPair& pair : Pairs(id))
        if (pair.extensions.second == targetExt)
            sources.push_back(pair.extensions.first);
    return sources;
}

std::string CProgramConverter::GetTargetExtension(int id, const std::string& sourceExt) const
{
    const SExtensionPair* pair = FindPair(id, sourceExt, false);
    // An empty string means that there is nothing to convert to; ConvertFiles skips such a file,
    // while DoConvertBundle treats it as an error.
    return pair ? pair->extensions.second : std::string();
}

bool CProgramConverter::ProgramRequiresConversion(int id, const std::string& ext) const
{
    return FindPair(id, ext, false) != nullptr;
}

bool CProgramConverter::IsBundleExtension(int id, const std::string& ext) const
{
    return FindPair(id, ext, true) != nullptr;
}

bool CProgramConverter::IsKeepDependencies(int id, const std::string& ext) const
{
    const SExtensionPair* pair = FindPair(id, ext, true);
    // False also for unknown extensions and single programs, so a true answer implies a bundle.
    return pair && pair->remapDependencies == 0;
}

EConversionResult CProgramConverter::ConvertFiles(const wxString& noun, int id, const CLocalFileCollection& input,
                                                  CLocalFileCollection& output)
{
    // Checked before the busy flag, so an empty input gives Ok even while another conversion runs.
    if (input.GetCnt() == 0)
        return Ok;
    const CBusy busy(m_busy);
    if (!busy.Entered())
        return Cancelled;

    int result = Ok;
    std::vector<SProgramReport> reports;
    unsigned programs = 0;
    wxString failed;
    for (unsigned i = 0; i < input.GetCnt(); ++i)
    {
        const CLocalFilePtr file = input.Get(i);
        const std::string ext = Narrow(file->GetExtension().GetString());
        const std::string target = GetTargetExtension(id, ext);
        // Files that need no conversion are passed over without a message and are not added to
        // output.
        if (target.empty())
            continue;
        int fileResult = UnknownError;
        try
        {
            if (IsBundleExtension(id, ext))
                fileResult = DoConvertBundle(id, file, output);
            else
            {
                SProgramReport report(file->GetName().utf8_string());
                // The folder object ends with this pass of the loop, but output keeps the path of
                // the file in it, hence the App life span instead of the Object one used for
                // working folders.
                const FS::CTempFolder folder(FS::CTempFolder::kLifeSpan_App);
                const wxString destination = folder.GetDir() + kSep + file->GetName() + wxS(".") + Wide(target);
                ++programs;
                SConfig config;
                config.mapSamples = false;
                fileResult = convertProgram(Narrow(destination), Narrow(file->GetFullPath()), report, config);
                // Only a converted program gets a place in output and a report, so the summary's
                // total counts successes alone.
                if (fileResult <= OkWithRemarks)
                {
                    output.Add(destination);
                    reports.push_back(std::move(report));
                }
            }
        }
        catch (...)
        {
            fileResult = UnknownError;
        }
        // Cancelled also ranks at or above Failed, so a cancelled bundle leaves the loop here and
        // is told apart after it. Files added to output by earlier passes stay there.
        if (fileResult >= Failed)
        {
            result = fileResult;
            failed = file->GetFullName();
            // DoConvertBundle leaves a name here only when one of its programs failed, giving for
            // instance "Lead.td2p in Set.td2pbundle". For other bundle errors the bundle's name
            // stands alone.
            if (IsBundleExtension(id, ext) && !m_failedProgram.empty())
                failed = m_failedProgram + wxS(" in ") + failed;
            break;
        }
        result = std::max(result, fileResult);
    }

    // Has to come before the test for Failed, otherwise a cancelled run would show the error box.
    if (result == Cancelled)
        return Cancelled;
    if (result >= Failed)
        wxMessageBox(ErrorText(result) + wxS("\n\n") + failed, wxS("Conversion Error"), wxOK | wxICON_ERROR,
                     wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    else if (programs > 0 && CreatePostConvertDialog(noun, reports, EConversionResult(result)) == 1)
        result = Cancelled;
    return EConversionResult(result);
}

EConversionResult CProgramConverter::ConvertBundle(int id, const CLocalFilePtr& bundle, CLocalFileCollection& output)
{
    const CBusy busy(m_busy);
    return busy.Entered() ? DoConvertBundle(id, bundle, output) : Cancelled;
}

EConversionResult CProgramConverter::DoConvertBundle(int id, const CLocalFilePtr& bundle, CLocalFileCollection& output)
{
    // Failures are results, shown once by ConvertFiles, never as log boxes.
    const wxLogNull quiet;
    // Both fields describe one bundle only; a name left from an earlier bundle would turn up in
    // the next error message.
    m_cachedFiles.clear();
    m_failedProgram.clear();
    const std::string target = GetTargetExtension(id, Narrow(bundle->GetExtension().GetString()));
    if (target.empty())
        return UnknownError;

    // The working folders go with this call; only the new bundle outlives it.
    const FS::CTempFolder unpacked(FS::CTempFolder::kLifeSpan_Object);
    const FS::CTempFolder staging(FS::CTempFolder::kLifeSpan_Object);
    const FS::CTempFolder outputFolder(FS::CTempFolder::kLifeSpan_App);
    const wxString outputPath = outputFolder.GetDir() + kSep + bundle->GetName() + wxS(".") + Wide(target);

    if (m_progressBar)
        m_progressBar->OnStatusLabel(wxS("Converting bundle..."));
    const bool keep = IsKeepDependencies(id, Narrow(bundle->GetExtension().GetString()));
    // Both flags must be set before UnZip, because OnProgress reads them to place the percentage.
    // Packing takes noticeable work when dependencies are carried along, so only then does it get
    // half of the bar.
    m_splitProgress = keep;
    m_unpacking = true;

    Brusk::Zip::CArchive sourceArchive(bundle->GetFullPath(), *this);
    if (const EConversionResult failed = ZipFailure(sourceArchive.UnZip(unpacked.GetDir())))
        return failed;

    const wxString source = unpacked.GetDir() + kSep;
    const wxString stage = staging.GetDir() + kSep;
    Feature::CMetaIn metaIn(source + Feature::kNameMetaFile);
    Feature::CMetaOut metaOut(stage + Feature::kNameMetaFile);
    if (!metaIn.Load())
        return UnknownError;

    wxArrayString packing;
    std::vector<SProgramReport> reports;
    int total = Ok;
    unsigned issues = 0;
    for (const Feature::SDep& entry : metaIn.GetDeps())
    {
        const wxString& name = entry.m_file;
        wxString ext;
        FS::CFile::SplitPath(name, nullptr, nullptr, &ext);
        const std::string programTarget = GetTargetExtension(id, Narrow(ext));
        // The name comes from the bundle's meta file and is joined to both working folders below,
        // so it is checked before any path is built from it.
        if (!IsInsidePath(name) || programTarget.empty())
            return UnknownError;
        // Only the extension changes: "Lead/Bass.td2p" becomes "Lead/Bass.ta6p", and the folder
        // part is created in the staging folder next.
        const wxString newName = name.BeforeLast('.') + wxS(".") + Wide(programTarget);
        const wxString destination = stage + newName;
        if (!FS::Fix_CreateDir(FolderOf(destination)))
            return UnknownError;

        wxArrayString deps;
        for (const wxString& dep : entry.m_deps)
        {
            if (!IsInsidePath(dep))
                return UnknownError;
            if (keep)
            {
                // Listed before the duplicate check, so each program that shares the file names it
                // in its own list although it is copied once.
                deps.Add(dep);
                const wxString copy = stage + dep;
                // A dependency shared by several programs is packed once, where it first appears.
                if (packing.Index(copy) != wxNOT_FOUND)
                    continue;
                if (!FS::Fix_CreateDir(FolderOf(copy)) || !wxCopyFile(source + dep, copy, true))
                    return UnknownError;
                packing.Add(copy);
                continue;
            }
            AddToLocalCache(source + dep);
            wxString folder, base;
            FS::CFile::SplitPath(dep, &folder, &base, nullptr);
            wxString latest;
            // The old name stays when there is no catalogue, when it answers anything but 0, or
            // when its answer is not a plain file name. The order matters: latest is filled by the
            // call before it is checked.
            if (!m_catalogue || m_catalogue->GetLatestVersionOfSoundName(latest, base, id) != 0 || !IsPlainName(latest))
            {
                deps.Add(dep);
                continue;
            }
            wxString url = m_catalogue->GetFileUrlFromName(latest);
            if (url.empty())
                continue;
            // The catalogue's name has no extension, so it is taken from the URL. One ending in
            // "/Kick2.wav/" loses the slash, leaves "Kick2.wav" and gives "wav"; with folder
            // "Samples" the entry is then Kick2.wav in Samples. Without a dot the extension is
            // empty and the old name is kept.
            if (url.EndsWith(wxS("/")))
                url.RemoveLast();
            const wxString last = url.AfterLast('/');
            const wxString urlExt = last.Contains(wxS(".")) ? last.AfterLast('.') : wxString();
            if (!IsPlainName(urlExt))
            {
                deps.Add(dep);
                continue;
            }
            // A dependency at the bundle root has no folder part to join.
            deps.Add((folder.empty() ? wxString() : folder + kSep) + latest + wxS(".") + urlExt);
        }

        wxString programName;
        FS::CFile::SplitPath(name, nullptr, &programName, nullptr);
        SProgramReport report(programName.utf8_string());
        SConfig config;
        config.mapSamples = true;
        const int result = convertProgram(Narrow(destination), Narrow(source + name), report, config);
        if (result >= Failed)
        {
            // Read by ConvertFiles for its error message, so it must be set before returning.
            m_failedProgram = programName + wxS(".") + ext;
            return EConversionResult(result);
        }
        metaOut.AddDep(newName, deps);
        packing.Add(destination);
        reports.push_back(std::move(report));
        issues += result == OkWithRemarks ? 1 : 0;
        total = std::max(total, result);
    }

    const wxString reportPath = stage + Feature::kReportFile;
    // The layers are unified across all the programs, so this waits until the loop has collected
    // every report and comes before the page is generated.
    UnifyLayers(reports);
    if (!htmlReport::generateReport(reports, reportPath))
        return UnknownError;
    packing.Add(reportPath);

    metaOut.SetBundleVersion(1);
    metaOut.SetContentVersion(0);
    metaOut.SetProductId(unsigned(id));
    metaOut.SetProductVersion(145);
    metaOut.SetSrc(0);
    metaOut.SetIsConverted();
    // There is one report for each converted program, because a failure has already returned, so
    // the size is the program count.
    metaOut.SetConversionCount(unsigned(reports.size()));
    metaOut.SetIssueCount(issues);
    if (!metaOut.Save())
        return UnknownError;
    packing.Add(stage + Feature::kNameMetaFile);

    // Switches OnProgress to the packing phase and so has to precede Zip.
    m_unpacking = false;
    Brusk::Zip::CArchive newArchive(outputPath, *this);
    if (const EConversionResult failed = ZipFailure(newArchive.Zip(packing, staging.GetDir())))
        return failed;
    // Reached only after packing succeeded, so a failed or cancelled bundle adds nothing to
    // output.
    output.Add(outputPath);
    return EConversionResult(total);
}

void CProgramConverter::AddToLocalCache(const wxString& path)
{
    wxString name, ext;
    FS::CFile::SplitPath(path, nullptr, &name, &ext);
    const wxString fullName = ext.empty() ? name : name + wxS(".") + ext;
    // The set holds names without folders, so a file shared by several programs is handled once
    // per bundle, and so are equal names in different folders. The name is recorded even when
    // there is no catalogue.
    if (!m_cachedFiles.insert(fullName).second || !m_catalogue)
        return;
    if (!m_catalogue->IsCatalogueFileName(fullName) && !m_catalogue->FileExistsInCache(wxS("file://") + fullName))
        m_catalogue->AddFileToFileCache(path);
}

int CProgramConverter::OnProgress(double percent)
{
    // The window that shows the progress stays while this loop runs (it waits
    // for the outermost loop to go), and lets go of the converter when it goes.
    Brusk::Widget::CModalDepth::Entering("CProgramConverter::OnProgress");
    Brusk::Widget::CModalDepth::Yield(true);
    // Tested after the yield, not before, because the progress window may have cleared the pointer
    // while events ran.
    if (!m_progressBar)
        return 0;
    double value = percent;
    // With split progress, 40 percent shows as 20 while unpacking and as 70 while packing. Without
    // it unpacking fills the whole bar, and packing stays at 100 so that the bar does not jump
    // back.
    if (m_splitProgress)
        value = percent * 0.5 + (m_unpacking ? 0 : 50);
    else if (!m_unpacking)
        value = 100;
    Brusk::ProtocolManager::IProgress::SProgress record;
    record.percent = value;
    record.hasTimeLeft = false;
    record.command = Brusk::ProtocolManager::IProgress::kFeatureCommand;
    return m_progressBar->OnProgress(record) == 1 ? 1 : 0;
}

void RegisterConverterSeams()
{
    // The handler fetches the converter on each call and holds no pointer to it. It also
    // translates between the file manager's wide strings and the narrow ones of the extension
    // table.
    Brusk::FileManager::Util::SetConvertibleExtensionsProvider([](int id, const wxString& targetExt) {
        wxArrayString sources;
        for (const std::string& ext : CProgramConverter::S_Get().GetConvertableExtensions(id, Narrow(targetExt)))
            sources.Add(Wide(ext));
        return sources;
    });
    CProgramConverter::S_Get().SetSoundCatalogue(&SoundLibraryCatalogue());
    Brusk::FileManager::Feature::CBundle::S_SetConversionSummary(
        [](const wxString& noun, const wxString& report, unsigned long total, unsigned long issues) {
            return CreatePostConvertDialog(noun, report, total, issues);
        });
}
}  // namespace programConverter
