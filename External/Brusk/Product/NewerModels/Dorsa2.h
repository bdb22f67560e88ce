#pragma once

// The Tavlo Dorsa 2 (models 0 and 1): ten partitions, fourth-generation
// samples placed into one bank per sample category, older samples
// transcoded, programs as bank and place (six a bank).

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CDorsa2 : public CProductBase, public FileStream::IConvert
{
public:
    explicit CDorsa2(SCaps const& caps);

    // The sample bank of a category: the first bank of its main category whose
    // sub-category is any or equal; without one the undefined bank (25).
    static unsigned S_GetBank(unsigned main, unsigned sub);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    bool IsClipforge3Supported() const override { return true; }
    bool IsTranscode(FileSystem::CFile const& file) const override;
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    // Backups and bundles are never refused by this model.
    int Archive_OnPostUnZip(EArchive, FileSystem::CFolder const&, unsigned) override { return 0; }

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

private:
    SPartitionSampLibV4* m_sampLib = nullptr;
};
}  // namespace Brusk::Product
