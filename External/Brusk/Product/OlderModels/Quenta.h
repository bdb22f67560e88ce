#pragma once

// The Quenta synthesizers: "Tavlo Quenta", whose old backups are renamed to
// the current layout before a restore, and "Tavlo Quenta 2", which keeps its
// sample library in one of three bank layouts.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"
#include "instrument-protocol/TavloSmp/Category.h"

namespace Brusk::Product
{
class CQuenta : public CProductBase
{
public:
    explicit CQuenta(SCaps const& caps);

    void AddExtraCategories(unsigned bank, std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsClipforge3Supported() const override { return true; }
    int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion) override;

    // Renames the folders and sample files of a backup in the old layout;
    // false when a folder could not be renamed.
    static bool Backup_RenamePartitions(wxString const& root);
    // True when root/from is no folder or was renamed to root/to.
    static bool Backup_RenameFolder(wxString const& root, wxString const& from, wxString const& to);
};

class CQuenta2 : public CProductBase, public FileStream::IConvert
{
public:
    enum ESampLibLayout : uint32_t
    {
        eSampLibLayout_FewBanks = 0,
        eSampLibLayout_ManyBanksV1 = 1,
        eSampLibLayout_ManyBanksV2 = 2,
        eSampLibLayout_Unknown = 3,  // an archive whose layout cannot be read
    };

    explicit CQuenta2(SCaps const& caps);

    static ESampLibLayout S_GetLayout(unsigned osVersion, unsigned build);
    static ESampLibLayout S_GetArchiveSampLibLayout(FileSystem::CFolder const& folder, wxString& error);
    static bool S_DoesSampLibFolderExist(FileSystem::CFolder const& folder, wxString const& name);
    // sub -1 takes the first bank of the main category.
    static unsigned S_GetBank(Pellix::TavloSmp::EMainCat main, int sub, ESampLibLayout layout);

    ESampLibLayout GetSampLibLayout() const { return m_layout; }

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    bool IsClipforge3Supported() const override { return true; }
    bool IsTranscode(FileSystem::CFile const& file) const override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion) override;
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

private:
    SPartitionSampLibV3* m_sampLib = nullptr;
    ESampLibLayout m_layout;
};
}  // namespace Brusk::Product
