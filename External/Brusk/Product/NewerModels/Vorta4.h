#pragma once

// The Tavlo Vorta 4 keyboard: thirteen partitions, programs paged eight to a
// page, presets of three kinds, piano and sample files placed into its banks,
// and the sample bank categories other models share.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

#include <span>

namespace Brusk::Product
{
struct CPartitionPagedTV4 : public SPartitionUserE2P
{
    explicit CPartitionPagedTV4(CFileSpec const& spec);
    wxString FormatEntry(unsigned location) const override;
};

struct COrganPresetTV4 : public SPartitionUserE2P
{
    explicit COrganPresetTV4(CFileSpec const& spec);
};

struct CPianoPreset : public SPartitionUserE2P
{
    explicit CPianoPreset(CFileSpec const& spec);
};

class CVorta4 : public CProductBase, public FileStream::IConvert
{
public:
    struct CSynthPreset : public SPartitionUserE2P
    {
        explicit CSynthPreset(CFileSpec const& spec);
    };

    explicit CVorta4(SCaps const& caps);

    // The sample category code (main << 16 | sub) of each of the 26 sample banks.
    static std::span<unsigned const> SampleBankCategories();
    static bool S_IsModelSupported(unsigned model) { return model <= 2; }

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    bool IsClipforge3Supported() const override { return true; }
    bool IsTranscode(FileSystem::CFile const& file) const override;
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    SSetListInfo const* GetSetListInfo() const override;

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

private:
    SPartitionSampLibV4* m_sampLib = nullptr;
};
}  // namespace Brusk::Product
