#pragma once

// The Tavlo Kaldo 4 in its three variants (models 1 to 3): seven partitions,
// programs shown as bank and place (four a bank), piano files moved into its
// piano banks.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
// Programs 01:1 to 01:4, 02:1 ...
struct CPartitionProgramK4 : public SPartitionProgramBanked
{
    explicit CPartitionProgramK4(CFileSpec const& spec) : SPartitionProgramBanked(spec, 4, wxS("%02d:%d")) {}
};

class CKaldo4 : public CProductBase, public FileStream::IConvert
{
public:
    explicit CKaldo4(SCaps const& caps);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsClipforge3Supported() const override { return true; }
    // 0 for models 1 to 3; 5 (range unchanged) for any other.
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }

    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;
};
}  // namespace Brusk::Product
