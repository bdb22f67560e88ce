/*
 * Packs chosen instrument files together with what they depend on into one archive, and brings
 * such an archive back into the instrument. An upload asks for dependencies, transfers the files
 * into a temporary folder, then writes a description and zips the folder. A download unzips and
 * checks the archive, runs a wizard, and queues deletes and downloads under one hold of the
 * command queue. Both continue in callbacks: m_state says which completions count, m_tree records
 * addresses, paths and transfer marks, and OnReady closes the operation when the queue reports
 * ready. Reset returns the shared state and the folder to empty.
 */
#include "External/Brusk/FileManager/Feature/Bundle.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/BundleDialog.h"
#include "External/Brusk/FileManager/Feature/BundleFileList.h"
#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileManager/Feature/BundleUtil.h"
#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/FileManager/Feature/Util.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>

namespace Brusk::FileManager::Feature
{
namespace
{
using Protocol::FileTransfer::CFile;
using InstrFile = Protocol::FileTransfer::CFile;
using Pellix::Protocol::FileTransfer::kNone;

constexpr unsigned kNoBank = 0xFFFFFFFE;  // a bank at or above this names none

CBundle::ConversionSummary& TheConversionSummary()
{
    static CBundle::ConversionSummary summary;
    return summary;
}

wxString FolderOf(const CLocalFilePtr& file)
{
    return wxFileName(file->GetFullPath()).GetPath();
}

// Null covers both a partition that is not there and an address that holds no file; GetFile
// answers 0 on success.
const InstrFile* FindFile(const ICommandEx& command, const SFileSpec& spec)
{
    const CPartition* partition = command.GetPartitionConst(spec.partition);
    InstrFile* file = nullptr;
    return partition && partition->GetFile(spec, &file) == 0 ? file : nullptr;
}
}  // namespace

// Writes the record of a file, then goes down into those dependencies that have lists of their
// own. A dependency without one appears just as a path in its parent's record, while a base file
// gets a record even with an empty list, because MetaData_Write calls this for it directly. The
// test against the file itself keeps one that lists itself from recursing without end.
void MetaData_WriteFile(CMetaOut& out, const Feature::CFile& file)
{
    wxArrayString deps;
    for (const Feature::CFile* dep : file.GetDeps())
        deps.Add(dep->GetRelPath());
    out.AddDep(file.GetRelPath(), deps);
    for (const Feature::CFile* dep : file.GetDeps())
        if (dep->HasDependency() && dep != &file)
            MetaData_WriteFile(out, *dep);
}

// The repairer is given this object while it is still being constructed; its texts and progress
// come back through Restore_OnText and Restore_OnProgress.
CBundle::CBundle(ICommandEx& command, IFeature& owner, ESampleSupport support)
    : CFeatureBase(command, owner),
      m_support(support),
      m_temp(std::make_unique<FileSystem::CTempFolder>(FileSystem::CTempFolder::kLifeSpan_Object)),
      m_repairer(IBundleRestore::S_Create(command, *this))
{
}

CBundle::~CBundle()
{
    Reset();
}

wxString CBundle::S_GetResultString(EResult result)
{
    // Indexed by the value of the result, so the order here has to follow the enumeration, and a
    // new result needs its text at the same position. A value past the end reads as "Unknown
    // error".
    static const char* const texts[] = {"Success", "Cancel",        "No more files", "Up to date",
                                        "Skip",    "Unknown error", "Error",         "Busy",
                                        "Argument error", "Archive error", "Meta error", "Folder error"};
    return result < std::size(texts) ? wxString(texts[result]) : wxString("Unknown error");
}

void CBundle::S_SetConversionSummary(ConversionSummary summary)
{
    TheConversionSummary() = std::move(summary);
}

const wxString& CBundle::GetTempDir() const
{
    return m_temp->GetDir();
}

unsigned CBundle::S_GetBaseFileCnt(const CFileTree& tree)
{
    std::vector<Feature::CFile*> bases;
    tree.Traverse(CFileTree::kTraverseBaseFiles, bases);
    return unsigned(bases.size());
}

const Product::SPartition& CBundle::ModelPartition(unsigned partition) const
{
    // Callers use the result without a test for null, so an undescribed partition is answered with
    // the shared dummy.
    const Product::SPartition* model = Product::Get()->GetPartition(partition);
    return model ? *model : Product::g_dummyPart;
}

// Completion and error paths.

void CBundle::Started()
{
    m_started = true;
    m_owner.Feature_OnStarted(this);
}

void CBundle::Completed()
{
    // Makes the call harmless on paths where nothing was started, such as an upload that fails
    // before its dependency request is accepted. The flag is cleared before the owner is told, so
    // the owner hears one completion for each start, even if it calls back in.
    if (!m_started)
        return;
    m_started = false;
    m_owner.Feature_OnCompleted(this);
}

void CBundle::Reset()
{
    // States used here: 0 idle, 1 dependencies being asked, 3 uploads queued, 4 downloads queued,
    // 6 download finished, 7 upload cancelled, 8 download cancelled. m_missingSounds and
    // m_direction are left alone on purpose of their later readers: OnDone goes through the former
    // after the reset, and OnError picks its caption by the latter.
    m_state = 0;
    m_pendingQueries = m_pendingTransfers = 0;
    m_update = m_replaceBank = m_nested = m_asking = m_queueDone = false;
    m_missing.clear();
    m_focus.clear();
    m_sourceBank = 0xFFFFFFFF;
    m_base = SFileSpec();
    m_progCalc->Reset();
    m_tree.reset();
    m_existing.reset();
    if (m_temp->Clear() != 0)
        Status(wxS("Unable to remove folder ") + m_temp->GetDir());
}

void CBundle::OnError(const wxString& title, const wxString& message)
{
    // The reset comes before the owner is told and the box opens. Callbacks that arrive while the
    // box is up then find state 0 and are ignored, so one failure is not reported twice.
    Reset();
    CancelEnable(false);
    Completed();
    Status(title);
    m_owner.Feature_ShowErrorDialog(
        this, message, m_direction == kDirection_Download ? wxS("Bundle Download Failed") : wxS("Bundle Upload Failed"));
}

void CBundle::OnError(const wxString& text)
{
    OnError(text, text);
}

// For callers that give their own message or need none: it ends the operation with neither a
// status text nor a box.
void CBundle::OnError()
{
    Reset();
    CancelEnable(false);
    Completed();
}

// A completion's own text says why the command failed: the command
// interface's detailed error belongs to the last call made to it, which was
// accepted, and would leave the box without the reason.
void CBundle::OnCommandError(const wxString& title)
{
    OnError(title, title);
}

// A cancel or refusal that needs no error box.
void CBundle::EndQuietly(const wxString& status)
{
    OnError();
    Progress(0);
    Status(status);
}

void CBundle::OnDone(const wxString& text)
{
    // The focus list and the state are both wiped by Reset, so the first is handed over and the
    // second copied beforehand.
    if (!m_focus.empty())
        m_owner.Feature_SetFocus(this, m_focus);
    const unsigned state = m_state;
    Reset();
    Progress(100.0);
    Status(text);
    CancelEnable(false);
    Completed();
    // Only a finished download goes on to repair. Cancelled ones and uploads stop here, even if
    // names of missing sounds were gathered.
    if (state != 6 || m_missingSounds.empty())
        return;
    // From here on OnCommandCompleted ignores completions, so commands run for the repair are not
    // taken for part of the bundle.
    m_active = false;
    for (const auto& [partition, names] : m_missingSounds)
        for (const wxString& name : names)
            m_repairer->RequestRepair(name, ModelPartition(partition).GetName());
}

int CBundle::Progress(double percent)
{
    // After a loop that saw the connection close, nothing is reported; the archive stops.
    if (IsClosing())
        return 1;
    SInfo info;
    info.percent = percent;
    return m_owner.Feature_SetProgress(this, info);
}

int CBundle::Ask(const wxString& text, const wxString& title, long style)
{
    wxMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, title, style);
    // While this is set, OnReady does not finish an upload but just notes that the queue is done;
    // EnqueueUploads picks that up after the answer.
    m_asking = true;
    const int answer = ShowModal(box);
    m_asking = false;
    return answer;
}

void CBundle::Restore_OnText(const wxString& text)
{
    Status(text);
}

void CBundle::Restore_OnProgress(unsigned percent)
{
    Progress(percent);
}

// Listener.

void CBundle::OnState(unsigned, EState state, const wxString& text)
{
    // With no operation under way a lost connection is not this feature's to report.
    if ((state == kState_Disconnected || state == kState_Error || state == kState_Unrecoverable) && m_state != 0)
        OnError(text);
}

void CBundle::OnCommandStarted(unsigned, ECommand command, const wxString& text)
{
    if (m_state == 0)
        return;
    switch (command)
    {
    case kCommand_Download:
    case kCommand_Upload:
    case kCommand_UploadCached: Status(text); break;
    case kCommand_Clean: Status(wxS("Cleaning...")); break;
    case kCommand_GetDependency: Status(wxS("Synchronizing...")); break;
    default: break;
    }
    CancelEnable(m_command.IsCancelSupported(command));
}

bool CBundle::OnCommandProgress(unsigned, ECommand, const SInfo& info)
{
    if (m_state == 0)
        return false;
    SInfo mapped = info;
    // The command knows its own 0 to 100 only; the calculator places that within the current stage
    // of the whole operation. A nonzero answer from the owner is passed back as true.
    mapped.percent = m_progCalc->GetTotalProgress(info.percent);
    return m_owner.Feature_SetProgress(this, mapped) != 0;
}

void CBundle::OnCommandCompleted(const SCmdInfo& info)
{
    // Each command counts only in the state that waits for it: uploads in 3, dependency answers in
    // 1, downloads and cleaning in 4. A completion that arrives after an error or a cancel
    // therefore changes nothing.
    if (!m_active || m_state == 0)
        return;
    switch (info.command)
    {
    case kCommand_Upload:
        if (m_state != 3)
            return;
        // A cancel only marks the state here. The operation stays busy until the queue reports
        // ready, and OnReady then resets it and tells the owner.
        if (info.result == kResult_Cancelled)
            m_state = 7;
        else if (info.result != ICallback::kResult_Success)
            OnCommandError(info.text);
        else
            OnUploadCompleted(info.spec, info.detail);
        break;
    case kCommand_GetDependency:
        if (m_state != 1)
            return;
        if (info.result != ICallback::kResult_Success)
            OnCommandError(info.text);
        else
            OnGetDependencyCompleted(info.spec);
        break;
    case kCommand_Download:
        if (m_state != 4)
            return;
        if (info.result == ICallback::kResult_Success)
            OnDownloadCompleted(info.detail, info.spec);
        else if (info.result == kResult_Cancelled)
            m_state = 8;
        else
            OnCommandError(info.text);
        break;
    case kCommand_Clean:
        // A successful clean is merely a step on the way of a download, so nothing is counted for
        // it; its failure or cancel ends the download like that of a transfer.
        if (m_state != 4 || info.result == ICallback::kResult_Success)
            return;
        if (info.result == kResult_Cancelled)
            m_state = 8;
        else
            OnCommandError(info.text);
        break;
    default: break;
    }
}

void CBundle::OnReady()
{
    // States 1 and 4 are not listed, so a ready report during them ends nothing: dependency
    // answers lead on to the uploads, and the last download completion moves the state to 6.
    switch (m_state)
    {
    case 8: OnDone(wxS("Bundle download cancelled.")); break;
    case 7: OnDone(wxS("Bundle upload cancelled.")); break;
    case 6: OnDone(wxS("Bundle downloaded successfully.")); break;
    case 3:
        // Packing waits for the end of the uploads' frame: a failure there is the upload's.
        m_queueDone = true;
        if (m_asking)
            break;
        // Each finished upload took one off the count. Zero means every queued file arrived; with
        // 5 queued and 4 completed, 1 remains and the bundle is refused instead of being packed
        // incomplete.
        if (m_pendingTransfers == 0)
            FinishUpload();
        else
            OnError(wxS("Bundle upload failed."), wxS("Not every file of the bundle was uploaded."));
        break;
    default: break;
    }
}

// The archive and its description.

int CBundle::OnProgress(double percent)
{
    // Packing runs inside one long call, so the event loop gets its turn here, between the
    // archive's reports. The connection may close meanwhile, and Progress then answers 1, which
    // stops the archive.
    RunGuarded([] { return int(Widget::CModalDepth::Yield(false)); });
    return Progress(m_progCalc->GetTotalProgress(percent)) == 1 ? 1 : 0;
}

namespace
{
CBundle::EResult ArchiveResult(unsigned result)
{
    // The archive's codes are numbered differently from EResult, so they are translated one by
    // one; unknown ones become a plain error.
    switch (result)
    {
    case 0: return CBundle::kResult_Success;
    case 2: return CBundle::kResult_Cancel;
    case 1: return CBundle::kResult_Archive;
    default: return CBundle::kResult_Error;
    }
}
}  // namespace

CBundle::EResult CBundle::Zip(CLocalFilePtr bundle, const FileSystem::CFolder& folder)
{
    wxBusyCursor busy;
    CLocalFileCollection files;
    // The archive is filled from the folder on disk, not from the tree. Files that an updated
    // bundle no longer contains must therefore be gone by now, which PreUpload sees to.
    files.AddFolder(folder, ESubFolderSearch(0));
    wxArrayString paths;
    files.GetFileNames(paths);
    Zip::CArchive archive(bundle->GetFullPath(), *this);
    return ArchiveResult(archive.Zip(paths, m_temp->GetDir()));
}

CBundle::EResult CBundle::UnZip(CLocalFilePtr bundle, const FileSystem::CFolder& folder)
{
    wxBusyCursor busy;
    Zip::CArchive archive(bundle->GetFullPath(), *this);
    return ArchiveResult(archive.UnZip(folder.GetFullPath()));
}

wxString CBundle::MetaData_GetName() const
{
    return m_temp->GetDir() + wxFileName::GetPathSeparator() + kNameMetaFile;
}

// Used by downloads and by uploads that update a bundle. On success the caller owns *tree. On
// failure the error or cancel has already been reported and the state reset, except when the
// connection is closing. The description is looked up in m_temp, so folder has to be that same
// folder, as it is in both calls.
CBundle::EResult CBundle::ExtractBundle(CLocalFilePtr bundle, FileSystem::CTempFolder& folder, unsigned* source,
                                        CFileTree** tree)
{
    Status(wxS("Verifying bundle..."));
    CancelEnable(true);
    const EResult unpacked = UnZip(bundle, FileSystem::CFolder(folder.GetDir()));
    CancelEnable(false);
    if (IsClosing())
        return kResult_Cancel;
    if (unpacked == kResult_Cancel)
    {
        EndQuietly(wxS("Bundle operation cancelled."));
        return kResult_Cancel;
    }
    if (unpacked != kResult_Success)
    {
        OnError(wxS("Unable to extract program bundle ") + bundle->GetFullPath());
        return kResult_Archive;
    }
    // Holds no version until the description has been read, so a number left from an earlier
    // bundle cannot be used by mistake.
    m_contentVersion = 0xFFFFFFFF;
    if (!MetaData_Read(MetaData_GetName(), tree, source, &m_contentVersion))
        return kResult_Meta;
    Product::CProductBase* model = Product::Get();
    if (model->Archive_OnPostUnZip(Product::eArchive_Bundle, FileSystem::CFolder(folder.GetDir()), m_contentVersion) !=
        0)
    {
        // Callers take the tree over only on success, so it has to be freed here once the product
        // has refused the content.
        delete *tree;
        *tree = nullptr;
        OnError(wxS("Archive Error"), model->Archive_GetResultString());
        return kResult_Archive;
    }
    return kResult_Success;
}

bool CBundle::MetaData_Write(const wxString& path, const CFileTree& tree, unsigned source)
{
    const Product::CProductBase* model = Product::Get();
    CMetaOut out(path);
    // Has to stay below the limit in MetaData_Read, which refuses bundle versions from 2 upwards.
    out.SetBundleVersion(1);
    out.SetProductId(unsigned(model->GetCaps().id));
    out.SetProductVersion(model->GetCaps().osVersion);
    out.SetContentVersion(model->ContentVersion_Get());
    out.SetSrc(source);
    std::vector<Feature::CFile*> bases;
    tree.Traverse(CFileTree::kTraverseBaseFiles, bases);
    // Starting from the base files is enough, since MetaData_WriteFile reaches the dependencies
    // below them by itself.
    for (const Feature::CFile* base : bases)
        MetaData_WriteFile(out, *base);
    if (out.Save())
        return true;
    OnError(wxString::Format(wxS("Unable to save meta data %s"), path));
    return false;
}

// Checks in turn that the description loads, that its version is known and that it belongs to this
// instrument model. The tree is created after the last check, so a false result leaves *tree as it
// was and there is nothing to free. Each refusal has been reported through OnError, so callers add
// no message of their own.
bool CBundle::MetaData_Read(const wxString& path, CFileTree** tree, unsigned* source, unsigned* contentVersion)
{
    CMetaIn in(path);
    if (!in.Load())
    {
        OnError(wxS("Bunde Read Error"),
                wxString::Format(wxS("An error occured loading program bundle meta data from \"%s\""), path));
        return false;
    }
    if (in.GetBundleVersion() >= 2)
    {
        OnError(wxS("Bunde Not Supported"),
                wxString::Format(wxS("The bundle seems like it is created by a newer version of Korvalo.\nThe bundle "
                                     "version (v%d) is not supported.\n\nPlease update Korvalo, or try another "
                                     "program bundle."),
                                 int(in.GetBundleVersion())));
        return false;
    }
    *source = in.GetSrc();
    const Product::CProductBase* model = Product::Get();
    if (in.GetProductId() != unsigned(model->GetCaps().id))
    {
        wxString other = wxS("unknown Tavlo instrument");
        // This object exists just to ask for the other model's name and is deleted at once; an id
        // that yields none keeps the general wording.
        if (Product::CProductBase* readOnly = Product::CreateForReadOnly(Pellix::EInstrumentId(in.GetProductId())))
        {
            other = readOnly->GetName();
            delete readOnly;
        }
        OnError(wxS("Bundle Not Supported"),
                wxString::Format(wxS("The bundle was uploaded from a %s, downloading it into a %s is not "
                                     "supported.\n\nPlease try another bundle."),
                                 other, model->GetName()));
        return false;
    }
    *contentVersion = in.GetContentVersion();
    m_isConverted = in.GetIsConverted();
    m_conversionCount = in.GetConversionCount();
    m_issueCount = in.GetIssueCount();
    *tree = new CFileTree(in.GetDeps(), FileSystem::CFolder(m_temp->GetDir()));
    return true;
}

// Stops at the first file of the tree that is not on disk, so that no archive is made whose
// description names files it lacks.
bool CBundle::FileTree_Verify(const CFileTree& tree)
{
    for (auto it = tree.ConstBegin(); it != tree.ConstEnd(); ++it)
    {
        const wxString path = tree.GetRootDir() + wxFileName::GetPathSeparator() + (*it)->GetRelPath();
        if (wxFileName::FileExists(path))
            continue;
        OnError(wxS("Bundle archive error"),
                wxS("Bundle archive error:\nFile '") + path +
                    wxS("' does not exist.\n\nThis is caused by a mismatch between Bundle meta data and actual "
                        "content."));
        return false;
    }
    return true;
}

// Upload.

CBundle::EResult CBundle::Upload(const std::vector<SFileSpec>& files, CLocalFilePtr bundle, unsigned sourceBank)
{
    if (files.empty())
        return kResult_Argument;
    // The question about an existing file is asked while the state is still 0, so the modal test
    // is what turns away a second request during it.
    if (m_state != 0 || IsInModal())
        return kResult_Busy;
    Reset();
    m_direction = kDirection_Upload;
    // The first file decides the partition for the whole upload: its wording, and the partition
    // whose entry limit IsUploadSizeOk applies.
    m_base = files.front();
    m_bundleFile = bundle;
    m_command.SetWorkingDir(FolderOf(bundle));
    m_sourceBank = sourceBank;
    m_desc = ModelPartition(m_base.partition).GetBundleDesc();
    if (bundle->DoesExist())
    {
        const int answer = Ask(wxS("A ") + m_desc + wxS(" with this file name already exists.\n\nDo you wish to update this ") +
                                   m_desc + wxS("?"),
                               m_desc + wxS(" Upload"), wxYES_NO | wxICON_QUESTION);
        if (IsClosing() || answer != wxID_YES)
            return kResult_Cancel;
        m_update = true;
    }
    m_state = 1;
    // The stages have to match the IncStage calls in number and order: reading the old bundle
    // (updates only), asking dependencies, transferring, packing. A stage added here without its
    // IncStage would shift the progress of those after it.
    if (m_update)
        m_progCalc->AddStage(CProgCalc::kWeightMedium);
    m_progCalc->AddStage(CProgCalc::kWeightSmall);
    m_progCalc->AddStage(CProgCalc::kWeightLarge);
    m_progCalc->AddStage(CProgCalc::kWeightMedium);
    m_tree = std::make_unique<CFileTree>(files, FileSystem::CFolder(m_temp->GetDir()));
    if (m_update)
    {
        unsigned source = 0;
        CFileTree* existing = nullptr;
        if (const EResult result = ExtractBundle(bundle, *m_temp, &source, &existing))
            return result;
        m_existing.reset(existing);
        m_progCalc->IncStage();
    }
    // Count and flag are set before the request, so that the first answer already finds them.
    // Three files start the count at 3, and each answer may raise it by the dependencies it leads
    // to.
    m_pendingQueries = unsigned(m_tree->ConstEnd() - m_tree->ConstBegin());
    m_active = true;
    if (const ICommand::EResult result = m_command.GetDependencyAsync(files))
    {
        OnError(wxString::Format(wxS("Unable to execute GetDependencyAsync: %s"), m_command.GetCommandErrorString(result)),
                m_command.GetDetailedErrorString());
        return kResult_Error;
    }
    // Called once the request is accepted; the failures above come without a start, and Completed
    // then stays silent.
    Started();
    return kResult_Success;
}

// Handles the answer for one file: settles what is missing, records the found dependencies in the
// tree, and asks on for those that have lists themselves. Each path that continues the upload ends
// in OnPostDependency, because this answer has to be taken off the count exactly once.
void CBundle::OnGetDependencyCompleted(const SFileSpec& address)
{
    const InstrFile* file = FindFile(m_command, address);
    if (!file)
        return OnError(wxS("Unable to find file dependencies"));
    if (file->GetDepState() != Protocol::FileTransfer::eDepStateValid)
        return OnError(wxS("File dependencies is invalid"));
    std::vector<SDepSpec> present, missing;
    if (Util::CDepWalker(m_command).DoesDepsExist(*file, present, missing) != 0)
        return OnError(wxS("DepWalker failed. File dependencies is invalid"));

    if (!missing.empty())
    {
        // The two kinds of missing reference are treated differently. If one of them is by
        // address, the file cannot be uploaded, and the user decides right away. If all are by
        // name, the file stays in the bundle, and EnqueueUploads asks one question for all such
        // files together.
        const bool byLocation = std::any_of(missing.begin(), missing.end(), [](const SDepSpec& dep) {
            return dep.refKind == SDepSpec::eRefByAddress;
        });
        if (!byLocation)
            m_missing.push_back({address, uint32_t(missing.size())});
        else
        {
            const Product::SPartition& model = ModelPartition(address.partition);
            const wxString sentence =
                wxString::Format(wxS("The %s \"%s\" cannot find %d of its %s, and will not be uploaded."),
                                 model.GetEntityName(), file->GetName(), int(missing.size()),
                                 model.GetEntityName_Dependency_Plural());
            // With fewer than two base files, dropping this one would leave an empty bundle, so
            // there is nothing to ask.
            if (S_GetBaseFileCnt(*m_tree) < 2)
                return OnError(wxS("Bundle Upload Cancelled"), sentence);
            const int answer = Ask(sentence + wxS(".\n\nDo you wish to continue with the upload?"), m_desc + wxS(" Upload"),
                                   wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION);
            // The upload may have ended while the question was open, and the tree used below would
            // then be gone.
            if (Stopped())
                return;
            if (answer != wxID_YES)
                return OnError(wxS("Bundle Upload Cancelled"), wxS("Bundle upload cancelled due to missing dependencies."));
            m_tree->RemoveBaseFile(address);
            // The dropped file has still been answered for, so it must be counted, or the uploads
            // would never be queued.
            return OnPostDependency();
        }
    }

    std::vector<SFileSpec> found, further;
    for (const SDepSpec& dep : present)
    {
        if (dep.status == Util::CDepSpec::kStatus_NotInUse)
            continue;
        SFileSpec spec(dep.partition, dep.bank, dep.location);
        // A reference by name carries no usable address, so the file is looked up by its stored
        // name, with case respected, and its present address is used.
        if (dep.refKind != SDepSpec::eRefByAddress)
        {
            const CPartition* partition = m_command.GetPartitionConst(dep.partition);
            InstrFile* named = nullptr;
            if (!partition ||
                partition->GetFile(Util::DepHelpersDetail::StoredName(dep), &named, CPartition::kCase_Sensitive) != 0)
            {
                Status(wxS("Bundle upload failed."));
                Reset();
                CancelEnable(false);
                Completed();
                return;
            }
            spec = named->GetSpec();
        }
        found.push_back(spec);
        const CPartition* partition = m_command.GetPartitionConst(spec.partition);
        if (partition && partition->GetProps().IsDepsSupported())
            further.push_back(spec);
    }
    m_tree->SetDeps(address, found, CFileTree::kSetDepsUnique);
    // Only the dependencies that carry lists of their own are asked, so that
    // every answer has been counted.
    if (!further.empty())
    {
        // Raised before OnPostDependency takes off the current answer. With 1 pending and 2
        // further files the count goes to 3 and then 2; in the other order it would reach 0 and
        // the uploads would start without them.
        m_pendingQueries += unsigned(further.size());
        if (m_command.GetDependencyAsync(further) != ICommand::kResult_Success)
            return OnError(m_command.GetDetailedErrorString());
    }
    OnPostDependency();
}

void CBundle::OnPostDependency()
{
    if (--m_pendingQueries != 0)
        return;
    // Each file with missing references may have been dropped by its own answer, so the check is
    // made once the last answer is in.
    if (S_GetBaseFileCnt(*m_tree) == 0)
        return OnError(wxS("Bundle Upload Failed"),
                       wxS("No files left to upload due to missing dependencies.\n\nPlease relink the missing "
                           "dependencies, or try again with a different selection."));
    EnqueueUploads();
}

// Clears the unpacked old bundle of files that must not enter the new one. Files of partitions
// limited by entries go in any case and are uploaded anew. Others stay only if the instrument has
// a file of that name and the new tree includes it; EnqueueUpload can then reuse them without a
// transfer.
void CBundle::PreUpload()
{
    for (auto it = m_existing->ConstBegin(); it != m_existing->ConstEnd(); ++it)
    {
        const wxString rel = (*it)->GetRelPath();
        const CPartition& partition = CBundleUtil::GetPartition(m_command, CBundleUtil::GetPartitionName(rel));
        bool remove = IsLimitedByEntries(partition.GetProps());
        if (!remove)
        {
            InstrFile* named = nullptr;
            // The order of the two tests matters: named is set only when GetFile has succeeded.
            remove = partition.GetFile(wxFileName(rel).GetName(), &named, CPartition::kCase_Sensitive) != 0 ||
                     !m_tree->GetFile(named->GetSpec());
        }
        if (remove)
            wxRemoveFile(m_existing->GetRootDir() + wxFileName::GetPathSeparator() + rel);
    }
}

wxString CBundle::GetRelPath(const SFileSpec& spec) const
{
    const InstrFile* file = FindFile(m_command, spec);
    if (!file)
        return wxString();
    // Uses the same folder mode that EnqueueUpload passes to UploadAsync, so the result can be
    // compared with paths in an unpacked bundle. It is empty if the instrument does not hold the
    // file.
    return m_command.GetSubFolderName(ICommand::kFolderModeBankName, spec.partition, spec.bank) +
           wxFileName::GetPathSeparator() + file->GetName() + wxS(".") +
           ModelPartition(spec.partition).GetCreateFileExtension(*file).GetString();
}

CBundle::EResult CBundle::EnqueueUpload(const std::vector<Feature::CFile*>& nodes)
{
    std::vector<SFileSpec> taken;
    for (Feature::CFile* node : nodes)
    {
        const SFileSpec spec = node->GetSpec();
        // Skips nodes already dealt with and a second node with the same address, so a file shared
        // by several others is transferred and counted once.
        if (node->IsTransferred() || std::find(taken.begin(), taken.end(), spec) != taken.end())
            continue;
        if (m_update && m_existing)
        {
            const wxString rel = GetRelPath(spec);
            const wxString old = m_existing->GetRootDir() + wxFileName::GetPathSeparator() + rel;
            const CPartition* partition = m_command.GetPartitionConst(spec.partition);
            Util::SCmpFileResult compared;
            // An unpacked copy is reused only if the comparison gives the match flag and no other.
            // The node then gets its path here, since no completion will arrive to set it.
            if (!rel.empty() && partition && wxFileName::FileExists(old) &&
                Util::CmpFile(*partition, CLocalFile::S_GetPtr(old), &compared) == 0 &&
                compared.flags == Util::SCmpFileResult::kFlag_Match)
            {
                node->SetRelPath(rel);
                node->SetTransferred(true);
                continue;
            }
        }
        taken.push_back(spec);
    }
    if (taken.empty())
        return kResult_Success;
    if (const ICommand::EResult result =
            m_command.UploadAsync(taken, ICommand::kFolderModeBankName, FileSystem::CFolder(m_temp->GetDir())))
    {
        OnError(wxString::Format(wxS("Unable to execute UploadAsync: %s"), m_command.GetCommandErrorString(result)),
                m_command.GetDetailedErrorString());
        return kResult_Error;
    }
    // Counts the addresses actually requested, not the nodes passed in: of 5 nodes with 1 reused
    // and 1 repeated, 3 are added.
    m_pendingTransfers += unsigned(taken.size());
    m_tree->SetTransferred(taken);
    return kResult_Success;
}

void CBundle::EnqueueUploads()
{
    m_progCalc->IncStage();
    if (m_update && m_existing)
        PreUpload();
    std::vector<Feature::CFile*> nodes;
    // Dependencies are queued ahead of the base files. A base file that is also a dependency is
    // marked as transferred by the first pass and skipped in the second.
    m_tree->Traverse(CFileTree::kTraverseDepsOnlyLeavesFirst, nodes);
    if (EnqueueUpload(nodes) != kResult_Success)
        return;
    m_tree->Traverse(CFileTree::kTraverseBaseFiles, nodes);
    if (EnqueueUpload(nodes) != kResult_Success)
        return;
    // Completions arriving from here on, also while a question below is open, are counted.
    m_state = 3;
    wxString message;
    if (!IsUploadSizeOk(*m_tree, message))
    {
        // The transfers are already queued at this point, so they are dropped before the error
        // resets the state and the folder they write to.
        m_command.Queue_Abort();
        return OnError(wxS("Bundle upload failed: Size error"), message);
    }
    if (!m_missing.empty())
    {
        const Product::SPartition& model = ModelPartition(m_missing.front().spec.partition);
        const bool plural = m_missing.size() > 1;
        const int answer =
            Ask(wxString::Format(wxS("%zu %s%s cannot find %s used %s.\n\nDo you still wish to continue with the upload?"),
                                 m_missing.size(), model.GetEntityName(), plural ? "s" : "", plural ? "their" : "its",
                                 model.GetEntityName_Dependency_Plural()),
                m_desc + wxS(" Upload"), wxYES_NO | wxICON_QUESTION);
        if (Stopped())
            return;
        if (answer != wxID_YES)
        {
            m_command.Queue_Abort();
            return EndQuietly(wxS("Bundle upload cancelled."));
        }
    }
    // The request ended while the question was open.
    if (m_queueDone && m_state == 3)
        OnReady();
}

// Compares what the bundle needs in each partition with what that partition could hold when empty.
// The amount is a size in bytes for partitions that work in blocks and a number of files for those
// limited by entries. The message gets its opening words in any case, so it is meaningful only
// when the result is false.
bool CBundle::IsUploadSizeOk(const CFileTree& tree, wxString& message)
{
    message = wxS("The ") + m_desc + wxS(" cannot contain all the selected sounds:\n\n");
    SizeMap need;
    CBundleUtil::GetUploadSize(tree, m_command, need);
    bool ok = true;
    for (const auto& [name, amount] : need)
    {
        const CPartition& partition = CBundleUtil::GetPartition(m_command, name);
        const auto& props = partition.GetProps();
        const Product::SPartition& model = ModelPartition(partition.GetInfo().m_partition);
        if (!IsLimitedByEntries(props))
        {
            const auto& state = partition.GetState();
            // Used and deleted blocks count as well as free ones, since the question is whether
            // the files fit at all, not whether they fit now. Blocks of 512 bytes with 10 free, 20
            // used and 2 deleted give 512 * 32 = 16384. The product is formed in 64 bits so that
            // large partitions do not overflow.
            const uint64_t capacity =
                uint64_t(props.m_blockSize) * (uint64_t(state.m_freeBlocks) + state.m_usedBlocks + state.m_deletedBlocks);
            if (amount <= capacity)
                continue;
            message += wxString::Format(wxS("The total size of the %ss from %s partition will be %.1f MB. The maximum "
                                            "size is %.1f MB.\n\nThis should not be possible."),
                                        model.GetEntityName(), props.GetName(), amount / 1048576.0,
                                        capacity / 1048576.0) +
                       wxS(" Please contact customer support.");
            ok = false;
        }
        else if (partition.GetInfo().m_partition == m_base.partition)
        {
            // An upload without a valid source bank is measured against bank 0, which also keeps
            // the index within m_banks.
            const unsigned bank = m_sourceBank < props.m_bankCnt ? m_sourceBank : 0;
            const unsigned limit = props.m_banks[bank].GetEntryCnt();
            if (amount <= limit)
                continue;
            message += wxString::Format(wxS("You have made a selection of %d %ss.\nA %s can contain up to %d "
                                            "%ss.\n\nPlease make a smaller selection, and try again."),
                                        int(amount), model.GetEntityName(), m_desc, int(limit), model.GetEntityName());
            ok = false;
        }
    }
    return ok;
}

void CBundle::OnUploadCompleted(const SFileSpec& address, const wxString& path)
{
    // Stores where the file was really written; FileTree_Verify and the description both work from
    // this path.
    m_tree->SetPath_Abs(address, path);
    --m_pendingTransfers;
}

// The order is fixed: the files are verified, then the description is written into the temporary
// folder, then the folder is packed with it inside. The first two steps report their own failures,
// so this just returns after them.
void CBundle::FinishUpload()
{
    m_progCalc->IncStage();
    Status(wxS("Creating program bundle..."));
    if (!FileTree_Verify(*m_tree) || !MetaData_Write(MetaData_GetName(), *m_tree, m_sourceBank))
        return;
    const EResult packed = Zip(m_bundleFile, FileSystem::CFolder(m_temp->GetDir()));
    // Packing lets events through, so the connection may have closed in the meantime; nothing more
    // is reported then.
    if (IsClosing())
        return;
    if (packed != kResult_Success)
        return OnError(wxS("Unable to create program bundle"));
    OnDone(wxS("Bundle uploaded successfully."));
}

// Download.

namespace
{
// The file manager's queue held by a download from before its wizard until its
// transfers are queued, so that no re-read of a partition (a change reported
// at the instrument's panel, say) starts meanwhile and keeps the lock from it.
class CQueueHold
{
public:
    explicit CQueueHold(ICommandEx& command) : m_command(command) {}
    // A download that returns early drops whatever it had queued. After UnLock the flag is false,
    // so the destructor leaves the running queue alone.
    ~CQueueHold() { Abort(); }
    // The flag takes the result of the lock, so a refused lock is never released later.
    bool Lock() { return m_held = m_command.Queue_Lock(); }
    // Drops what was queued under the hold and lets the queue go.
    void Abort()
    {
        // The flag is cleared before the call, so a second Abort, or the destructor after one,
        // does nothing.
        if (std::exchange(m_held, false))
            m_command.Queue_Abort();
    }
    // Lets what was queued under the hold run.
    void UnLock()
    {
        if (std::exchange(m_held, false))
            m_command.Queue_UnLock();
    }

private:
    ICommandEx& m_command;
    bool m_held = false;
};
}  // namespace

CBundle::EResult CBundle::Download(CLocalFilePtr bundle, const SFileSpec& target, CLocalFileCollection& downloaded)
{
    if (bundle->GetFullPath().empty())
        return kResult_Argument;
    // The wizard and the questions run with state 0, so a modal call counts as busy too.
    if (m_state != 0 || IsInModal())
        return kResult_Busy;
    Reset();
    m_direction = kDirection_Download;
    m_base = target;
    m_bundleFile = bundle;
    const Product::SPartition& model = ModelPartition(target.partition);
    m_desc = model.GetBundleDesc();
    // Announced before the first step that can fail, so that the errors below also bring the owner
    // a completion through OnError.
    Started();
    CQueueHold hold(m_command);
    if (!hold.Lock())
    {
        OnError(wxS("Unable to lock queue"), m_command.GetDetailedErrorString());
        return kResult_Error;
    }
    // The stages are unpacking, transferring and linking; the matching IncStage calls follow the
    // extraction below and open EnqueueSetDependencies.
    m_progCalc->AddStage(CProgCalc::kWeightMedium);
    m_progCalc->AddStage(CProgCalc::kWeightLarge);
    m_progCalc->AddStage(CProgCalc::kWeightSmall);
    unsigned source = 0xFFFFFFFF;
    CFileTree* tree = nullptr;
    if (const EResult result = ExtractBundle(bundle, *m_temp, &source, &tree))
        return result;
    m_tree.reset(tree);
    m_progCalc->IncStage();
    m_command.SetWorkingDir(FolderOf(bundle));

    SFileSpec destination = target;
    // Without a chosen bank the wizard is offered the one the bundle came from, which may itself
    // name none.
    if (destination.bank >= kNoBank)
        destination.bank = source;
    // A single file of this class makes the bundle nested. That selects the wizard's mode and
    // later decides whether EnqueueSetDependencies may write links.
    m_nested = std::any_of(m_tree->ConstBegin(), m_tree->ConstEnd(),
                           [](const Feature::CFile* file) { return file->GetFileClass() == Feature::CFile::kFileClassBoth; });
    int answer = wxID_ABORT;
    bool replace = false, onlyPrograms = false;
    unsigned bank = 0;
    {
        BundleDialog::CDlgBundleDownload wizard(
            m_repairer.get(), FileSystem::CFile(bundle->GetFullPath()), m_desc, model.GetEntityName(),
            model.GetEntityName_Dependency_Plural(), *m_tree, m_contentVersion, m_command, destination,
            source < kNoBank ? BundleDialog::kActionReplace : BundleDialog::kActionAdd, m_support,
            m_nested ? BundleDialog::kDepModeNested : BundleDialog::kDepModeFlat,
            [this](wxDialog& box) { return ShowModal(box); });
        // A wizard that gave up while being built is not shown, and the answer stays at
        // wxID_ABORT, which is reported as an unknown error instead of a cancel.
        if (!wizard.IsAborted())
            answer = ShowModal(wizard);
        if (IsClosing())
            return kResult_Cancel;
        // The answers are copied out because the wizard is destroyed at the end of this block,
        // before anything is queued.
        replace = wizard.IsReplaceBank();
        bank = wizard.GetDestinationBank();
        onlyPrograms = wizard.IsDownloadOnlyPrograms();
    }
    if (answer != wxID_OK)
    {
        // The hold is given up first, so the queue is free again by the time the owner hears of
        // the end.
        hold.Abort();
        EndQuietly(answer == wxID_CANCEL ? wxS("Bundle download cancelled.") : wxS("Unknown error occured"));
        return kResult_Cancel;
    }
    m_replaceBank = replace;
    std::vector<SFileSpec> deletes;
    if (replace && !BuildDeleteList(bank, deletes))
    {
        hold.Abort();
        OnError(wxS("Unable to build delete list: Internal error"));
        return kResult_Error;
    }
    // Suggested deletes make room for dependencies, so they do not count when only the programs
    // are downloaded.
    const size_t suggested = onlyPrograms ? 0 : m_repairer->GetSuggestedDeleteList().size();
    if (!deletes.empty() || suggested != 0)
    {
        const bool confirmed = UserConfirmDelete(bank, deletes.size(), suggested);
        if (IsClosing())
            return kResult_Cancel;
        if (!confirmed)
        {
            hold.Abort();
            EndQuietly(wxS("Bundle download cancelled."));
            return kResult_Cancel;
        }
        if (!deletes.empty() && m_command.DeleteAsync(deletes) != ICommand::kResult_Success)
        {
            // Going on would download into a bank that was not emptied.
            hold.Abort();
            OnError(wxS("Unable to perform pre-download delete"), m_command.GetDetailedErrorString());
            return kResult_Error;
        }
    }
    // Requested after the question above, whose text included the number of these files.
    if (!onlyPrograms)
        m_repairer->RequestDelete();
    m_active = true;
    const EResult planned = EnqueueDownloads(bank, downloaded, onlyPrograms);
    if (IsClosing())
        return kResult_Cancel;
    if (planned != kResult_Success)
    {
        // This drops the deletes queued above along with any downloads, so the bank is not emptied
        // for a download that does not take place.
        hold.Abort();
        if (planned == kResult_Error)
            return planned;  // reported where it failed
        OnError();
        if (planned == kResult_Cancel || planned == kResult_NoMoreFiles)
        {
            Progress(0);
            Status(planned == kResult_Cancel ? wxS("Bundle download cancelled.") : wxS("Instrument is up to date."));
            Ask(planned == kResult_Cancel ? m_desc + wxS(" download cancelled.")
                                          : wxS("All files are already downloaded to instrument."),
                m_desc + wxS(" Download"), wxOK | wxICON_INFORMATION);
        }
        return planned;
    }
    ShowConversionResult(model.GetEntityName());
    if (IsClosing())
        return kResult_Cancel;
    // The state is set before the queue is released, because OnCommandCompleted ignores downloads
    // in any other state and the first one would be lost from the count.
    m_state = 4;
    hold.UnLock();
    return kResult_Success;
}

// The partition is taken from the folder of the tree's first file, so an empty tree or an unknown
// folder gives false. Bank 2 lists the files of bank 2; kNoBank lists those of every bank.
bool CBundle::BuildDeleteList(unsigned bank, std::vector<SFileSpec>& list)
{
    unsigned index = 0;
    if (m_tree->ConstBegin() == m_tree->ConstEnd() ||
        !CBundleUtil::ParseDirName(m_command, (*m_tree->ConstBegin())->GetRelPath(), &index))
        return false;
    const CPartition* partition = m_command.GetPartitionConst(index);
    for (auto it = partition->Begin(); it != partition->End(); ++it)
        if (bank == kNoBank || it->second->GetBank() == bank)
            list.push_back(it->first);
    return true;
}

bool CBundle::UserConfirmDelete(unsigned bank, size_t deleteCnt, size_t suggestedCnt)
{
    unsigned index = 0;
    if (m_tree->ConstBegin() == m_tree->ConstEnd() ||
        !CBundleUtil::ParseDirName(m_command, (*m_tree->ConstBegin())->GetRelPath(), &index))
    {
        OnError(wxS("Unable to get partition"));
        return false;
    }
    const auto& props = m_command.GetPartitionConst(index)->GetProps();
    // Tested before m_banks is indexed for the name in the question.
    if (bank >= props.m_bankCnt)
    {
        OnError(wxS("Meta data srcBank out of range"));
        return false;
    }
    wxString text;
    // The two parts are joined as needed: 12 files in the bank and 2 suggested ones give one
    // sentence saying that the bank will be replaced and 2 samples/pianos will be deleted. The
    // first number itself is not shown.
    if (deleteCnt != 0)
    {
        text = wxString::Format(wxS("The entire contents of %s will be replaced"), props.m_banks[bank].GetBankName_UI());
        if (suggestedCnt != 0)
            text += wxS(" and ");
    }
    if (suggestedCnt == 1)
        text += wxString::Format(wxS("%zu sample/piano will be deleted"), suggestedCnt);
    else if (suggestedCnt >= 2)
        text += wxString::Format(wxS("%zu samples/pianos will be deleted"), suggestedCnt);
    text += wxS(".\n\nDo you wish to continue?");
    return Ask(text, m_desc + wxS(" Download"), wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

// Puts the base files in the order of the bank and entry stored in them, which decides the order
// of the plan when files are added. The list is changed only after every file has been read, so a
// failure leaves it as it was.
bool CBundle::Sort(std::vector<Feature::CFile*>& baseFiles)
{
    if (baseFiles.empty())
        return true;
    unsigned index = 0;
    if (!CBundleUtil::ParseDirName(m_command, baseFiles.front()->GetRelPath(), &index))
    {
        OnError(wxS("Unable to parse path ") + baseFiles.front()->GetRelPath());
        return false;
    }
    std::vector<std::pair<std::pair<unsigned, unsigned>, Feature::CFile*>> keyed;
    for (Feature::CFile* file : baseFiles)
    {
        CLocalFilePtr local = CLocalFile::S_GetPtr(m_tree->GetRootDir() + wxFileName::GetPathSeparator() + file->GetRelPath());
        FileStream::EResult result;
        FileStream::CMetaData* meta = local->GetMetaData(&result);
        if (!meta || result != FileStream::EResult(0))
        {
            Ask(local->GetErrorStringLong(), wxS("Download Error"), wxOK | wxICON_ERROR);
            return false;
        }
        keyed.push_back({{meta->GetBank(), meta->GetEntry()}, file});
    }
    // Equal keys keep their order, and the loop below then retains the first of them: (1,4),
    // (0,7), (1,4) becomes (0,7), (1,4).
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    baseFiles.clear();
    for (size_t i = 0; i < keyed.size(); ++i)
        if (i == 0 || keyed[i].first != keyed[i - 1].first)
            baseFiles.push_back(keyed[i].second);
    return true;
}

CBundle::EResult CBundle::EnqueueDownloads(unsigned bank, CLocalFileCollection& downloaded, bool onlyPrograms)
{
    m_pendingTransfers = 0;
    m_missingSounds.clear();
    std::vector<Feature::CFile*> bases;
    m_tree->Traverse(CFileTree::kTraverseBaseFiles, bases);
    if (!m_replaceBank && !Sort(bases))
        return IsClosing() ? kResult_Cancel : kResult_Folder;
    // The whole plan is made before the first command is queued from it. The questions about
    // single files are asked during planning, so a cancel there leaves no part of the plan in the
    // queue.
    std::vector<SDownload> plan;
    for (Feature::CFile* base : bases)
        if (const EResult result = GetDownloadInfoRecursive_(*base, bank, plan, onlyPrograms))
            return result;
    if (plan.empty())
        return kResult_NoMoreFiles;
    std::stable_sort(plan.begin(), plan.end());
    const bool multiBank = Product::Get()->Bundle_IsMultiBankDownloadOk(m_contentVersion);
    for (const SDownload& entry : plan)
    {
        // A file that replaces one on the instrument is planned by the file
        // manager as any replacement, at this file's own destination: the
        // old file goes once the new one is written where there is room for
        // both, else first, and is named should the new one not be written.
        const bool replacing = entry.deleteFirst && entry.download;
        // An entry can ask for a delete alone, a download alone, or both. Just the first kind is
        // deleted here; the last is left to the replacement rule passed with the download.
        if (entry.deleteFirst && !replacing)
            if (const ICommand::EResult result = m_command.DeleteAsync({entry.existing}))
            {
                OnError(wxS("Unable to delete file: ") + m_command.GetCommandErrorString(result),
                        m_command.GetDetailedErrorString());
                return kResult_Error;
            }
        if (!entry.download)
            continue;
        downloaded.Add(entry.file);
        ICommand::SDownloadSpec target;
        target.partition = entry.destination.partition;
        target.bank = entry.destination.bank;
        target.location = entry.destination.location;
        // Moving on to another bank is allowed only for files of the partition the user chose, and
        // only if the product permits it for this content version.
        target.allowOtherBank = entry.destination.partition == m_base.partition && multiBank ? 1 : 0;
        // Each file gets a request of its own, since destination and replacement rule differ from
        // file to file.
        CLocalFileCollection one;
        one.Add(entry.file);
        if (const ICommand::EResult result = m_command.DownloadAsyncStrict(
                target, one, replacing ? ICommand::kReplaceAtTarget : ICommand::kReplaceNever))
        {
            OnError(wxString::Format(wxS("Unable to download %s: %s"), entry.file->GetFullName(),
                                     m_command.GetCommandErrorString(result)),
                    m_command.GetDetailedErrorString());
            return kResult_Error;
        }
        ++m_pendingTransfers;
    }
    return kResult_Success;
}

// Plans a file first and its dependencies after it. A node is marked as transferred before its
// dependencies are visited, so one shared by several files is planned once and files that refer to
// each other do not loop.
CBundle::EResult CBundle::GetDownloadInfoRecursive_(Feature::CFile& node, unsigned bank, std::vector<SDownload>& plan,
                                                    bool onlyPrograms)
{
    if (node.IsTransferred())
        return kResult_Success;
    SDownload entry;
    const EResult result = GetDownloadInfo(node.GetRelPath(), bank, entry);
    if (IsClosing())
        return kResult_Cancel;
    switch (result)
    {
    case kResult_Success:
        node.SetTransferred(true);
        plan.push_back(entry);
        break;
    case kResult_UpToDate:
        node.SetTransferred(true);
        // No transfer will report an address for this file, so the one on the instrument is
        // recorded now; links to it are written from there.
        node.SetSpec(entry.existing);
        break;
    case kResult_Unknown:
    {
        const wxFileName name(node.GetRelPath());
        const int partition = m_repairer->GetPartitionFromFileName(name.GetFullName());
        // A file the bundle lacks does not fail the download. If the sound library has an address
        // for it and its partition is known, its name is kept for OnDone, which requests a repair
        // once the download has succeeded.
        if (!GetSoundLibraryQuery().GetFileUrlFromName(name.GetFullName()).empty() && partition != -1)
            m_missingSounds[unsigned(partition)].insert(name.GetFullName());
        return kResult_Success;
    }
    default: return result;
    }
    if (node.HasDependency() && !onlyPrograms)
        for (Feature::CFile* dep : node.GetDeps())
            if (dep != &node)
                if (const EResult depResult = GetDownloadInfoRecursive_(*dep, bank, plan, false))
                    return depResult;
    return kResult_Success;
}

// Decides what to do with one file of the bundle: skip it, delete its counterpart, download it, or
// both of the latter. Existing is filled for files that are up to date too, because the caller
// needs that address for links.
CBundle::EResult CBundle::GetDownloadInfo(const wxString& path, unsigned bank, SDownload& out)
{
    unsigned index = 0;
    if (!CBundleUtil::ParseDirName(m_command, path, &index))
    {
        OnError(wxString::Format(wxS("Unable to parse path %s"), path));
        return kResult_Error;
    }
    out.file = CLocalFile::S_GetPtr(m_tree->GetRootDir() + wxFileName::GetPathSeparator() + path);
    // The download rule cannot compare a file the bundle does not carry.
    if (!out.file->DoesExist())
        return kResult_Unknown;
    const CPartition* partition = m_command.GetPartitionConst(index);
    Util::SDownloadActionResult action;
    // The comparison may ask the user in a box of its own.
    ICommand::EResult result = ICommand::kResult_Success;
    RunGuarded([&] {
        result = Util::GetDownloadAction(*partition, out.file, m_desc + wxS(" Download"), ICommand::kReplaceAsk, &action);
        return 0;
    });
    if (IsClosing() || result == ICommand::kResult_Cancelled)
        return kResult_Cancel;
    if (result != ICommand::kResult_Success && result != ICommand::kResult_UpToDate)
    {
        OnError(wxS("Unable to open file: ") + action.cmp.text, m_command.GetDetailedErrorString());
        Ask(action.cmp.text, wxS("File Error"), wxOK | wxICON_ERROR);
        return kResult_Error;
    }
    out.existing = action.cmp.address;
    // A result with no action bits asks for nothing to be done, so it is treated like an unchanged
    // file.
    if (result == ICommand::kResult_UpToDate || action.action == 0)
        return kResult_UpToDate;
    out.deleteFirst = (action.action & Util::SDownloadActionResult::kAction_Replace) != 0;
    out.download = (action.action & Util::SDownloadActionResult::kAction_Download) != 0;
    if (out.download)
    {
        // Files of other partitions, the dependencies as a rule, keep kNone for bank and location,
        // so no place is prescribed for them.
        out.destination = SFileSpec(index, kNone, kNone);
        if (index == m_base.partition && bank <= 0xFFFFFFFD)
        {
            out.destination.bank = bank;
            // The chosen slot counts only within its own bank. With target bank 2, location 5, a
            // download to bank 2 starts at 5 and one to bank 3 at 0. When a bank is replaced the
            // location stays open.
            if (!m_replaceBank)
                out.destination.location = bank == m_base.bank && m_base.location != kNone ? m_base.location : 0;
        }
    }
    return kResult_Success;
}

void CBundle::OnDownloadCompleted(const wxString& path, const SFileSpec& address)
{
    m_focus.push_back(address);
    // The address where the file really ended up replaces the planned one, since links are made
    // from the nodes' addresses.
    if (Feature::CFile* node = m_tree->GetFile_Abs(path))
        node->SetSpec(address);
    // Linking waits for the last transfer, because a link needs the final address of each file it
    // names.
    if (--m_pendingTransfers == 0)
        EnqueueSetDependencies();
}

void CBundle::EnqueueSetDependencies()
{
    m_progCalc->IncStage();
    const Product::SSetListInfo* setLists = Product::Get()->GetSetListInfo();
    if (m_nested && setLists && setLists->linkKind == 1)
        EnqueueSetDependencies_Location();
    // The test is needed because a refused link request has already ended the operation and set
    // the state to 0, which must not become a success. With 6 set, OnReady reports the end after
    // the link commands have run.
    if (m_state == 4)
        m_state = 6;
}

void CBundle::EnqueueSetDependencies_Location()
{
    std::vector<Feature::CFile*> bases;
    m_tree->Traverse(CFileTree::kTraverseBaseFiles, bases);
    for (const Feature::CFile* base : bases)
    {
        std::vector<SDepSpec> entries;
        // Entries follow the order of the dependency list, and their addresses were set when each
        // file was downloaded or found up to date.
        for (const Feature::CFile* dep : base->GetDeps())
            entries.emplace_back(dep->GetSpec());
        if (m_command.SetDependencyAsync(base->GetSpec(), entries) != ICommand::kResult_Success)
            return OnError(m_command.GetDetailedErrorString());
    }
}

void CBundle::ShowConversionResult(const wxString& entityWord)
{
    const wxString report = m_temp->GetDir() + wxFileName::GetPathSeparator() + kReportFile;
    const ConversionSummary& summary = TheConversionSummary();
    // Shown only for a converted bundle, with a summary function installed and a report on disk.
    // The report lies in the temporary folder, so this has to happen before Reset empties it.
    if (!m_isConverted || !summary || !wxFileName::FileExists(report))
        return;
    RunGuarded([&] { return summary(entityWord, report, m_conversionCount, m_issueCount); });
}
}  // namespace Brusk::FileManager::Feature
