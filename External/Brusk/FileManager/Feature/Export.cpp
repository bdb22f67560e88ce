/*
 * Writes a table of sounds for each partition that is not hidden, as files in a folder the user
 * picks, after re-reading the instrument. CExport::Export asks for the folder and starts the
 * re-reading, which reports back through the callbacks; OnReady then writes the tables in one go
 * and Finish returns to idle. m_state guards this path, so callbacks outside the re-reading are
 * ignored. For each table CExportHTML supplies the output file and CExportBase writes the header
 * and rows, and the tables share one reference index built beforehand.
 */
#include "External/Brusk/FileManager/Feature/Export.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Util.h"
#include "External/Brusk/FileManager/Format/FormatStream.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"

#include <wx/datetime.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Brusk::FileManager::Feature
{
namespace ExportDetail
{
// Zero means no limit. Returned by reference so that the test setter and the export share one
// value.
size_t& WriteLimit()
{
    static size_t limit = 0;
    return limit;
}

// A default-constructed wxDateTime is invalid, which DoExport takes to mean the real current day.
wxDateTime& TodayOverride()
{
    static wxDateTime day;
    return day;
}

// Passes at most a fixed number of bytes on, as a full disk does.
class CLimitStream : public wxFilterOutputStream
{
public:
    CLimitStream(wxOutputStream& stream, size_t room) : wxFilterOutputStream(stream), m_room(room) {}

protected:
    // Reports a short count once the room runs out. With room for 100 bytes, two writes of 60 pass
    // on 60 and then 40, and later writes return 0.
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        const size_t taken = std::min(size, m_room);
        m_room -= taken;
        return taken ? GetFilterOutputStream()->Write(buffer, taken).LastWrite() : 0;
    }

private:
    size_t m_room;
};

// Needs a current product and a partition index it knows; neither is checked here.
const Product::SPartition& Model(unsigned partition) { return *Product::Get()->GetPartition(partition); }
}  // namespace ExportDetail

namespace Export
{
using Protocol::FileTransfer::CFile;

CExportBase::CExportBase(unsigned partition, const ICommandEx& command, const Product::SPartition& model)
    : m_partition(partition), m_command(command), m_model(model)
{
}

wxString CExportBase::GetErrorString(EResult result)
{
    switch (result)
    {
    case eResult_Success:
        return wxS("Success");
    case eResult_OpenFailed:
        return wxS("Unable to open stream");
    case eResult_WriteFailed:
        return wxS("Unable to write to stream");
    }
    // Reached for a value outside the enum, which is possible because Export casts the writer's
    // own codes to EResult.
    return wxS("Unknown error");
}

wxString CExportBase::FormatEntry(unsigned location) const { return m_model.FormatEntry(location); }

wxString CExportBase::FormatCategory(unsigned partition, unsigned category)
{
    return ExportDetail::Model(partition).FormatCategory(category);
}

wxString CExportBase::FormatVersion(unsigned version)
{
    // The all-ones value marks a version that is not known and leaves the cell empty.
    if (version == 0xFFFFFFFF)
        return wxString();
    // From 100 up, the last two digits are the minor part, padded with a zero: 305 gives 3.05,
    // while 99 stays 99.
    if (version >= 100)
        return wxString::Format(wxS("%u.%02u"), version / 100, version % 100);
    return wxString::Format(wxS("%u"), version);
}

wxString CExportBase::FormatSize(unsigned size, const CPartition& image)
{
    // Tested before the overhead is added, since adding to the all-ones value would wrap to a
    // small size.
    if (size == 0xFFFFFFFF)
        return wxString();
    const unsigned block = image.GetProps().m_blockSize;
    const unsigned total = size + image.GetProps().m_fileOverhead;
    // Rounds up to whole blocks. Size 1000000 with overhead 24 and blocks of 65536 needs 15.3
    // blocks, so 16 are counted, 1048576 bytes, shown as 1.0 MB. A block size of 0 means no
    // rounding and also avoids dividing by zero.
    const unsigned room = block ? block * unsigned(std::ceil(double(total) / double(block))) : total;
    return wxString::Format(wxS("%.1f MB"), double(room) / 1048576.0);
}

wxString CExportBase::FormatDep(const SDepSpec& dep, const wxString& partitionName) const
{
    // Only a dependency that is in use and cannot be found gets the prefix; an unused one shows
    // just its name.
    const Util::CDepSpec spec(m_command, dep, partitionName, wxS("sound"));
    const wxString name = spec.GetName();
    return spec.IsInUse() && !spec.DoesExist() ? wxS("Not found: ") + name : name;
}

wxString CExportBase::FormatFileStatus(uint32_t status)
{
    static const wxString kTexts[] = {wxString(), wxS("Unknown file status"), wxS("Invalid checksum"),
                                      wxS("Unsupported version"), wxS("Unsupported type")};
    // The status is the index into the table, so its order must follow the status values. Status 0
    // gives an empty text, and anything past the end is an unknown state.
    return status < std::size(kTexts) ? kTexts[status] : wxString(wxS("Unknown state"));
}

// Fills the last column in one of two ways. Where the partition supports dependencies, the text
// warns of missing ones; elsewhere it counts the files that use this one. A bad file status takes
// the place of either text.
wxString CExportBase::FormatInfo(const CFile& file, const Util::CReferenceIndex& references) const
{
    const unsigned p = file.GetPartition();
    const CPartition* image = m_command.GetPartitionConst(p);
    const Product::SPartition& model = ExportDetail::Model(p);
    const bool ok = file.GetStatus() == Pellix::Protocol::FileTransfer::eFileStatusOK;
    Util::CDepWalker walker(m_command);
    if (image && image->GetProps().IsDepsSupported())
    {
        // Comes before the walk, so the dependencies of a file whose state is not valid are not
        // searched for and reported as missing.
        if (ok && file.GetDepState() != Protocol::FileTransfer::eDepStateValid)
            return wxS("WARNING: Sound dependencies not initialized!");
        if (ok)
        {
            std::vector<SDepSpec> present, missing;
            walker.DoesDepsExist(file, present, missing);
            if (!missing.empty())
                return wxString::Format(wxS("WARNING: %s is missing %d %s"), model.GetEntityName(),
                                        int(missing.size()), model.GetEntityName_Dependency_Plural());
        }
        return FormatFileStatus(file.GetStatus());
    }
    if (!ok)
        return FormatFileStatus(file.GetStatus());
    // The index answers the reverse question: which files refer to this one. An empty list means
    // nothing uses it.
    SFileSpecList refs;
    references.Get(file.GetSpec(), refs);
    if (refs.empty())
        return wxS("Unused");
    return wxString::Format(wxS("Used by %d %s%s"), int(refs.size()), model.GetEntityName_Reference(),
                            refs.size() >= 2 ? wxS("s") : wxS(""));
}

EResult CExportBase::Export(Format::CFormatStreamBase& writer) const
{
    // A hidden partition or an absent image counts as success, and the writer is not touched.
    if (m_model.m_hidden)
        return eResult_Success;
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    if (!image)
        return eResult_Success;
    // These three flags choose the optional columns. The header and the rows must test the same
    // ones, or the cells shift against their titles.
    const bool category = m_model.IsSetCategorySupported();
    const bool size = !image->GetProps().IsSizeHidden();
    const bool deps = image->GetProps().IsDepsSupported();
    // Built only when no shared index was set, since building one is a pass over the programs. It
    // is declared outside the try block so that the reference below stays valid for the whole
    // table.
    std::optional<Util::CReferenceIndex> own;
    if (!m_references)
        own.emplace(m_command);
    const Util::CReferenceIndex& references = m_references ? *m_references : *own;
    // The writer reports failure by throwing its result code, which leaves the row loop from any
    // column without a check after each write.
    try
    {
        writer.WriteBegin();
        writer.WriteRowStart();
        for (const char* title : {"Partition", "Bank", "Location", "Name"})
            writer.WriteColumn(title);
        if (category)
            writer.WriteColumn(wxS("Category"));
        writer.WriteColumn(wxS("Version"));
        if (size)
            writer.WriteColumn(wxS("Size"));
        if (deps)
        {
            // The titles come from the model, while the cells below come from each file's own
            // dependency list; the Info column lines up when both have the same length.
            const Product::CDepInfo info = m_model.GetDepInfo();
            for (unsigned i = 0; i < info.GetCnt(); ++i)
                writer.WriteColumn(info.GetDesc(i));
        }
        writer.WriteColumn(wxS("Info"));
        writer.WriteRowEnd();

        for (auto it = image->Begin(); it != image->End(); ++it)
        {
            const CFile& file = *it->second;
            // Hides the reference index of the same name above. The file's own partition names the
            // row, with the exported image as the fallback.
            const CPartition* own = m_command.GetPartitionConst(file.GetPartition());
            const wxString partitionName = own ? own->GetName() : image->GetName();
            writer.WriteRowStart();
            writer.WriteColumn(partitionName);
            // A bank number outside the array is not looked up, but an empty cell is still written
            // to keep the columns in line.
            writer.WriteColumn(file.GetBank() < Pellix::Protocol::FileTransfer::kMaxBanks
                                   ? image->GetProps().m_banks[file.GetBank()].GetBankName_UI()
                                   : wxString());
            writer.WriteColumn(FormatEntry(file.GetEntry()));
            writer.WriteColumn(file.GetName());
            if (category)
                writer.WriteColumn(FormatCategory(file.GetPartition(), file.GetCategory()));
            writer.WriteColumn(FormatVersion(file.GetVersion()));
            if (size)
                writer.WriteColumn(FormatSize(file.GetSize(), *image));
            if (deps)
                for (const SDepSpec& dep : file.GetDeps())
                {
                    // The dependency's own partition names the catalogue, as in the views.
                    const CPartition* target = m_command.GetPartitionConst(dep.partition);
                    writer.WriteColumn(FormatDep(dep, target ? target->GetName() : partitionName));
                }
            writer.WriteColumn(FormatInfo(file, references));
            writer.WriteRowEnd();
            if (m_onRow)
                m_onRow();
        }
        writer.WriteEnd();
    }
    catch (Format::EResult code)
    {
        // Relies on both enums giving the same number to the same failure.
        return EResult(code);
    }
    return eResult_Success;
}

void CExportHTML::S_SetWriteLimitForTests(size_t bytes) { ExportDetail::WriteLimit() = bytes; }

// Writes to a temporary file that replaces the target only on Commit, so a list that was already
// there survives a failed export.
EResult CExportHTML::Export(const wxString& path) const
{
    // The caller reports every failure; the library's own messages would come twice.
    wxLogNull quiet;
    wxTempFileOutputStream file(path);
    if (!file.IsOk())
        return eResult_OpenFailed;
    // Declared outside the branches so that the writer, and the limiting stream if used, are gone
    // before the file is committed or discarded.
    EResult result;
    if (const size_t limit = ExportDetail::WriteLimit())
    {
        ExportDetail::CLimitStream limited(file, limit);
        Format::CFormatStreamHTML writer(limited, wxString());
        result = CExportBase::Export(writer);
    }
    else
    {
        Format::CFormatStreamHTML writer(file, wxString());
        result = CExportBase::Export(writer);
    }
    if (result != eResult_Success)
    {
        file.Discard();
        return result;
    }
    // Moving the temporary file into place can fail too, for example when the target cannot be
    // replaced, and this counts as a write failure.
    return file.Commit() ? eResult_Success : eResult_WriteFailed;
}
}  // namespace Export

// The model and partition names are taken by value because they are changed here to suit a file
// name. Folder /out, model A, partition B and date D give /out/A B D with the extension added.
wxString CExport::GetFilePath(const wxString& folder, wxString model, wxString partition, const wxString& date)
{
    Protocol::FileTransfer::CBankProps::S_MakeNameFS(model);
    Protocol::FileTransfer::CBankProps::S_MakeNameFS(partition);
    return folder + wxFileName::GetPathSeparators()[0] + model + wxS(" ") + partition + wxS(" ") + date + wxS(".") +
           Export::CExportHTML::GetExtension();
}

void CExport::S_SetTodayForTests(const wxDateTime& day) { ExportDetail::TodayOverride() = day; }

// Hidden partitions are not registered, matching the tables DoExport writes.
CExport::CExport(ICommandEx& command, IFeature& owner) : CFeatureBase(command, owner)
{
    for (unsigned i = 0; i < m_command.GetPartitionCnt(); ++i)
        if (IsExportable(i))
            m_command.RegisterCallback(i, this);
}

bool CExport::IsExportable(unsigned partition) const { return !ExportDetail::Model(partition).m_hidden; }

// Returns the state when an export is already running and 0 otherwise. The 0 also covers a
// dismissed dialog and a refused re-reading, so it does not prove that an export started.
int CExport::Export()
{
    if (m_state == eState_Sync || m_state == eState_Writing)
        return m_state;
    wxDirDialog dialog(nullptr, wxS("Please select the folder where the exported sound lists will be placed."),
                       m_command.GetWorkingDir(), wxDD_DEFAULT_STYLE);
    const int answer = ShowModal(dialog);
    // The program may start closing while the modal dialog is open, so the answer counts only if
    // that did not happen.
    if (IsClosing() || answer != wxID_OK)
        return 0;
    m_folder = dialog.GetPath();
    if (m_folder.empty())
        return 0;
    // The large stage is the re-reading and the medium one the writing; DoExport moves to the
    // second.
    m_progCalc->Reset();
    m_progCalc->AddStage(CProgCalc::kWeightLarge);
    m_progCalc->AddStage(CProgCalc::kWeightMedium);
    m_owner.Feature_SetProgress(this, SInfo());
    m_owner.Feature_SetStatusLabel(this, wxS("Synchronizing..."));
    // Cleared on each start, or a failure or cancel from the previous export would decide the
    // outcome of this one.
    m_syncFailure.clear();
    m_syncCancelled = false;
    const ICommand::EResult result = m_command.GetPartitionStatesAndFileListsAsync();
    if (result != ICommand::kResult_Success)
    {
        // This state is not one that blocks Export at its top, so the user can try again at once.
        m_state = eState_SyncRefused;
        m_owner.Feature_SetStatusLabel(
            this, wxString::Format(wxS("Unable to sync: %s"), m_command.GetCommandErrorString(result)));
        return 0;
    }
    m_state = eState_Sync;
    m_owner.Feature_OnStarted(this);
    return 0;
}

bool CExport::OnCommandProgress(unsigned, ECommand, const SInfo& info)
{
    if (m_state != eState_Sync)
        return false;
    SInfo total = info;
    total.percent = m_progCalc->GetTotalProgress(info.percent);
    const bool cancel = m_owner.Feature_SetProgress(this, total) != 0;
    // Sticks once set: a later report without a cancel must not undo it, and DoExport reads it
    // after the re-reading ends.
    m_syncCancelled = m_syncCancelled || cancel;
    return cancel;
}

void CExport::OnState(unsigned, ICallback::EState state, const wxString& text)
{
    // Keeps the first failure only. An empty text is replaced because DoExport takes an empty
    // m_syncFailure to mean that nothing failed.
    if (m_state == eState_Sync && (state == kState_Error || state == kState_Unrecoverable) && m_syncFailure.empty())
        m_syncFailure = text.empty() ? wxString(wxS("Unknown error")) : text;
}

void CExport::OnError(const wxString& text) { OnState(kAllPartitions, kState_Error, text); }

void CExport::OnReady()
{
    if (m_state != eState_Sync)
        return;
    // Set before writing, since the overwrite question runs an event loop and a further OnReady
    // during it must not start a second export.
    m_state = eState_Writing;
    DoExport();
}

void CExport::DoExport()
{
    // A cancelled re-reading writes nothing: the user asked for no lists.
    if (m_syncCancelled)
    {
        m_owner.Feature_SetStatusLabel(this, wxS("Sound list export cancelled."));
        return Finish();
    }
    m_owner.Feature_SetStatusLabel(this, wxS("Exporting..."));
    wxArrayString failedPaths, failures;
    bool success = true, cancelled = false;
    const wxDateTime& day = ExportDetail::TodayOverride();
    const wxString date = (day.IsValid() ? day : wxDateTime::Today()).Format(wxS("%Y-%m-%d"));
    const wxString model = Product::Get()->GetName();
    // Every table's users come from one pass over the programs; the bar
    // follows the rows written.
    const Util::CReferenceIndex references(m_command);
    // The total includes tables the user may decline to overwrite, so the bar can stop short until
    // Finish sets it to 100.
    size_t rows = 0, written = 0;
    for (unsigned i = 0; i < m_command.GetPartitionCnt(); ++i)
        if (const CPartition* image = m_command.GetPartitionConst(i); image && IsExportable(i))
            rows += image->GetFileCnt();
    m_progCalc->IncStage();
    int shown = -1;
    const auto onRow = [&] {
        // The maximum guards against dividing by zero. With 250 rows, row 5 gives 2 percent.
        const int percent = int(++written * 100 / std::max<size_t>(rows, 1));
        // Rows that do not change the percentage are not reported, and 100 is left to Finish.
        if (percent == shown || percent >= 100)
            return;
        shown = percent;
        SInfo info;
        info.percent = m_progCalc->GetTotalProgress(percent);
        m_owner.Feature_SetProgress(this, info);
    };
    for (unsigned i = 0; i < m_command.GetPartitionCnt() && !cancelled; ++i)
    {
        if (!IsExportable(i))
            continue;
        const CPartition* image = m_command.GetPartitionConst(i);
        if (!image)
            continue;
        const wxString path = GetFilePath(m_folder, model, image->GetName(), date);
        if (FileSystem::Fix_DoesFileExist(path))
        {
            wxMessageDialog box(nullptr,
                                wxString::Format(wxS("File %s does already exist. Do you wish to overwrite it?"), path),
                                wxS("Export Sound Lists"), wxYES_NO | wxCANCEL | wxICON_QUESTION);
            const int answer = ShowModal(box);
            // Leaves at once without Finish, so the owner is not called again while closing.
            if (IsClosing())
                return;
            // No skips just this table and the export can still count as a success. Any answer
            // other than Yes or No stops the loop, but tables already written stay.
            if (answer == wxID_NO)
                continue;
            if (answer != wxID_YES)
            {
                // Cancelling outranks earlier failures: the status then reads cancelled and no
                // error dialog lists them.
                cancelled = true;
                success = false;
                break;
            }
        }
        Export::CExportHTML exporter(i, m_command, ExportDetail::Model(i));
        // Passed by address, so the index must outlive the exporter; here it is declared before
        // the loop.
        exporter.SetReferences(&references);
        exporter.SetRowListener(onRow);
        const Export::EResult result = exporter.Export(path);
        // One failed table does not stop the others; its path and reason are kept for a single
        // message at the end.
        if (result != Export::eResult_Success)
        {
            failedPaths.Add(path);
            failures.Add(Export::CExportBase::GetErrorString(result));
            success = false;
        }
    }
    // A failed re-reading leaves the images as the last listing showed them;
    // the lists are written from those, and the status says so.
    if (success && !m_syncFailure.empty())
        m_owner.Feature_SetStatusLabel(
            this, wxString::Format(wxS("Sound lists exported from the last listing. Unable to sync: %s"), m_syncFailure));
    else if (success)
        m_owner.Feature_SetStatusLabel(this, wxS("Sound lists exported successfully"));
    else if (cancelled)
        m_owner.Feature_SetStatusLabel(this, wxS("Sound list export cancelled."));
    else
    {
        m_owner.Feature_SetStatusLabel(this, wxS("Sound list export failed."));
        wxString message = wxS("Unable to export sound lists:\n\n");
        // Both arrays are filled together, so one index pairs each path with its reason.
        for (size_t f = 0; f < failures.size(); ++f)
            message += wxString::Format(wxS("%s%s: %s"), f ? wxS("\n") : wxS(""), failedPaths[f], failures[f]);
        message += wxS("\n\nMake sure you close any application that might use these files, and try again.");
        m_owner.Feature_ShowErrorDialog(this, message, wxS("Sound List Export Failed"));
    }
    Finish();
}

void CExport::Finish()
{
    SInfo done;
    done.percent = 100;
    m_owner.Feature_SetProgress(this, done);
    // Set before the owner is told, so that a new export is accepted even from within the
    // completion call.
    m_state = eState_Idle;
    m_owner.Feature_OnCompleted(this);
}
}  // namespace Brusk::FileManager::Feature
