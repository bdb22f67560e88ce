#pragma once

// The ready-made partition kinds the model descriptions build their
// partitions from. Each fixes its type, usually its name and entity word, a
// first accepted file kind, its checks and its flags; the models adjust the
// rest right after construction.

#include "External/Brusk/Product/Partition.h"

namespace Brusk::Product
{
inline const wxString kPartitionNamePiano = wxS("Piano");
inline const wxString kPartitionNameSampLib = wxS("Samp Lib");

// How sample file names are shown: 0 the first two sample generations, 1 the
// third generation and later.
enum ENameFmt : int32_t
{
    eNameFmt_V1 = 0,
    eNameFmt_V3 = 1,
};

// Cuts a trailing version tag such as " 6.1" down to the space before it.
void Format_StripNewVersionTag(wxString& name);
wxString S_FormatSampleName(wxString const& name, ENameFmt fmt);
wxString S_FormatSampleExtra(wxString const& name, ENameFmt fmt);

struct SPartitionNative : public SPartition
{
    explicit SPartitionNative(wxString const& name);
};

struct SPartitionFlash : public SPartition
{
    SPartitionFlash(EPartitionType type, wxString const& name, wxString const& entity, CFileSpec const& spec);
};

struct SPartitionROMFlash : public SPartitionFlash
{
    SPartitionROMFlash(EPartitionType type, wxString const& name, wxString const& entity, CFileSpec const& spec);
};

struct SPartitionPedal : public SPartitionROMFlash
{
    SPartitionPedal();
};

struct SPartitionUserE2P : public SPartition
{
    SPartitionUserE2P(EPartitionType type, wxString const& name, wxString const& entity, CFileSpec const& spec);
};

struct SPartitionProgram : public SPartitionUserE2P
{
    explicit SPartitionProgram(CFileSpec const& spec);
};

// A location as bank and place, perBank places to a bank, both counted from
// 1 and written with format (two ints): 11, 12 ... 21 ... by default.
wxString FormatBankPlace(unsigned location, unsigned perBank, wxChar const* format = wxS("%d%d"));

// Programs shown as bank and place (see FormatBankPlace).
struct SPartitionProgramBanked : public SPartitionProgram
{
    SPartitionProgramBanked(CFileSpec const& spec, unsigned perBank, wxChar const* format = wxS("%d%d"));
    wxString FormatEntry(unsigned location) const override;

    unsigned m_perBank;
    wxChar const* m_format;
};

// Programs 11 to 16, 21 ...: six a bank.
struct SPartitionProgramTD2 : public SPartitionProgramBanked
{
    explicit SPartitionProgramTD2(CFileSpec const& spec) : SPartitionProgramBanked(spec, 6) {}
};

struct SPartitionHiddenE2P : public SPartition
{
    SPartitionHiddenE2P(EPartitionType type, wxString const& name, CFileSpec const& spec);
};

struct SPartitionLive : public SPartitionHiddenE2P
{
    explicit SPartitionLive(CFileSpec const& spec);
};

struct SPartitionSettings : public SPartitionHiddenE2P
{
    SPartitionSettings(wxString const& name, CFileSpec const& spec);
};

struct SPartitionPiano : public SPartitionFlash
{
    explicit SPartitionPiano(CFileSpec const& spec);
    wxString FormatName(wxString const& name) const override;
};

struct SPartitionPianoV5 : public SPartitionPiano
{
    static constexpr unsigned s_kVersionTPNOMin = 500;
    static constexpr unsigned s_kVersionTPNOMax = 599;
    static inline const wxString s_kVersionTPNOString = wxS("5.x");

    SPartitionPianoV5();
    static FileSystem::CFileType S_GetType() { return FileSystem::CFileType::s_kTPNO; }
};

struct SPartitionPianoV6 : public SPartitionPianoV5
{
    static constexpr unsigned s_kVersionTPNOMin = 600;
    static constexpr unsigned s_kVersionTPNOMax = 699;
    static inline const wxString s_kVersionTPNOString = wxS("6.x");

    SPartitionPianoV6();
};

struct SPartitionSampLib : public SPartitionFlash
{
    explicit SPartitionSampLib(CFileSpec const& spec);
    // Sample category codes: main category << 16 | sub-category.
    wxString FormatCategory(unsigned code) const override;
    wxString FormatName(wxString const& name) const override;
    wxString FormatExtra(wxString const& name) const override;
};

struct SPartitionSampLibV1 : public SPartitionSampLib
{
    static constexpr unsigned s_kVersionTSMPMin = 0;
    static constexpr unsigned s_kVersionTSMPMax = 199;
    static inline const wxString s_kVersionTSMPString = wxS("1.x");

    SPartitionSampLibV1();
};

struct SPartitionSampLibV2 : public SPartitionSampLib
{
    static constexpr unsigned s_kVersionTSMPMin = 0;
    static constexpr unsigned s_kVersionTSMPMax = 299;
    static inline const wxString s_kVersionTSMPString = wxS("1.x or 2.x");

    SPartitionSampLibV2();
};

struct SPartitionSampLibV3 : public SPartitionSampLib
{
    static constexpr unsigned s_kVersionTSMPMin = 300;
    static constexpr unsigned s_kVersionTSMPMax = 399;
    static inline const wxString s_kVersionTSMPString = wxS("3.x");

    SPartitionSampLibV3();
    wxString FormatName(wxString const& name) const override;
    wxString FormatExtra(wxString const& name) const override;

    // Older sample files are taken after transcoding into this generation.
    void EnableTranscode_TSMP2();
    // Exact extension match among the transcode kinds (no wildcard).
    bool IsTranscodeSupported(FileSystem::CFileExtension const& ext) const;
};

struct SPartitionSampLibV4 : public SPartitionSampLibV3
{
    static constexpr unsigned s_kVersionTSMPMin = 400;
    static constexpr unsigned s_kVersionTSMPMax = 499;
    static inline const wxString s_kVersionTSMPString = wxS("4.x");

    SPartitionSampLibV4();
    void EnableTranscode_TSMP3();
};

struct SPartitionSampLibV4_NotV3Factory : public SPartitionSampLibV4
{
    SPartitionSampLibV4_NotV3Factory() = default;
    // Refuses factory libraries of the third generation (result 3).
    int IsFileSupportedEx(FileStream::CMetaData const& meta, FileSystem::CFile const& file,
                          wxString* error) const override;
};
}  // namespace Brusk::Product
