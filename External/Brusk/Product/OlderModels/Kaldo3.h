/*
 * Declares the product classes that ModelMakers.cpp lists for the Kaldo 3 ids, and the program
 * partitions that format their entry names. The two OS-range classes add nothing but a constructor
 * to CKaldo3Base, which holds their shared behaviour. CKaldo3HP derives from CProductBase
 * directly, so a change to CKaldo3Base does not reach it.
 */
#pragma once

// The Kaldo 3 keyboards: "Tavlo Kaldo 3" (one class per OS range) and
// "Tavlo Kaldo 3 HP".

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CKaldo3Base : public CProductBase, public FileStream::IConvert
{
public:
    // 0 with the class the OS version reaches, 1 for a foreign id, 2 below OS 1.00.
    static int New(SCaps const& caps, CProductBase** out);
    // Static, so the limits can be asked by id before a product exists; CKaldo3HP has no
    // counterpart and its row in the maker table holds null.
    static bool GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsClipforge3Supported() const override { return true; }
    int SetModel(unsigned short model) override;
    // The product is its own converter: the pointer is valid only as long as the product lives,
    // and the caller must not delete it.
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

protected:
    // Protected, so only the derived classes can be built and New has to settle on one of them.
    explicit CKaldo3Base(SCaps const& caps);
};

class CKaldo3 : public CKaldo3Base
{
public:
    explicit CKaldo3(SCaps const& caps);
};

class CKaldo3_PreTPNOv5 : public CKaldo3Base
{
public:
    explicit CKaldo3_PreTPNOv5(SCaps const& caps);
};

class CKaldo3HP : public CProductBase, public FileStream::IConvert
{
public:
    explicit CKaldo3HP(SCaps const& caps);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsClipforge3Supported() const override { return true; }
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;
};

// Programs 1A, 1B, 2A ...
struct CPartitionProgramK3 : public SPartitionUserE2P
{
    CPartitionProgramK3();
    wxString FormatEntry(unsigned location) const override;
};

// Programs 01:1 to 01:4, 02:1 ...
struct CPartitionProgramK3HP : public SPartitionProgramBanked
{
    CPartitionProgramK3HP();
};
}  // namespace Brusk::Product
