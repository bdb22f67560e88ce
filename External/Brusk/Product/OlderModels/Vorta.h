#pragma once

// The Vorta keyboards: the first generation ("Tavlo Vorta", "Tavlo Vorta
// EX"), one class per OS range, and the Vorta 2 with its EX models.

#include "External/Brusk/Product/PartitionKinds.h"
#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CVortaBase : public CProductBase, public FileStream::IConvert
{
public:
    // 0 with the class the OS version reaches, 1 for a foreign id, 2 when
    // the OS version is below every class of the family.
    static int New(SCaps const& caps, CProductBase** out);
    static bool GetVersionMinAndRecommended(Pellix::EInstrumentId id, unsigned* min, unsigned* recommended);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

    // Clears the clavinet rule of the "Piano" partition; null without one.
    SPartition* DisableClavHack();

protected:
    CVortaBase(wxString const& name, SCaps const& caps);
    void SetLimits(unsigned min, unsigned recommended, unsigned max);

    // Piano files of these types are moved by ConvertLocation.
    FileSystem::CFileType m_convertPrimary = FileSystem::CFileType::s_kTPNO;
    FileSystem::CFileType m_convertSecondary = FileSystem::CFileType::s_kTSP;
};

class CVorta : public CVortaBase
{
public:
    explicit CVorta(SCaps const& caps);
};

class CVorta_PreTPNOv5 : public CVortaBase
{
public:
    explicit CVorta_PreTPNOv5(SCaps const& caps);
};

class CVortaPreV400 : public CVortaBase
{
public:
    explicit CVortaPreV400(SCaps const& caps);
};

class CVortaEX : public CVortaBase
{
public:
    explicit CVortaEX(SCaps const& caps);
};

class CVortaEX_PreTPNOv5 : public CVortaBase
{
public:
    explicit CVortaEX_PreTPNOv5(SCaps const& caps);
};

// Vorta 2 piano partitions: locations 1 to 9, then A, B ...
struct CPartitionPnoV5 : public SPartitionPianoV5
{
    wxString FormatEntry(unsigned location) const override;
};

struct CPartitionPnoV6 : public SPartitionPianoV6
{
    wxString FormatEntry(unsigned location) const override;
};

// Programs 01:1 to 01:5, 02:1 ...
struct CPartitionProgramTV2 : public SPartitionProgramBanked
{
    CPartitionProgramTV2();
};

class CVorta2 : public CProductBase, public FileStream::IConvert
{
public:
    using EModel = unsigned;

    // Programs and synth programs older than this are offered for conversion.
    static constexpr unsigned s_kProgramVersion = 6;

    explicit CVorta2(SCaps const& caps);

    static bool IsModelEX(EModel model);

    int BankToCategories(ECategoryIntrumentType kind, unsigned bank,
                         std::vector<SoundLibrary::CategoryID>& out) const override;
    void AddExtraCategories(unsigned bank, std::vector<SoundLibrary::CategoryID>& out) const override;
    bool IsClipforge3Supported() const override { return true; }
    int SetModel(unsigned short model) override;
    FileStream::IConvert const* GetLocationConverter() const override { return this; }
    bool ContentVersion_IsSupported(unsigned version) const override;
    void ContentVersion_Set(unsigned version) override;
    int Archive_OnPostUnZip(EArchive kind, FileSystem::CFolder const& folder, unsigned contentVersion) override;
    int ConvertLocation(FileSystem::CFileType const& type, FileStream::EStreamType stream, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank, unsigned* newEntry) const override;

    // Moves the Wurlitzer sounds of a backup made before content version 1
    // into the bank they live in now; false (text in the archive result)
    // when a file cannot be read, placed or rewritten.
    bool Backup_FixWurlitzerLocations(FileSystem::CFolder const& root);

private:
    unsigned m_bankOfMainType3 = 2;
};
}  // namespace Brusk::Product
