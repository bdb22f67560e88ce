/*
 * Declares a model that acts as its own location converter: GetLocationConverter returns the
 * object itself, so the converter lasts only as long as the product. Short policy answers are
 * given inline, one of them depending on the OS and build in m_caps, and the rest are worked out
 * in the source file.
 */
#pragma once

// The Tavlo Kaldo 6 (models 0 to 2): ten partitions, programs as bank and
// place (four a bank), third-generation samples with older ones transcoded.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
// Programs 11 to 14, 21 ...
struct SPartitionProgramTK6 : public SPartitionProgramBanked
{
    // Kaldo 4 passes its own label format to this base; here the base's default applies.
    explicit SPartitionProgramTK6(CFileSpec const& spec) : SPartitionProgramBanked(spec, 4) {}
};

class CKaldo6 : public CProductBase, public FileStream::IConvert
{
public:
    explicit CKaldo6(SCaps const& caps);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    void AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    // Both must hold, so OS 215 with build 606 answers false.
    bool IsClipforge3Supported() const override { return m_caps.osVersion >= 215 && m_caps.build >= 607; }
    bool IsTranscode(FileSystem::CFile const& file) const override;
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    // Version 0 is refused here, while CKaldo5 accepts both 0 and 1.
    bool ContentVersion_IsSupported(unsigned version) const override { return version == 1; }
    SSetListInfo const* GetSetListInfo() const override;

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

private:
    SPartitionSampLibV3* m_sampLib = nullptr;
};
}  // namespace Brusk::Product
