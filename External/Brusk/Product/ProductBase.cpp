/*
 * Holds what model descriptions have in common: the partitions they own, the lookups by name and
 * by index, and the texts and checks for files and archives. A model adds its partitions by name
 * first; CreatePartitionLookup then arranges the same objects in the order a partition source
 * reports. Lookups that miss return a shared dummy partition instead of null, so callers who must
 * tell the difference ask IsPartitionSupported.
 */
#include "External/Brusk/Product/ProductBase.h"

#include "External/Brusk/FileSystem/StringUtil.h"

namespace Brusk::Product
{
wxString const kMakerDownloadAddress = wxS("https://www.tavlo.example/support");

wxString DownloadSentence()
{
    return wxS("Download the latest software from ") + kMakerDownloadAddress + wxS(".");
}

SPartition const g_dummyPart(kPartitionTypeNative, wxString(), wxS("file"));
SPartition g_dummyPartNonConst(kPartitionTypeNative, wxString(), wxS("file"));

CProductBase::CProductBase(wxString const& name, SCaps const& caps) : m_caps(caps), m_name(name) {}

CProductBase::~CProductBase()
{
    // Only the name map owns partitions. The index list borrows the same pointers and may hold the
    // static dummy, so it must not be used for deleting.
    for (auto& entry : m_partitionsByName)
        delete entry.second;
}

SPartition* CProductBase::GetPartitionByName(wxString const& name)
{
    return Get(name);
}

SPartition const* CProductBase::GetPartition(unsigned index) const
{
    if (index < m_partitionsByIndex.size())
        return m_partitionsByIndex[index];
    return &g_dummyPart;
}

bool CProductBase::IsPartitionSupported(wxString const& name) const
{
    return m_partitionsByName.count(name) != 0;
}

int CProductBase::BankToCategories(ECategoryIntrumentType, unsigned, std::vector<SoundLibrary::CategoryID>& out) const
{
    out.clear();
    out.push_back(0xFFFFFFFF);
    return 0;
}

int CProductBase::Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const&, unsigned contentVersion)
{
    // A bundle may carry 0xFFFFFFFF as its content version and then passes unchecked. A refused
    // bundle returns 1 without setting m_archiveResult; other archive kinds get the message below.
    if (kind == eArchive_Bundle)
    {
        if (contentVersion == 0xFFFFFFFF)
            return 0;
        return ContentVersion_IsSupported(contentVersion) ? 0 : 1;
    }
    if (ContentVersion_IsSupported(contentVersion))
        return 0;
    m_archiveResult = wxString::Format(
        wxS("The backup archive you have selected does not match the content version of the connected instrument "
            "(archive is v%d, instrument is v%d).\n\nMake sure you are using the latest version of both Korvalo and "
            "the instrument OS."),
        int(contentVersion), int(m_contentVersion));
    m_archiveResult += wxS("\n\n") + DownloadSentence();
    return 1;
}

SSetListInfo const* CProductBase::GetSetListInfo() const
{
    static SSetListInfo s_info;
    s_info.supported = false;
    return &s_info;
}

bool CProductBase::Add(SPartition* partition)
{
    if (!partition)
        return false;
    // Ownership passes to this object even on failure: a partition with a duplicate name is
    // deleted here, so the caller must not touch it after false. The key is the name at this
    // moment; a later rename would not move the entry.
    if (!m_partitionsByName.emplace(partition->GetName(), partition).second)
    {
        delete partition;
        return false;
    }
    return true;
}

SPartition* CProductBase::Get(wxString const& name)
{
    auto it = m_partitionsByName.find(name);
    return it == m_partitionsByName.end() ? &g_dummyPartNonConst : it->second;
}

bool CProductBase::IsSamplesSupported() const
{
    // These literals must stay equal to kPartitionNamePiano and kPartitionNameSampLib, or the
    // lookup misses.
    return IsPartitionSupported(wxS("Piano")) || IsPartitionSupported(wxS("Samp Lib"));
}

void CProductBase::CreatePartitionLookup(IPartitionSource const& partitions)
{
    m_partitionsByIndex.clear();
    const unsigned count = partitions.GetPartitionCnt();
    for (unsigned i = 0; i < count; ++i)
    {
        auto it = m_partitionsByName.find(partitions.GetPartitionName(i));
        // An unknown name still takes a slot, which keeps positions in step with the source. If
        // the second of three names is unknown, index 1 gives the dummy and index 2 still gives
        // the third partition.
        m_partitionsByIndex.push_back(it == m_partitionsByName.end() ? &g_dummyPartNonConst : it->second);
    }
}

wxString CProductBase::GetFileDesc(FileSystem::CFileExtension const& ext) const
{
    for (auto const& entry : m_partitionsByName)
    {
        SPartition const& partition = *entry.second;
        if (partition.m_fileSpecs.GetSupported(ext) == CFileSpecList::eResult_Supported)
            return m_name + wxS(" ") + Util::String::ToMixCase(partition.GetEntityName());
        if (partition.IsBundleSupported() && partition.GetBundleExt() == ext)
            return m_name + wxS(" ") + Util::String::ToMixCase(partition.GetEntityName()) + wxS(" Bundle");
    }
    // Tested after the partitions, so a partition or bundle that claims the same extension wins
    // over the backup text.
    if (ext == m_backupExt)
        return m_name + wxS(" Backup");
    return wxS("Unsupported File Extension: ") + ext.GetString();
}

wxString CProductBase::GetFileDesc(FileSystem::CFileType const& type) const
{
    for (auto const& entry : m_partitionsByName)
    {
        SPartition const& partition = *entry.second;
        // Unlike the extension overload, this one keeps the entity name's own spelling and does
        // not consider bundles or backups.
        if (partition.m_fileSpecs.GetSupported(type) == CFileSpecList::eResult_Supported)
            return m_name + wxS(" ") + partition.GetEntityName();
    }
    return wxS("Unknown File Type: ") + type.GetString();
}

bool CProductBase::SetExtensionVersion(wxString const& partitionName, FileSystem::CFileExtension const& ext,
                                       unsigned min, unsigned max, wxString const& versionText)
{
    auto it = m_partitionsByName.find(partitionName);
    if (it == m_partitionsByName.end())
        return false;
    CFileSpecList& specs = it->second->m_fileSpecs;
    const FileSystem::CFileType type(ext.GetString());
    if (specs.GetSupported(ext) == CFileSpecList::eResult_Supported)
    {
        // The old entry goes first so the new version range replaces it rather than joining it.
        // The sign check matters because a negative index cast to size_t would become a huge
        // position.
        const int index = specs.Find(CFileSpec(ext, type));
        if (index >= 0)
            specs.Remove(size_t(index));
    }
    specs.Add(CFileSpec(ext, type, min, max, versionText));
    return true;
}
}  // namespace Brusk::Product
