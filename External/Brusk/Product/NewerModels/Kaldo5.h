#pragma once

// The Tavlo Kaldo 5: eight partitions, its own numbering of sample library
// locations, merged synth categories for the Sound Library, and the set-list
// folders of unpacked backups moved to the names this model uses.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
// Locations 1 to 99, then A0 to A9, B0 ...
struct SPartitionSampLibKaldo5_V2 : public SPartitionSampLibV2
{
    SPartitionSampLibKaldo5_V2() = default;
    wxString FormatEntry(unsigned location) const override;
};

class CKaldo5 : public CProductBase, public FileStream::IConvert
{
public:
    explicit CKaldo5(SCaps const& caps);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    void AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsClipforge3Supported() const override { return true; }
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    bool ContentVersion_IsSupported(unsigned version) const override { return version < 2; }
    int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion) override;
    SSetListInfo const* GetSetListInfo() const override;

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

    static void MergeSynthCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out);
    // True when folder/from is no folder, or was moved to folder/to.
    static bool Backup_RenameFolder(FileSystem::CFolder const& folder, wxString const& from, wxString const& to);
};
}  // namespace Brusk::Product
