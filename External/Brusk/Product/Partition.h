#pragma once

// The description of one memory partition of an instrument model: its kind,
// names, accepted file kinds, checks, categories, bundle and dependency
// rules, bank translation and flags; also the column formatter of its file
// lists and the source of its view configuration.

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Product/Check.h"
#include "External/Brusk/Product/AcceptedFileKind.h"
#include "External/Brusk/Product/ViewConfig.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <map>
#include <vector>

namespace Brusk::Widget
{
class CWildcard;
}

namespace Brusk::Product
{
enum EPartitionType : int32_t
{
    kPartitionTypePiano = 0,
    kPartitionTypeSampLib = 1,
    kPartitionTypeProgram = 2,
    kPartitionTypePerformance = 3,
    kPartitionTypeSynth = 4,
    kPartitionTypeList = 7,
    kPartitionTypeLive = 8,
    kPartitionTypeSettings = 9,
    kPartitionTypePedal = 10,
    kPartitionTypeDrawbars = 11,
    kPartitionTypeROMFlash = 12,
    kPartitionTypeNative = 13,
};

// The answer the file rules read: 0 accepted, 3 wrong version, 4 wrong
// extension or type, 5 internal error.
int TranslateResult(CFileSpecList::EResult result);

struct CBundleInfo
{
    bool supported = false;
    wxString desc;
    FileSystem::CFileExtension ext;
};

// Which partitions the files of a partition refer to, and through which
// slots, compiled from the partition's dependency rule.
class CDepInfo
{
public:
    static constexpr unsigned s_kMaxEntries = 9;

    struct SEntry
    {
        unsigned partition = 0;  // index into GetPartitionNames()
        unsigned slot = 0;       // index into GetSlotNames()
        wxArrayString options;   // the partitions one shared slot may take
    };

    // Adds one entry; false (and nothing changes) when all entries are used.
    bool Add(wxString const& partitionName, wxString const& slotName, wxArrayString const* options = nullptr);

    unsigned GetCnt() const { return m_count; }
    bool HasNamedSlots() const { return m_namedSlots; }
    wxString const& GetSlotWord() const { return m_slotWord; }
    void SetSlotWord(wxString const& word) { m_slotWord = word; }
    wxArrayString const& GetPartitionNames() const { return m_partitionNames; }
    wxArrayString const& GetSlotNames() const { return m_slotNames; }
    // An index past GetCnt() gives an empty entry and empty names.
    SEntry const& GetEntry(unsigned index) const;
    wxString const& GetEntryPartitionName(unsigned index) const;
    wxString const& GetEntrySlotName(unsigned index) const;
    // The heading of a slot's column: the partition it points to, and its
    // label when the slots are named.
    wxString GetDesc(unsigned index) const;
    // The first entry of that partition and, when the slots are named, of that slot name.
    bool GetIndex(wxString const& partitionName, wxString const& slotName, unsigned* index) const;

private:
    unsigned m_count = 0;
    bool m_namedSlots = false;
    wxString m_slotWord;
    wxArrayString m_partitionNames;
    wxArrayString m_slotNames;
    SEntry m_entries[s_kMaxEntries];
};

struct SPartition : public FileManager::View::IFormatter
{
    // A dependency rule handed to Add.
    struct SDepInfo
    {
        enum ESlotFmt : uint32_t
        {
            eSlotFmt_Number = 0,
            eSlotFmt_Letter = 1,
        };

        SPartition* partition1 = nullptr;
        SPartition* partition2 = nullptr;
        unsigned slotCount = 1;
        unsigned soundsPerSlot = 1;
        wxString slotWord = wxS("Slot");
        ESlotFmt slotFmt = eSlotFmt_Letter;
    };

    static constexpr unsigned s_kBankTableSize = 6;

    SPartition(EPartitionType type, wxString const& name, wxString const& entity);
    SPartition(SPartition const&) = delete;
    SPartition& operator=(SPartition const&) = delete;

    // IFormatter
    wxString FormatEntry(unsigned location) const override;
    wxString FormatCategory(unsigned category) const override;
    wxString FormatName(wxString const& name) const override;
    wxString FormatExtra(wxString const& name) const override;
    wxString FormatVersion(unsigned version) const override;
    wxString FormatSize(unsigned bytes) const override;

    virtual ~SPartition() = default;
    // A kind may refuse a file with a non-zero result and a reason in *error.
    // The local file is handed over as its file on the computer (the base of
    // the file manager's local files).
    virtual int IsFileSupportedEx(FileStream::CMetaData const& meta, FileSystem::CFile const& file,
                                  wxString* error) const;
    virtual bool IsSetCategorySupported() const;
    virtual unsigned Category_GetNone() const;
    virtual void Category_Sort();

    EPartitionType GetType() const { return m_type; }
    wxString const& GetName() const { return m_name; }
    wxString const& GetDesc() const { return m_desc; }
    wxString const& GetEntityName() const { return m_entity; }
    wxString const& GetEntityName_Reference() const { return m_entityReference; }
    wxString const& GetEntityName_Reference_Plural() const { return m_entityReferencePlural; }
    wxString const& GetEntityName_Dependency() const { return m_entityDependency; }
    wxString const& GetEntityName_Dependency_Plural() const { return m_entityDependencyPlural; }
    Art::EIcon GetIcon() const;

    // Bank translation: list index i shows the instrument bank in entry i.
    // Only the entries the table really holds (at most six) translate; any
    // other index or bank passes through unchanged.
    void EnableBankTranslation(unsigned const* table, unsigned count);
    unsigned Index2Bank(unsigned index) const;
    unsigned Bank2Index(unsigned bank) const;

    int GetFileExtensionSupported(FileSystem::CFileExtension const& ext) const;
    int GetFileTypeSupported(FileSystem::CFileType const& type) const;
    int GetFileTypeSupported(FileSystem::CFileType const& type, unsigned version) const;
    FileSystem::CFileExtension GetCreateFileExtension(Protocol::FileTransfer::CFile const& file) const;
    // "*.ext" of every accepted and then every transcode kind, joined with ";".
    wxString GetFileExtWildcard() const;

    // The file-dialog filters of the partition's files and of its bundles.
    Widget::CWildcard GetDialogWildcard() const;
    Widget::CWildcard GetDialogWildcard_Bundle() const;

    bool IsBundleSupported() const { return m_bundle.supported; }
    wxString const& GetBundleDesc() const { return m_bundle.desc; }
    FileSystem::CFileExtension const& GetBundleExt() const { return m_bundle.ext; }
    CDepInfo const& GetDepInfo() const { return m_depInfo; }

    void AddAsym(CBundleInfo const& bundle);
    void Add(CBundleInfo const& bundle, SDepInfo const& rule);
    void AddDepAsym(SPartition* other, wxString const& slotName);
    void AddReference(SPartition const& referrer);

    void Category_Add(unsigned id, wxString const& name);
    wxString Category_GetName(unsigned id) const;
    std::vector<FileManager::SCat> const& GetCategories() const { return m_categories; }
    // The program category names; takes a Pellix::ECategory value.
    static wxString S_Category_GetName(int category);

    void GetConfig(Protocol::FileTransfer::CPartInfo const& info, int ftVersion,
                   FileManager::View::SConfig* config) const;

    CFileSpecList m_fileSpecs;
    CFileSpecList m_transcodeSpecs;
    CCheckList m_checks;

    bool m_acceptAnyFile = false;
    bool m_backup = false;
    bool m_hidden = true;
    bool m_clavinetHack = false;
    bool m_bankTranslation = false;
    unsigned m_bankTable[s_kBankTableSize] = {0, 0, 0, 0, 0, 0};
    unsigned m_bankTableSize = 0;  // entries of m_bankTable that were given
    bool m_splitPane = true;
    bool m_dedicatedBanks = false;
    bool m_colExtra = false;
    bool m_colDate = true;
    bool m_colCategory = true;
    bool m_colVersion = true;
    bool m_mixedFileTypes = false;
    bool m_soundPartition = false;
    bool m_referenced = false;
    bool m_dateComparable = false;

    CBundleInfo m_bundle;
    CDepInfo m_depInfo;
    unsigned m_convertBelowVersion = 0;
    bool m_noSetCategory = false;
    EPartitionType m_type;
    wxString m_name;
    wxString m_desc;
    wxString m_entity;
    wxString m_entityReference;
    wxString m_entityReferencePlural;
    wxString m_entityDependency;
    wxString m_entityDependencyPlural;
    std::vector<FileManager::SCat> m_categories;
    std::map<unsigned, wxString> m_categoryNames;

private:
    void AppendDependencyWord(SPartition const& other);
};
}  // namespace Brusk::Product
