/*
 * Gives one partition its behaviour: it turns raw values into column text, decides which files are
 * accepted and records which partitions refer to which. Setup comes first: AddAsym or Add stores
 * the bundle, and Add or AddDepAsym fills m_depInfo and calls AddReference on the partition
 * referred to, so one call changes both objects. The referring side gathers dependency words, the
 * other side reference words. GetConfig copies the outcome and the flags into a view
 * configuration, so it has to run after the setup it should reflect.
 */
#include "External/Brusk/Product/Partition.h"

#include "External/Brusk/Product/CategoryNames.h"
#include "External/Brusk/Widget/Wildcard.h"

#include <algorithm>

namespace Brusk::Product
{
// A wrong extension and a wrong type share the number 4, so the number alone cannot tell them
// apart.
int TranslateResult(CFileSpecList::EResult result)
{
    switch (result)
    {
    case CFileSpecList::eResult_Supported:
        return 0;
    case CFileSpecList::eResult_Extension:
    case CFileSpecList::eResult_Type:
        return 4;
    case CFileSpecList::eResult_Version:
        return 3;
    default:
        return 5;
    }
}

bool CDepInfo::Add(wxString const& partitionName, wxString const& slotName, wxArrayString const* options)
{
    // The limit is tested before anything is stored, so a refused call leaves the name lists and
    // m_namedSlots as they were.
    if (m_count >= s_kMaxEntries)
        return false;
    // One named slot switches the whole table: GetDesc then adds slot names, and GetIndex compares
    // them for every entry.
    if (!slotName.empty())
        m_namedSlots = true;
    // Each name is stored once, with case significant, and entries hold indexes into the lists.
    // Adding ("P", "A") and then ("P", "B") gives one partition name, two slot names and the
    // entries (0, 0) and (0, 1).
    int partition = m_partitionNames.Index(partitionName, true);
    if (partition == wxNOT_FOUND)
        partition = int(m_partitionNames.Add(partitionName));
    int slot = m_slotNames.Index(slotName, true);
    if (slot == wxNOT_FOUND)
        slot = int(m_slotNames.Add(slotName));
    SEntry& entry = m_entries[m_count];
    entry.partition = unsigned(partition);
    entry.slot = unsigned(slot);
    if (options)
        entry.options = *options;
    ++m_count;
    return true;
}

CDepInfo::SEntry const& CDepInfo::GetEntry(unsigned index) const
{
    static const SEntry s_empty;
    return index < m_count ? m_entries[index] : s_empty;
}

wxString const& CDepInfo::GetEntryPartitionName(unsigned index) const
{
    static const wxString s_empty;
    return index < m_count ? m_partitionNames[m_entries[index].partition] : s_empty;
}

wxString const& CDepInfo::GetEntrySlotName(unsigned index) const
{
    static const wxString s_empty;
    return index < m_count ? m_slotNames[m_entries[index].slot] : s_empty;
}

wxString CDepInfo::GetDesc(unsigned index) const
{
    if (!m_namedSlots)
        return GetEntryPartitionName(index);
    return GetEntryPartitionName(index) + wxS(" ") + GetEntrySlotName(index);
}

// *index is written only on success, so callers must test the result first. A shared entry built
// by Add is found under its joined name, such as "P/Q", not under one of its options.
bool CDepInfo::GetIndex(wxString const& partitionName, wxString const& slotName, unsigned* index) const
{
    for (unsigned i = 0; i < m_count; ++i)
        if (GetEntryPartitionName(i) == partitionName && (!m_namedSlots || GetEntrySlotName(i) == slotName))
        {
            *index = i;
            return true;
        }
    return false;
}

SPartition::SPartition(EPartitionType type, wxString const& name, wxString const& entity)
    : m_type(type), m_name(name), m_desc(name), m_entity(entity)
{
}

wxString SPartition::FormatEntry(unsigned location) const
{
    return wxString::Format(wxS("%d"), int(location + 1));
}

wxString SPartition::FormatCategory(unsigned category) const
{
    return Category_GetName(category);
}

wxString SPartition::FormatName(wxString const& name) const
{
    return name;
}

wxString SPartition::FormatExtra(wxString const&) const
{
    return wxString();
}

wxString SPartition::FormatVersion(unsigned version) const
{
    // Tested first, since the arithmetic below would print this value as an ordinary number.
    if (version == 0xFFFFFFFF)
        return wxString();
    if (version < 100)
        return wxString::Format(wxS("%d"), int(version));
    // From 100 on, the last two digits are the minor part. 105 gives "1.05", 110 gives "1.1" and
    // 100 gives "1.0": at most one zero is dropped, so a digit stays after the point.
    wxString text = wxString::Format(wxS("%u.%02u"), version / 100, version % 100);
    if (text.Last() == wxS('0'))
        text.RemoveLast();
    return text;
}

wxString SPartition::FormatSize(unsigned bytes) const
{
    // The limits are 4096 and 1000000 bytes, while the divisors are 1024 and 1048576. So 4096
    // reads "4 KB", 999999 reads "977 KB" and 1000000 reads "1.0 MB".
    if (bytes < 4096)
        return wxString::Format(wxS("%d B"), int(bytes));
    if (bytes < 1000000)
        return wxString::Format(wxS("%.0f KB"), double(bytes) / 1024.0);
    return wxString::Format(wxS("%.1f MB"), double(bytes) / 1048576.0);
}

int SPartition::IsFileSupportedEx(FileStream::CMetaData const&, FileSystem::CFile const&, wxString*) const
{
    return 0;
}

bool SPartition::IsSetCategorySupported() const
{
    if (m_noSetCategory || m_categories.empty())
        return false;
    return m_colCategory;
}

unsigned SPartition::Category_GetNone() const
{
    return kCategoryNone;
}

void SPartition::Category_Sort()
{
    // Puts the "none" category last and orders the others by name. The id settles equal names,
    // because std::sort does not keep the order of equal elements.
    std::sort(m_categories.begin(), m_categories.end(), [](FileManager::SCat const& a, FileManager::SCat const& b) {
        const bool aNone = a.id == kCategoryNone;
        const bool bNone = b.id == kCategoryNone;
        if (aNone != bNone)
            return bNone;
        const int byName = a.name.compare(b.name);
        if (byName != 0)
            return byName < 0;
        return a.id < b.id;
    });
}

Art::EIcon SPartition::GetIcon() const
{
    switch (m_type)
    {
    case kPartitionTypePiano:
        return Art::kPiano;
    case kPartitionTypeSampLib:
        return Art::kSample;
    case kPartitionTypeProgram:
        return Art::kProgram;
    case kPartitionTypePerformance:
        return Art::kPerformance;
    case kPartitionTypeSynth:
        return Art::kSynth;
    case kPartitionTypeList:
        return Art::kList;
    case kPartitionTypeSettings:
        return Art::kSettings;
    case kPartitionTypeDrawbars:
        return Art::kDrawbars;
    default:
        return Art::kDocument;
    }
}

void SPartition::EnableBankTranslation(unsigned const* table, unsigned count)
{
    m_bankTranslation = true;
    // A null table counts as zero entries: translation is then on, yet every index passes through.
    // A longer table is cut so that the copy stays inside m_bankTable.
    m_bankTableSize = table ? std::min(count, s_kBankTableSize) : 0;
    for (unsigned i = 0; i < s_kBankTableSize; ++i)
        m_bankTable[i] = i < m_bankTableSize ? table[i] : 0;
}

unsigned SPartition::Index2Bank(unsigned index) const
{
    if (m_bankTranslation && index < m_bankTableSize)
        return m_bankTable[index];
    return index;
}

unsigned SPartition::Bank2Index(unsigned bank) const
{
    if (!m_bankTranslation)
        return bank;
    // Searching past m_bankTableSize could match bank 0 with a filler entry. With the table {2, 0,
    // 1}, bank 2 gives index 0, and bank 5 is not found and comes back as 5. If a bank is listed
    // twice, the lower index wins.
    for (unsigned i = 0; i < m_bankTableSize; ++i)
        if (m_bankTable[i] == bank)
            return i;
    return bank;
}

int SPartition::GetFileExtensionSupported(FileSystem::CFileExtension const& ext) const
{
    return TranslateResult(m_fileSpecs.GetSupported(ext));
}

int SPartition::GetFileTypeSupported(FileSystem::CFileType const& type) const
{
    return TranslateResult(m_fileSpecs.GetSupported(type));
}

int SPartition::GetFileTypeSupported(FileSystem::CFileType const& type, unsigned version) const
{
    return TranslateResult(m_fileSpecs.GetSupported(type, version));
}

FileSystem::CFileExtension SPartition::GetCreateFileExtension(Protocol::FileTransfer::CFile const& file) const
{
    return m_fileSpecs.GetCreateFileExtension(file.GetFileType(), file.GetVersion());
}

Widget::CWildcard SPartition::GetDialogWildcard() const
{
    Widget::CWildcard wildcard;
    wildcard.SetDescription(m_desc + wxS(" files"));
    for (CFileSpecList const* list : {&m_fileSpecs, &m_transcodeSpecs})
        for (CFileSpec const* spec : *list)
            wildcard.AddExt(spec->GetExt().GetString());
    return wildcard;
}

Widget::CWildcard SPartition::GetDialogWildcard_Bundle() const
{
    return Widget::CWildcard(m_bundle.desc + wxS(" files"), m_bundle.ext.GetString());
}

wxString SPartition::GetFileExtWildcard() const
{
    wxString text;
    for (CFileSpecList const* list : {&m_fileSpecs, &m_transcodeSpecs})
    {
        for (CFileSpec const* spec : *list)
        {
            if (!text.empty())
                text += wxS(";");
            text += wxS("*.") + spec->GetExt().GetString();
        }
    }
    return text;
}

void SPartition::AppendDependencyWord(SPartition const& other)
{
    // Only the singular text is tested, and both texts grow together. Referring to a "piano" and
    // then a "sample" partition gives "piano/sample" and "pianos/samples"; a second "piano" adds
    // nothing.
    if (m_entityDependency.Find(other.m_entity) != wxNOT_FOUND)
        return;
    if (!m_entityDependency.empty())
    {
        m_entityDependency += wxS("/");
        m_entityDependencyPlural += wxS("/");
    }
    m_entityDependency += other.m_entity;
    m_entityDependencyPlural += other.m_entity + wxS("s");
}

void SPartition::AddAsym(CBundleInfo const& bundle)
{
    // The AddDepAsym calls have to follow this one, as it clears the words they build.
    m_bundle = bundle;
    m_entityDependency.clear();
    m_entityDependencyPlural.clear();
}

void SPartition::Add(CBundleInfo const& bundle, SDepInfo const& rule)
{
    m_bundle = bundle;
    std::vector<SPartition*> referenced;
    if (rule.partition1)
        referenced.push_back(rule.partition1);
    if (rule.partition2)
        referenced.push_back(rule.partition2);

    // One slot that takes a single sound from either of two partitions becomes one entry with a
    // joined name; the options keep the two names apart.
    if (referenced.size() == 2 && rule.soundsPerSlot == 1 && rule.slotCount == 1)
    {
        wxArrayString options;
        options.Add(rule.partition1->GetName());
        options.Add(rule.partition2->GetName());
        m_depInfo.Add(rule.partition1->GetName() + wxS("/") + rule.partition2->GetName(), wxString(), &options);
    }
    else if (rule.slotCount < 2)
    {
        // With fewer than two slots the entries need no slot name, so their headings are the bare
        // partition names.
        for (SPartition* other : referenced)
            m_depInfo.Add(other->GetName(), wxString());
    }
    else
    {
        m_depInfo.SetSlotWord(rule.slotWord);
        // Entries run slot by slot, with the partitions inside each slot. Two lettered slots and
        // the partitions P and Q give P A, Q A, P B, Q B.
        for (unsigned slot = 0; slot < rule.slotCount && m_depInfo.GetCnt() < CDepInfo::s_kMaxEntries; ++slot)
        {
            const wxString slotName = rule.slotFmt == SDepInfo::eSlotFmt_Letter
                                          ? wxString(wxUniChar(unsigned('A' + slot)))
                                          : wxString::Format(wxS("%d"), int(slot + 1));
            for (SPartition* other : referenced)
                m_depInfo.Add(other->GetName(), slotName);  // refused past the ninth entry
        }
    }

    // The dependency words are rebuilt from this rule alone, while AddReference adds to what the
    // other partition has gathered from earlier referrers.
    m_entityDependency.clear();
    m_entityDependencyPlural.clear();
    for (SPartition* other : referenced)
    {
        other->AddReference(*this);
        AppendDependencyWord(*other);
    }
}

void SPartition::AddDepAsym(SPartition* other, wxString const& slotName)
{
    m_depInfo.SetSlotWord(wxString());
    if (!other)
        return;
    m_depInfo.Add(other->GetName(), slotName);
    other->AddReference(*this);
    AppendDependencyWord(*other);
}

void SPartition::AddReference(SPartition const& referrer)
{
    // Set before the early return, so the partition counts as referenced even when the referrer
    // brings no new word.
    m_referenced = true;
    // A word contained in an earlier, longer word counts as present.
    if (m_entityReference.Find(referrer.m_entity) != wxNOT_FOUND)
        return;
    if (!m_entityReference.empty())
    {
        m_entityReference += wxS("/");
        m_entityReferencePlural += wxS("/");
    }
    m_entityReference += referrer.m_entity;
    m_entityReferencePlural += referrer.m_entity + wxS("s");
}

void SPartition::Category_Add(unsigned id, wxString const& name)
{
    // Both uses of a repeated id are listed. Adding id 3 as "Pad" and then as "Lead" shows two
    // entries, yet Category_GetName(3) stays "Pad".
    m_categories.push_back(FileManager::SCat{id, name});
    m_categoryNames.emplace(id, name);  // the first name given for an id stays
    Category_Sort();
}

wxString SPartition::Category_GetName(unsigned id) const
{
    auto it = m_categoryNames.find(id);
    return it == m_categoryNames.end() ? wxString(wxS("Undefined")) : it->second;
}

wxString SPartition::S_Category_GetName(int category)
{
    return GetProgramCategoryName(category);
}

void SPartition::GetConfig(Protocol::FileTransfer::CPartInfo const& info, int ftVersion,
                           FileManager::View::SConfig* config) const
{
    Protocol::FileTransfer::CPartProps const& props = info.m_props;
    // The configuration points to this partition, which must therefore outlive any use of the
    // formatter.
    config->formatter = this;
    config->showColDate = m_colDate;
    config->showColExtra = m_colExtra;
    config->showColCategory = m_colCategory;
    config->showColVersion = m_colVersion;
    // Some features also depend on ftVersion: setting categories and focus from 4, a cancellable
    // clean and format from 5, references from 6. Below that the setting is off whatever the
    // partition's own flags say.
    config->setCategorySupported = ftVersion >= 4 && IsSetCategorySupported();
    config->setFocusSupported = ftVersion >= 4;
    config->hasDependencies = props.m_depsSupported;
    config->cleanFormatCancellable = ftVersion >= 5;
    config->dedicatedBanks = m_dedicatedBanks;
    config->clavinetHack = m_clavinetHack;
    config->dualViewSupported = m_splitPane;
    config->hasReferences = ftVersion >= 6 && !props.m_depsSupported && m_soundPartition;
    config->entityName = m_entity;
    // A sound partition names those that use it, and other partitions name what they use. If
    // programs use pianos, the program partition shows "piano" and the piano partition shows
    // "program".
    config->relatedEntityName = m_soundPartition ? m_entityReference : m_entityDependency;
    config->relatedEntityNamePlural = m_soundPartition ? m_entityReferencePlural : m_entityDependencyPlural;
    config->isSampLib = m_type == kPartitionTypeSampLib;
    config->isPiano = m_type == kPartitionTypePiano;
    config->isList = m_type == kPartitionTypeList;
    config->duplicateSupported = props.m_flag3;
    config->transfersAllowed = m_type != kPartitionTypeList;
    config->duplicateNamesAllowed = props.m_namesMayRepeat;
}
}  // namespace Brusk::Product
