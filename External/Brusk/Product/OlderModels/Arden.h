#pragma once

// The Arden digital pianos: "Tavlo Arden", "Tavlo Arden 2", and the one
// design of "Tavlo Arden 5" and "Tavlo Arden 6" with its sample banks by
// category.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CArden : public CProductBase, public FileStream::IConvert
{
public:
    explicit CArden(SCaps const& caps);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;
};

class CArden2 : public CProductBase, public FileStream::IConvert
{
public:
    explicit CArden2(SCaps const& caps);
    // 0, or 2 below OS 1.00 unless it is a development instrument.
    static int New(SCaps const& caps, CProductBase** out);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsClipforge3Supported() const override { return true; }
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;
};

// What Arden 5 and Arden 6 share; only names, file types and program
// numbering differ.
class CArden56Base : public CProductBase, public FileStream::IConvert
{
public:
    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsOrganizeUniqueNamesEnabled() const override { return true; }
    bool IsFileCacheSupported() const override { return true; }
    bool IsClipforge3Supported() const override { return true; }
    // Older sample generations are re-encoded before a download.
    bool IsTranscode(FileSystem::CFile const& file) const override;
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

protected:
    struct SNames
    {
        wxChar const* program;
        wxChar const* live;
        wxChar const* settings;
        wxChar const* bundle;
    };
    CArden56Base(wxString const& name, SCaps const& caps, SPartition* program, SNames const& names);

    SPartitionSampLibV4* m_sampLib = nullptr;
};

class CArden5 : public CArden56Base
{
public:
    explicit CArden5(SCaps const& caps);
    // Refuses backups that hold the old sample folder layout.
    int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion) override;
};

class CArden6 : public CArden56Base
{
public:
    explicit CArden6(SCaps const& caps);
    int Archive_OnPostUnZip(EArchive, FileSystem::CFolder const&, unsigned) override { return 0; }
};

// Programs 01:1 to 01:5, 02:1 ...
struct CPartitionProgramTA2 : public SPartitionProgramBanked
{
    CPartitionProgramTA2();
};

// Programs 11 to 15, 21 ...
struct SPartitionProgramTA5 : public SPartitionProgramBanked
{
    SPartitionProgramTA5();
};

}  // namespace Brusk::Product
