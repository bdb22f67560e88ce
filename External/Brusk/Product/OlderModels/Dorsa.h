#pragma once

// "Tavlo Dorsa", a piano with sample library and program bundles, and the
// combo organs "Tavlo R2" and "Tavlo R2D", which only describe their
// partitions.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CDorsa : public CProductBase, public FileStream::IConvert
{
public:
    explicit CDorsa(SCaps const& caps);

    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    bool IsClipforge3Supported() const override;
    bool IsTranscode(FileSystem::CFile const& file) const override;
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

private:
    SPartitionSampLibV3* m_sampLib = nullptr;
};

// Programs 11 to 15, 21 ...
struct SPartitionProgramDorsa : public SPartitionProgramBanked
{
    SPartitionProgramDorsa();
};

namespace DorsaDetail
{
struct SR2Names;
}

// What the R2 and the R2D share; names, file types and whether the pipe
// partitions are open differ.
class CR2Base : public CProductBase
{
protected:
    CR2Base(SCaps const& caps, DorsaDetail::SR2Names const& names);
};

class CR2 : public CR2Base
{
public:
    explicit CR2(SCaps const& caps);
};

class CR2D : public CR2Base
{
public:
    explicit CR2D(SCaps const& caps);
};
}  // namespace Brusk::Product
