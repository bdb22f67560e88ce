#pragma once

// The Tavlo Arden 4: ten partitions, programs as bank and place (five a
// bank), third-generation samples with older ones transcoded.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
// Programs 11 to 15, 21 ...
struct SPartitionProgramTA4 : public SPartitionProgramBanked
{
    explicit SPartitionProgramTA4(CFileSpec const& spec) : SPartitionProgramBanked(spec, 5) {}
};

class CArden4 : public CProductBase, public FileStream::IConvert
{
public:
    explicit CArden4(SCaps const& caps);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    void AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    bool IsClipforge3Supported() const override { return m_caps.osVersion >= 215 && m_caps.build >= 283; }
    bool IsTranscode(FileSystem::CFile const& file) const override;
    // Every model gets the full keyboard; only model 0 is known (0, else 5).
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

private:
    SPartitionSampLibV3* m_sampLib = nullptr;
};
}  // namespace Brusk::Product
