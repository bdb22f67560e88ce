/*
 * Keeps one instrument file's address, status, transfer mark and dependency list on top of the
 * meta data base class. The address is split: the partition lives here, bank and location in the
 * base, and SetSpec and GetSpec take it apart and put it together again. The display strings are
 * worked out on each call.
 */
#include "External/Brusk/Protocol/FileTransfer/File.h"

namespace Brusk::Protocol::FileTransfer
{
CFile::CFile() = default;

CFile::CFile(const FileStream::CMetaData& meta) : FileStream::CMetaData(meta) {}

CFile::CFile(const SFileSpec& spec)
{
    // Only the base is reset, since the members here already have their in-class defaults. SetSpec
    // follows it so that the given address is what remains.
    FileStream::CMetaData::Init();
    SetSpec(spec);
}

CFile::CFile(const SFileSpec& spec, const wxString& name, unsigned crc, unsigned size,
             const FileSystem::CFileType& type, const wxDateTime& date, unsigned version, unsigned category,
             unsigned attrUser, EFileStatus status)
    : FileStream::CMetaData(spec.bank, spec.location, name, crc, size, type, date, version, category),
      m_partition(spec.partition),
      m_attrUser(attrUser),
      m_status(status)
{
}

// A new member has to be added here and in operator= as well, or copies silently lose it.
CFile::CFile(const CFile& other)
    : FileStream::CMetaData(other),
      m_partition(other.m_partition),
      m_attrUser(other.m_attrUser),
      m_status(other.m_status),
      m_flag(other.m_flag),
      m_userData(other.m_userData),
      m_depState(other.m_depState),
      m_deps(other.m_deps)
{
}

CFile& CFile::operator=(const CFile& other)
{
    FileStream::CMetaData::operator=(other);
    m_partition = other.m_partition;
    m_attrUser = other.m_attrUser;
    m_status = other.m_status;
    m_flag = other.m_flag;
    m_userData = other.m_userData;
    m_depState = other.m_depState;
    m_deps = other.m_deps;
    return *this;
}

void CFile::Init()
{
    m_partition = Pellix::Protocol::FileTransfer::kNone;
    m_attrUser = 0;
    m_status = Pellix::Protocol::FileTransfer::eFileStatusOK;
    m_flag = eFlagNone;
    m_userData = 0;
    // m_deps keeps its old entries, so this state, not an empty list, says that they are not
    // current.
    m_depState = eDepStateNotRead;
    SetBank(Pellix::Protocol::FileTransfer::kNone);
    SetEntry(Pellix::Protocol::FileTransfer::kNone);
}

void CFile::SetSpec(const SFileSpec& spec)
{
    m_partition = spec.partition;
    SetBank(spec.bank);
    SetEntry(spec.location);
}

const SFileSpec& CFile::GetSpec() const
{
    m_spec = SFileSpec(m_partition, GetBank(), GetEntry());
    return m_spec;
}

void CFile::SetDeps(const std::vector<SDepSpec>& deps)
{
    if (&deps != &m_deps)
        m_deps = deps;
}

wxString CFile::GetFlagString(EFlag flag) const
{
    switch (flag)
    {
    case eFlagNone:
        return "No flag";
    case eFlagQueued:
        return "Queued";
    case eFlagCleaning:
        return "Cleaning...";
    case eFlagDownloading:
        // The percentage is this object's user data, whichever flag it carries itself.
        return wxString::Format("Downloading... (%d%%)", int(m_userData));
    case eFlagCompleted:
        return "Completed";
    }
    return wxString::Format("Unknown flag: %d", int(flag));
}

wxString CFile::GetFormattedSizeString() const
{
    const unsigned s = GetSize();
    // The limit is decimal but the divisor binary: 1000000 gives "977 KB", while 1000001 is about
    // 0.95 and prints as "1.0 MB".
    if (s > 1000000)
        return wxString::Format("%.1f MB", double(s) / 1048576.0);
    if (s > 1024)
        return wxString::Format("%.0f KB", double(s) / 1024.0);
    return wxString::Format("%d B", int(s));
}
}  // namespace Brusk::Protocol::FileTransfer
