#pragma once

// The description of one instrument model: its name, OS version limits,
// partitions by name and by the instrument's numbering, backup extension,
// content version, and the policy hooks the model classes override.

#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Product/Caps.h"
#include "External/Brusk/Product/Partition.h"

#include <wx/string.h>

#include <concepts>
#include <map>
#include <vector>

namespace Brusk::FileManager
{
class IPostInfoHook;
}

namespace Brusk::Product
{
enum ECategoryIntrumentType : int32_t
{
    eCategoryIntrumentType_Piano = 0,
    eCategoryIntrumentType_Sample = 1,
};

enum EArchive : int32_t
{
    eArchive_Backup = 0,
    eArchive_Bundle = 1,
};

struct SSetListInfo
{
    bool supported = false;
    unsigned linkKind = 0;  // 1: a bundle's set lists refer to their programs by location
};

// The partition list of the connected instrument as a description reads it
// when the instrument connects: the partitions in the instrument's numbering.
// The connection's file-command interface plugs in here through
// CPartitionSourceOf, since it answers GetPartitionCnt() and
// GetPartitionConst(i) (a partition image, or a pointer to one) with GetName().
class IPartitionSource
{
public:
    virtual unsigned GetPartitionCnt() const = 0;
    virtual wxString GetPartitionName(unsigned index) const = 0;
    // Makes hook the post-information hook of the partition's cached image;
    // false when this source reaches no images.
    virtual bool SetInfoPostHook(unsigned index, FileManager::IPostInfoHook const* hook) const { return false; }

protected:
    ~IPartitionSource() = default;
};

namespace ProductBaseDetail
{
template <class T>
T& Deref(T* p)
{
    return *p;
}
template <class T>
T& Deref(T& r)
{
    return r;
}
}  // namespace ProductBaseDetail

template <class Command>
concept PartitionCommand = requires(Command const& c, unsigned i) {
    { c.GetPartitionCnt() } -> std::convertible_to<unsigned>;
    { ProductBaseDetail::Deref(c.GetPartitionConst(i)).GetName() } -> std::convertible_to<wxString>;
};

template <PartitionCommand Command>
class CPartitionSourceOf final : public IPartitionSource
{
public:
    explicit CPartitionSourceOf(Command& command) : m_command(command) {}
    unsigned GetPartitionCnt() const override { return m_command.GetPartitionCnt(); }
    wxString GetPartitionName(unsigned index) const override
    {
        return ProductBaseDetail::Deref(m_command.GetPartitionConst(index)).GetName();
    }
    bool SetInfoPostHook(unsigned index, FileManager::IPostInfoHook const* hook) const override
    {
        if constexpr (requires { ProductBaseDetail::Deref(m_command.GetPartition(index)).SetInfoPostHook(hook); })
        {
            ProductBaseDetail::Deref(m_command.GetPartition(index)).SetInfoPostHook(hook);
            return true;
        }
        return false;
    }

private:
    Command& m_command;
};

// The maker's download page, where users find newer instrument OS versions and
// a newer Korvalo; the one place that names it.
extern wxString const kMakerDownloadAddress;
// "Download the latest software from " the address and a full stop: the end of
// every refusal that asks for newer software.
wxString DownloadSentence();

// Lookups that find nothing answer with these instead of a null pointer: an
// unnamed native partition that accepts no file kind and has no categories.
extern SPartition const g_dummyPart;
extern SPartition g_dummyPartNonConst;

class CProductBase
{
public:
    using PartitionMap = std::map<wxString, SPartition*>;

    CProductBase(wxString const& name, SCaps const& caps);
    CProductBase(CProductBase const&) = delete;
    CProductBase& operator=(CProductBase const&) = delete;
    virtual ~CProductBase();

    virtual wxString GetName() const { return m_name; }
    virtual unsigned GetVersion_Min() const { return m_versionMin; }
    virtual unsigned GetVersion_Recommended() const { return m_versionRecommended; }
    virtual unsigned GetVersion_Max() const { return m_versionMax; }
    virtual SPartition* GetPartitionByName(wxString const& name);
    virtual SPartition const* GetPartition(unsigned index) const;
    virtual bool IsPartitionSupported(wxString const& name) const;
    // Clears out and gives "no category".
    virtual int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                                 std::vector<SoundLibrary::CategoryID>& out) const;
    virtual void AddExtraCategories(unsigned bank, std::vector<SoundLibrary::CategoryID>& out) const {}
    virtual bool Bundle_IsMultiBankDownloadOk(unsigned) const { return false; }
    virtual bool IsOrganizeUniqueNamesEnabled() const { return false; }
    virtual bool IsFileCacheSupported() const { return false; }
    virtual bool IsClipforge3Supported() const { return false; }
    // The local file is handed over as its file on the computer.
    virtual bool IsTranscode(FileSystem::CFile const&) const { return false; }
    virtual FileSystem::CFileExtension const& GetExt_Backup() const { return m_backupExt; }
    virtual wxString GetDesc_Backup() const { return m_backupDesc; }
    virtual int SetModel(unsigned short) { return 0; }
    virtual unsigned GetKeyboardLoKey() const { return m_keyboardLoKey; }
    virtual unsigned GetKeyboardHiKey() const { return m_keyboardHiKey; }
    virtual FileStream::IConvert const* GetLocationConverter() const { return &FileStream::IConvert::GetDefault(); }
    virtual bool ContentVersion_IsSupported(unsigned version) const { return version == 0; }
    virtual void ContentVersion_Set(unsigned version) { m_contentVersion = version; }
    virtual int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion);
    virtual void OnConnect(IPartitionSource const& partitions) { CreatePartitionLookup(partitions); }
    virtual SSetListInfo const* GetSetListInfo() const;

    template <PartitionCommand Command>
    void OnConnect(Command& command)
    {
        OnConnect(static_cast<IPartitionSource const&>(CPartitionSourceOf<Command>(command)));
    }

    // Takes ownership. A partition whose name is taken is refused and deleted
    // (false), so the name map stays the one owner of every partition.
    bool Add(SPartition* partition);
    SPartition* Get(wxString const& name);
    PartitionMap const& GetPartitions() const { return m_partitionsByName; }
    SCaps const& GetCaps() const { return m_caps; }
    unsigned ContentVersion_Get() const { return m_contentVersion; }
    wxString Archive_GetResultString() const { return m_archiveResult; }
    bool IsSamplesSupported() const;
    void CreatePartitionLookup(IPartitionSource const& partitions);
    wxString GetFileDesc(FileSystem::CFileExtension const& ext) const;
    wxString GetFileDesc(FileSystem::CFileType const& type) const;
    bool SetExtensionVersion(wxString const& partition, FileSystem::CFileExtension const& ext, unsigned min,
                             unsigned max, wxString const& versionText);

protected:
    SCaps m_caps;
    wxString m_name;
    unsigned m_versionMin = 0;
    unsigned m_versionRecommended = 0;
    unsigned m_versionMax = kVersionUnlimited;
    PartitionMap m_partitionsByName;
    std::vector<SPartition*> m_partitionsByIndex;
    FileSystem::CFileExtension m_backupExt;
    wxString m_backupDesc;
    wxString m_archiveResult = wxS("Success");
    unsigned m_contentVersion = 0;
    unsigned m_keyboardHiKey = 0;
    unsigned m_keyboardLoKey = 0;
};
}  // namespace Brusk::Product
