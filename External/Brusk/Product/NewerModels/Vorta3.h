#pragma once

// The Tavlo Vorta 3 keyboard: thirteen partitions, paged program locations,
// synth presets sorted by sample category, piano files moved into its piano
// banks, and unpacked backups of a neighbouring content version converted or
// repaired before a restore.

#include "External/Brusk/FileManager/Util/PostInfoHook.h"
#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

namespace Brusk::Product
{
// Program locations: two-digit numbers on old OS versions, page and place
// (five a page) from OS 1.41 on.
struct CPartitionPagedTV3 : public SPartitionUserE2P
{
    CPartitionPagedTV3(CFileSpec const& spec, bool paging);
    wxString FormatEntry(unsigned location) const override;

    bool m_paging;
};

class CVorta3 : public CProductBase, public FileStream::IConvert, public FileManager::IPostInfoHook
{
public:
    // Synth presets carry sample categories, kept in the category iterator's order.
    struct CSynthPreset : public SPartitionUserE2P
    {
        explicit CSynthPreset(CFileSpec const& spec);
        unsigned Category_GetNone() const override { return m_none; }
        void Category_Sort() override {}

        unsigned m_none;
    };

    explicit CVorta3(SCaps const& caps);
    static int New(SCaps const& caps, CProductBase** out);
    static bool S_IsModelSupported(unsigned model) { return true; }

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    void AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const override;
    bool Bundle_IsMultiBankDownloadOk(unsigned bundleVersion) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    bool IsClipforge3Supported() const override { return m_caps.osVersion >= 226; }
    bool IsTranscode(FileSystem::CFile const& file) const override;
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    bool ContentVersion_IsSupported(unsigned version) const override { return version >= 3 && version <= 5; }
    int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion) override;
    void OnConnect(IPartitionSource const& partitions) override;
    SSetListInfo const* GetSetListInfo() const override;

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

    // Installed by OnConnect on the image of the "Piano" partition (variant
    // models only): banks 3 and 5 carry the names the variant's panel shows.
    void OnPartInfo(Protocol::FileTransfer::CPartInfo& info) const override;
    bool IsVariant() const { return m_variant; }

    static int BankToCategoriesImpl(ECategoryIntrumentType kind, unsigned bank,
                                    std::vector<SoundLibrary::CategoryID>& out);
    static void MergeWoodWindAndBrass(unsigned category, std::vector<SoundLibrary::CategoryID>& out);

    // 0 done, 2 failed (the reason in the archive result text).
    int Backup_ConvertProgramBanks(FileSystem::CFolder const& folder, unsigned target);
    bool Backup_EnsureUniqueNames(FileSystem::CFolder const& folder);

private:
    SPartitionSampLibV3* m_sampLib = nullptr;
    bool m_variant = false;
    mutable SSetListInfo m_setListInfo;
};
}  // namespace Brusk::Product
