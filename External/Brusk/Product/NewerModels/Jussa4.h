#pragma once

// The Tavlo Jussa 4 synthesizer: performances, programs and settings. The
// file-transfer protocol version the instrument speaks picks one of two
// classes, which differ in OS limits and in whether content version 1 (a
// second performance bank) is accepted.

#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CJussa4Base : public CProductBase, public FileStream::IConvert
{
public:
    static int New(SCaps const& caps, CProductBase** out);
    static bool GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended);

    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion) override;
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

protected:
    explicit CJussa4Base(SCaps const& caps);

    FileSystem::CFileType m_performanceType;
};

class CJussa4_FTv7 : public CJussa4Base
{
public:
    explicit CJussa4_FTv7(SCaps const& caps);
    bool ContentVersion_IsSupported(unsigned version) const override { return version == 0; }
};

class CJussa4_FTv8 : public CJussa4Base
{
public:
    explicit CJussa4_FTv8(SCaps const& caps);
    bool ContentVersion_IsSupported(unsigned version) const override { return version < 2; }
};
}  // namespace Brusk::Product
