#pragma once

// The Tavlo Arden 3: nine partitions, programs as bank and place (five a
// bank), piano files moved into its piano banks.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
// Programs 11 to 15, 21 ...
struct CPartitionProgramTA3 : public SPartitionProgramBanked
{
    explicit CPartitionProgramTA3(CFileSpec const& spec) : SPartitionProgramBanked(spec, 5) {}
};

class CArden3 : public CProductBase, public FileStream::IConvert
{
public:
    explicit CArden3(SCaps const& caps);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    void AddExtraCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsClipforge3Supported() const override { return true; }
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    bool ContentVersion_IsSupported(unsigned version) const override { return version < 2; }

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;
};
}  // namespace Brusk::Product
