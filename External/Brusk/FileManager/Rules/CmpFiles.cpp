/*
 * Sorts local files into those to send and those to leave out by comparing each with its namesake
 * in a partition. CmpFilesEx runs the loop: for each file GetDownloadAction calls CmpFile, which
 * reports match and difference bits, and turns those bits into an action, putting a replace
 * question to the user where needed. Failures and a cancel travel back as result codes and end the
 * run, while a No only leaves that one file out. The question counter is a global that a run
 * resets at its start and reads at its end.
 */
#include "External/Brusk/FileManager/Rules/CmpFiles.h"

#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/Product.h"

#include <wx/msgdlg.h>

#include <vector>

namespace Brusk::FileManager::Util
{
// Plain shared state without locking: CmpFilesEx zeroes it and GetDownloadAction_ReplaceDlg_
// raises it, so two runs must not overlap.
int s_hackDlgCnt = 0;

namespace CmpFilesDetail
{
// Starting value of localCRC in CmpFile; every comparison there comes after S_GetLocalCRC has
// replaced it.
constexpr unsigned kNoCRC = 0xFFFFFFFF;

bool S_GetLocalCRC(CLocalFilePtr const& file, unsigned* crc, SCmpFileResult* result)
{
    // Starts as a failure, and meta is used only once the read reports success.
    FileStream::EResult read = FileStream::kResult_Error;
    FileStream::CMetaData* meta = file.Get()->GetMetaData(&read);
    if (read != FileStream::kResult_Success)
    {
        result->text = file->GetErrorStringLong();
        return false;
    }
    *crc = meta->GetCRC();
    return true;
}

// Whole seconds since 1970; -1 before 1970 or beyond the 32-bit range.
long long Seconds(wxDateTime const& date)
{
    // wxDateTime does not allow reading the value of an invalid date, so this test has to come
    // first.
    if (!date.IsValid())
        return -1;
    // wxDateTime counts milliseconds; the division drops the fraction, so 1999 ms becomes 1 and
    // dates within the same second compare equal.
    const long long seconds = date.GetValue().GetValue() / 1000;
    return seconds < 0 || seconds >= 2147483647LL ? -1 : seconds;
}

wxString EntityOf(unsigned partition)
{
    Product::SPartition const* model = Product::Get()->GetPartition(partition);
    return model ? model->GetEntityName() : wxString();
}

// Accepts every address, so that CmpFiles gets the plain verdict of CmpFilesEx for each file.
class CTakeAll : public ICmpFilesEx
{
public:
    bool IsCmpFile(SFileSpec const&) const override { return true; }
};
}  // namespace CmpFilesDetail

using namespace CmpFilesDetail;

// Matches by name first, then looks for differences by date or checksum as the partition's
// properties allow. The bits add up in result->flags, so the caller passes in a fresh result.
int CmpFile(CPartition const& partition, CLocalFilePtr const& file, SCmpFileResult* result)
{
    if (!file->DoesExist())
    {
        result->text = wxS("Local file does not exist");
        return 1;
    }
    Protocol::FileTransfer::CPartProps const& props = partition.GetProps();
    const wxString name = FileStream::NameFromFileName(file->GetName());
    unsigned localCRC = kNoCRC;
    bool checkCRCAtEnd = false;

    if (props.IsCRCListed() && !props.IsCompareByDate() && props.IsCompareByCRC())
    {
        if (!S_GetLocalCRC(file, &localCRC, result))
            return 2;
        // Where several files may share a name, only name and checksum together identify one. A
        // namesake with other content is no match, so the local file counts as new and not as
        // differing.
        if (!props.IsNamesUnique())
        {
            for (auto it = partition.Begin(); it != partition.End(); ++it)
            {
                Protocol::FileTransfer::CFile const& candidate = *it->second;
                if (candidate.GetName() == name && candidate.GetCRC() == localCRC)
                {
                    result->flags |= SCmpFileResult::kFlag_Match;
                    result->address = candidate.GetSpec();
                    break;
                }
            }
            return 0;
        }
        // The local checksum is known by now, but the instrument's file is not looked up until
        // below, so the comparison waits.
        checkCRCAtEnd = true;
    }
    else if (!props.IsNamesUnique())
        return 0;

    Protocol::FileTransfer::CFile* match = nullptr;
    if (partition.GetFile(name, &match, CPartition::kCase_Sensitive) != 0 || !match)
    {
        result->flags &= ~uint32_t(SCmpFileResult::kFlag_Match);
        return 0;
    }
    result->flags |= SCmpFileResult::kFlag_Match;
    result->address = match->GetSpec();

    // When dates are the chosen measure but this partition's are not comparable, the name match
    // stands alone and no difference bit is set.
    if (props.IsCompareByDate() && IsDateComparable(match->GetPartition()))
    {
        EDate date = kDate_Equal;
        if (!IsDateEqual(*match, file, &date))
        {
            const uint32_t dateBit = date == kDate_Newer ? SCmpFileResult::kFlag_Newer : SCmpFileResult::kFlag_Older;
            result->flags |= dateBit;
            // The checksum is read only once the dates differ, which spares reading files with
            // equal dates. Equal checksums withdraw the date difference; otherwise both bits stay,
            // so an older local file with other content ends with 1 + 4 + 2 = 7.
            if (props.IsCRCListed())
            {
                if (!S_GetLocalCRC(file, &localCRC, result))
                    return 2;
                if (localCRC == match->GetCRC())
                    result->flags &= ~dateBit;
                else
                    result->flags |= SCmpFileResult::kFlag_ContentDiffers;
            }
        }
    }
    if (checkCRCAtEnd && localCRC != match->GetCRC())
        result->flags |= SCmpFileResult::kFlag_ContentDiffers;
    return 0;
}

// The verdict describes the local file: local 1000 against instrument 1060 gives kDate_Older. An
// unusable date takes part as -1, so two of them are equal and a single one is older than any
// usable date.
bool IsDateEqual(Protocol::FileTransfer::CFile const& instrumentFile, CLocalFilePtr const& file, EDate* date)
{
    const long long instrument = Seconds(instrumentFile.GetDate());
    const long long local = Seconds(FileSystem::Fix_GetModificationTime(file->GetFullPath()));
    if (date)
        *date = local == instrument ? kDate_Equal : local > instrument ? kDate_Newer : kDate_Older;
    return local == instrument;
}

bool IsDateEqual_TZ_DST_Hack(Protocol::FileTransfer::CFile const& instrumentFile, CLocalFilePtr const& file)
{
    const long long instrument = Seconds(instrumentFile.GetDate());
    const long long local = Seconds(FileSystem::Fix_GetModificationTime(file->GetFullPath()));
    const long long diff = local > instrument ? local - instrument : instrument - local;
    // A difference of 7200 seconds passes, 5400 fails as no whole hour, and 90000 fails as more
    // than a day.
    return diff % 3600 == 0 && diff <= 86400;
}

// A partition the product does not know counts as not comparable, which makes CmpFile skip the
// dates.
bool IsDateComparable(unsigned partition)
{
    Product::SPartition const* model = Product::Get()->GetPartition(partition);
    return model && model->m_dateComparable;
}

ICommand::EResult GetDownloadAction(CPartition const& partition, CLocalFilePtr const& file, wxString const& caption,
                                    ICommand::EReplace replace, SDownloadActionResult* result)
{
    SCmpFileResult cmp;
    const int compared = CmpFile(partition, file, &cmp);
    result->cmp = cmp;
    if (compared == 1)
    {
        result->action = SDownloadActionResult::kAction_Download | SDownloadActionResult::kAction_Replace;
        return ICommand::kResult_Success;
    }
    if (compared == 2)
    {
        result->action = 0;
        return ICommand::kResult_LocalFileAccess;
    }
    if (!(cmp.flags & SCmpFileResult::kFlag_Match))
    {
        result->action = SDownloadActionResult::kAction_Download;
        return ICommand::kResult_Success;
    }
    if (!(cmp.flags & SCmpFileResult::kFlag_Differs))
    {
        result->action = 0;
        return ICommand::kResult_Success;
    }
    // Any setting but kReplaceAsk replaces without a question, though only files found to differ
    // get this far.
    if (replace != ICommand::kReplaceAsk)
    {
        result->action = SDownloadActionResult::kAction_Download | SDownloadActionResult::kAction_Replace;
        return ICommand::kResult_Success;
    }

    const wxString subject = wxS("The ") + EntityOf(cmp.address.partition) + wxS(" ") + file->GetName();
    // Content is tested first because a date bit may be set as well, and differing content is the
    // stronger reason to ask.
    const wxString question =
        cmp.flags & SCmpFileResult::kFlag_ContentDiffers
            ? subject + wxS(" does already exist in the instrument, but its content differs.\n\n"
                            "Do you want to replace this file?")
            : subject + wxS(" does already exist in instrument. The file you are downloading is ") +
                  (cmp.flags & SCmpFileResult::kFlag_Older ? wxS("older") : wxS("newer")) +
                  wxS(" than the one in the instrument.\n\nDo you want to replace this file?");
    uint32_t action = 0;
    const ICommand::EResult answer = GetDownloadAction_ReplaceDlg_(question, caption, &action);
    result->action = answer == ICommand::kResult_Success ? action : 0;
    return answer;
}

ICommand::EResult GetDownloadAction_ReplaceDlg_(wxString const& text, wxString const& caption, uint32_t* action)
{
    ++s_hackDlgCnt;
    switch (wxMessageBox(text, caption, wxYES_NO | wxCANCEL | wxICON_QUESTION, nullptr))
    {
    case wxYES:
        *action = SDownloadActionResult::kAction_Download | SDownloadActionResult::kAction_Replace;
        return ICommand::kResult_Success;
    case wxNO:
        // Not a failure: CmpFilesEx carries on with the next file, whereas the default case below
        // stops the whole run.
        return ICommand::kResult_UpToDate;
    default:
        return ICommand::kResult_Cancelled;
    }
}

ICommand::EResult CmpFilesEx(ICmpFilesEx const& filter, CPartition const& partition,
                             CLocalFileCollection const& files, CLocalFileCollection& download,
                             CLocalFileCollection& differing, ICommand::EReplace replace, SCmpRes* result)
{
    result->text.clear();
    result->dialogShown = false;
    s_hackDlgCnt = 0;
    std::vector<CLocalFilePtr> leftOut;

    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        CLocalFilePtr file = *it;
        SDownloadActionResult action;
        const ICommand::EResult got = GetDownloadAction(partition, file, wxS("Download"), replace, &action);
        // On this early return, download and differing keep what earlier files added, so the
        // caller must check the result before using them.
        if (got != ICommand::kResult_Success && got != ICommand::kResult_UpToDate)
            return got;
        // The address is known only after the comparison. A file the filter rejects is downloaded
        // whatever the action says, and is not listed as differing.
        if (!filter.IsCmpFile(action.cmp.address))
        {
            download.Add(file);
            continue;
        }
        if (action.action & SDownloadActionResult::kAction_Download)
            download.Add(file);
        else
            leftOut.push_back(file);
        // Independent of the action: a differing file is listed here whether it will be replaced
        // or the user answered No.
        if (action.cmp.flags & SCmpFileResult::kFlag_Differs)
            differing.Add(file);
    }

    result->dialogShown = s_hackDlgCnt > 0;
    // Counts from the collection sizes, so download should be empty on entry: 5 files with 3 to
    // download leave 2.
    const int left = int(files.GetCnt()) - int(download.GetCnt());
    if (left > 0)
    {
        Product::SPartition const* model = Product::Get()->GetPartitionByName(partition.GetName());
        const wxString entity = model ? model->GetEntityName() : wxString();
        if (left == 1)
            result->text = wxString::Format(wxS("The %s \"%s\" already exists in instrument and will not be downloaded."),
                                            entity, leftOut.empty() ? wxString() : leftOut.front()->GetName());
        else
            result->text = wxString::Format(wxS("%d %s%s already exist%s in instrument and will not be downloaded."),
                                            left, entity, wxS("s"), wxS(""));
    }
    return download.GetCnt() == 0 ? ICommand::kResult_UpToDate : ICommand::kResult_Success;
}

ICommand::EResult CmpFiles(CPartition const& partition, CLocalFileCollection const& files,
                           CLocalFileCollection& download, CLocalFileCollection& differing, ICommand::EReplace replace,
                           SCmpRes* result)
{
    return CmpFilesEx(CTakeAll(), partition, files, download, differing, replace, result);
}
}  // namespace Brusk::FileManager::Util
