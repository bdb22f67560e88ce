/*
 * Runs checks over a partition's files, or over a single file, and keeps the warning to show for
 * the first one that fails. A check list asks its checks in stored order, stops at the first
 * failure and copies that check's message and kind. Some messages are fixed at construction, while
 * the status check writes its own at the moment it fails. One check also changes the files it
 * looks at, so its place in the list affects what later checks see.
 */
#include "External/Brusk/Product/Check.h"

namespace Brusk::Product
{
using Protocol::FileTransfer::CFile;
using Protocol::FileTransfer::CFilePtrList;
namespace FT = Pellix::Protocol::FileTransfer;

const wxString kContentSource = wxS("the Tavlo support site");

namespace CheckDetail
{
wxString StatusMessage(wxString const& entity, FT::EFileStatus status)
{
    // The plural is formed by adding "s", so the entity has to be a singular noun that takes one.
    const wxString plural = entity + wxS("s");
    switch (status)
    {
    case FT::eFileStatusUnsupportedVersion:
    case FT::eFileStatusUnsupportedType:
        return wxS("Warning: One or more ") + plural + wxS(" are not supported.\nPlease replace those ") + plural +
               wxS(", or upgrade the OS in your Tavlo unit.");
    case FT::eFileStatusInvalidChecksum:
        return wxS("Warning: One or more ") + plural + wxS(" are broken.\nPlease delete the broken ") + plural +
               wxS(" and restart your Tavlo unit.");
    // Every other status ends up here, with the more cautious "seem to be broken".
    default:
        return wxS("Warning: One or more ") + plural + wxS(" seem to be broken.\nPlease delete the broken ") + plural +
               wxS(" and restart your Tavlo unit.");
    }
}
}  // namespace CheckDetail

CCheckFileStatus::CCheckFileStatus(wxString const& entity) : CCheck(kCheckFileStatus, wxString()), m_entity(entity) {}

bool CCheckFileStatus::IsOk(CFilePtrList const& files) const
{
    // Stops at the first bad file, whose status picks the message. An empty list passes.
    for (auto it = files.Begin(); it != files.End(); ++it)
        if (!IsOk(*it->second))
            return false;
    return true;
}

bool CCheckFileStatus::IsOk(CFile const& file) const
{
    if (file.GetStatus() == FT::eFileStatusOK)
        return true;
    // Must be set before returning false, because the text depends on the status and the
    // constructor left it empty.
    m_message = CheckDetail::StatusMessage(m_entity, file.GetStatus());
    return false;
}

CCheckFileCnt::CCheckFileCnt(wxString const& entity, unsigned count)
    : CCheck(kCheckFileCnt, wxString::Format(wxS("Warning: This partition does not contain %d %ss.\nPlease download "
                                                 "apropriate content from "),
                                             int(count), entity) +
                                kContentSource + wxS(" and download it to your Tavlo unit.")),
      m_entity(entity),
      m_count(count)
{
}

bool CCheckFileCnt::IsOk(CFilePtrList const& files) const
{
    // The count must match exactly: when 4 files are expected, 5 fail just as 3 do.
    return files.GetCnt() == m_count;
}

CCheckFileCntNonZero::CCheckFileCntNonZero(wxString const& entity)
    : CCheck(kCheckFileCntNonZero, wxS("Warning: This partition does not contain any ") + entity +
                                       wxS("s.\nPlease download apropriate content from ") + kContentSource +
                                       wxS(" and download it to your Tavlo unit."))
{
}

bool CCheckFileVersion::IsOk(CFilePtrList const& files) const
{
    for (auto it = files.Begin(); it != files.End(); ++it)
        if (!IsOk(*it->second))
            return false;
    return true;
}

CCheckOldPedalSounds::CCheckOldPedalSounds()
    : CCheck(kCheckOldPedalSounds, wxS("No error message will be printed for this check"))
{
}

bool CCheckOldPedalSounds::IsOk(CFile const& file) const
{
    // Files of other types pass whatever their status, as this check concerns one type only.
    if (file.GetFileType() != FileSystem::CFileType::s_kTPNO || file.GetStatus() == FT::eFileStatusOK)
        return true;
    m_status = file.GetStatus();
    return false;
}

bool CCheckOldPedalSounds::IsOk(CFilePtrList const& files) const
{
    bool failed = false;
    // Runs to the end without stopping, so m_status holds the status of the last failing file.
    for (auto it = files.Begin(); it != files.End(); ++it)
        if (!IsOk(*it->second))
            failed = true;
    if (!failed)
        return true;
    // The list holds the cached partition's own file objects, so the new
    // status shows in the partition's views.
    for (auto it = files.Begin(); it != files.End(); ++it)
        if (it->second->GetFileType() == FileSystem::CFileType::s_kTPNO)
            it->second->SetStatus(m_status);
    // Passes even after a failure: the outcome is the status spread to all files of the type,
    // including those that were OK, and the list goes on to its next check.
    return true;
}

bool CCheckList::IsOk(CFilePtrList const& files)
{
    for (CCheck const* check : m_items)
    {
        if (!check->IsOk(files))
        {
            // The message and kind are written only on failure, so they describe this run only
            // after a false return.
            m_message = check->GetErrorMessage();
            m_kind = check->GetType();
            return false;
        }
    }
    return true;
}

// Takes the same walk through the single-file overloads and writes the same two members, so a
// failure here replaces one kept from a whole-list run.
bool CCheckList::IsOk(CFile const& file)
{
    for (CCheck const* check : m_items)
    {
        if (!check->IsOk(file))
        {
            m_message = check->GetErrorMessage();
            m_kind = check->GetType();
            return false;
        }
    }
    return true;
}
}  // namespace Brusk::Product
