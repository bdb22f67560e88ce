/*
 * Decides which source files of a bank download may go ahead and which of them are worth sending.
 * SetFileList stores the list and runs the checks on kinds and banks, telling the user about a
 * refusal where a message box applies. Filter then splits the stored list by comparing each file
 * with the partition, and keeps those comparisons so that a changed bank or mode only sorts again.
 * A fingerprint of the partition tells when they are out of date.
 */
#include "External/Brusk/FileManager/Feature/BankFileList.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/FileUtil/FileNames.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/Product/Product.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <functional>
#include <string>

namespace Brusk::FileManager::Feature
{
namespace
{
const wxString kDownloadError = wxS("Download Error");

// Changes whenever a file of the partition is added, removed, moved, renamed
// or rewritten, so that comparisons made before are not reused.
uint64_t Fingerprint(const CPartition& image)
{
    uint64_t print = image.GetFileCnt();
    // Each step depends on the value before it, so the order of the files counts as well as their
    // contents.
    const auto mix = [&](uint64_t value) { print = (print ^ value) * 0x100000001B3ull; };
    for (auto it = image.Begin(); it != image.End(); ++it)
    {
        const Protocol::FileTransfer::CFile& file = *it->second;
        const SFileSpec& spec = file.GetSpec();
        // Bank and location share one value, with the bank in the upper half: bank 2, location 5
        // gives 0x200000005.
        mix((uint64_t(spec.bank) << 32) | spec.location);
        mix(file.GetCRC());
        mix(uint64_t(file.GetDate().IsValid() ? file.GetDate().GetValue().GetValue() : 0));
        mix(std::hash<std::wstring>()(file.GetName().ToStdWstring()));
    }
    return print;
}
}  // namespace

void CFileList::Clear()
{
    m_compared.clear();
    m_original.Clear();
    m_filtered.Clear();
    m_diffs.Clear();
}

int CFileList::SetFileList(const CLocalFileCollection& files, SCheck* check)
{
    m_original = files;
    // The comparisons are matched to files by position, so they must go with the old list: a new
    // one of equal length would otherwise pass the size test in Filter.
    m_compared.clear();
    m_filtered.Clear();
    m_diffs.Clear();
    return Check(check);
}

int CFileList::Check(SCheck* check)
{
    // A refusal of the kinds ends the check early, and the fields of check then keep what they
    // held before.
    return CheckTypes() ? 1 : CheckBanks(check);
}

bool CFileList::CheckTypes()
{
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    // A hidden partition accepts the list without looking at kinds or extensions.
    if (image && image->GetProps().IsHidden())
        return false;
    const Product::SPartition* described = Product::Get() ? Product::Get()->GetPartition(m_partition) : nullptr;
    if ((described && described->m_mixedFileTypes) || Util::IsFileTypesSame(m_original))
    {
        wxString text;
        if (m_command.PreDownload_IsExtsOk(m_partition, m_original, text))
            return false;
        wxMessageBox(text, kDownloadError, wxOK | wxICON_INFORMATION);
        return true;
    }
    wxMessageBox(wxS("The files you are trying to download are of different file types:\n ") +
                     Util::GetFileTypeDesc(m_original) +
                     wxS(".\n\nPlease make sure you download one file type at a time, and try again."),
                 kDownloadError, wxOK | wxICON_INFORMATION);
    return true;
}

int CFileList::CheckBanks(SCheck* check)
{
    // Set ahead of the early return below, so it holds for partitions without dedicated banks too.
    // It can open a message box when a file cannot be read.
    check->allBanksPermitted = IsAllBanksPermitted();
    check->dedicatedBanks = false;
    check->bank = -1;
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    if (m_original.GetCnt() == 0 || !image || !image->HasDedicatedBanks())
        return 0;
    check->dedicatedBanks = true;
    for (unsigned i = 0; i < m_original.GetCnt(); ++i)
    {
        CLocalFilePtr file = m_original.Get(i);
        FileStream::EResult result = FileStream::kResult_Error;
        const FileStream::CMetaData* meta = file->GetMetaData(&result);
        if (result != FileStream::kResult_Success)
        {
            wxMessageBox(file->GetErrorStringLong(), kDownloadError, wxOK | wxICON_ERROR);
            return 3;
        }
        const int32_t bank = int32_t(SFileSpec(m_partition, meta->GetBank(), meta->GetEntry()).bank);
        // A file whose bank reads as -1 fits beside any other. Banks -1, 3, -1, 3 end with bank 3
        // and result 0, while 3, 4 gives result 2 with check->bank still 3.
        if (check->bank == -1)
            check->bank = bank;
        else if (bank != -1 && bank != check->bank)
            return 2;
    }
    return 0;
}

bool CFileList::IsAllBanksPermitted() const
{
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    if (!image)
        return m_original.GetCnt() == 0;
    const Protocol::FileTransfer::CPartProps& props = image->GetProps();
    for (unsigned i = 0; i < m_original.GetCnt(); ++i)
    {
        CLocalFilePtr file = m_original.Get(i);
        FileStream::EResult result = FileStream::kResult_Error;
        const FileStream::CMetaData* meta = file->GetMetaData(&result);
        if (result != FileStream::kResult_Success)
        {
            wxMessageBox(file->GetErrorStringLong(), wxS("File Error"), wxOK | wxICON_ERROR);
            return false;
        }
        const unsigned bank = meta->GetBank();
        // Both limits are tested before m_banks is indexed; a bank outside them is expected in a
        // folder called "Unknown".
        const bool known = bank < props.m_bankCnt && bank < Pellix::Protocol::FileTransfer::kMaxBanks;
        const wxString expected = known ? props.m_banks[bank].GetBankName_FS() : wxString("Unknown");
        const wxArrayString dirs = wxFileName(file->GetFullPath()).GetDirs();
        if (dirs.empty() || dirs.Last() != expected)
            return false;
    }
    return true;
}

void CFileList::Filter(bool allBanks, bool replace, unsigned bank)
{
    m_filtered.Clear();
    m_diffs.Clear();
    if (allBanks)
    {
        // No comparison is made for whole banks, so m_diffs stays empty and IsFiltered reports
        // false.
        m_filtered = m_original;
        return;
    }
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    if (!image)
        return;
    const uint64_t print = Fingerprint(*image);
    // The size test is needed beside the fingerprint: an empty partition has fingerprint 0, which
    // is also the starting value of m_comparedWith, so the first run would otherwise compare
    // nothing.
    if (m_compared.size() != m_original.GetCnt() || print != m_comparedWith)
    {
        m_compared.clear();
        m_comparedWith = print;
        for (auto it = m_original.Begin(); it != m_original.End(); ++it)
        {
            SCompared& compared = m_compared.emplace_back();
            compared.result =
                Util::GetDownloadAction(*image, *it, wxS("Download"), ICommand::kReplaceIfDifferent, &compared.action);
        }
    }
    // The rules of the file comparison: a file is left out when the
    // instrument holds it unchanged, unless that copy lies in the bank that
    // a replacement clears; a held copy that differs is noted. A file that
    // could not be compared is not known to be held, so it stays in the
    // download, which tells the user why it cannot be read.
    for (size_t i = 0; i < m_compared.size(); ++i)
    {
        const SCompared& compared = m_compared[i];
        const CLocalFilePtr file = m_original.Get(unsigned(i));
        if (compared.result != ICommand::kResult_Success && compared.result != ICommand::kResult_UpToDate)
        {
            m_filtered.Add(file);
            continue;
        }
        if (replace && compared.action.cmp.address.bank == bank)
        {
            m_filtered.Add(file);
            continue;
        }
        // The two tests are independent, so a file can be in the download and among the differing
        // ones at once.
        if (compared.action.action & Util::SDownloadActionResult::kAction_Download)
            m_filtered.Add(file);
        if (compared.action.cmp.flags & Util::SCmpFileResult::kFlag_Differs)
            m_diffs.Add(file);
    }
}
}  // namespace Brusk::FileManager::Feature
