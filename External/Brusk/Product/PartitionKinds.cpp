/*
 * Builds the concrete partition kinds on SPartition and formats the names of pianos and samples.
 * The constructors register accepted file specs and checks and set the flags that GetConfig later
 * reads. Base constructors run first, so a derived kind states what differs and its values win.
 * For samples, one stored name feeds two columns: S_FormatSampleName shows the front part and
 * S_FormatSampleExtra the part after the last underscore. The two must agree on when a name is
 * split, or text would vanish or appear twice.
 */
#include "External/Brusk/Product/PartitionKinds.h"

#include "External/Brusk/Product/SamplePeek.h"
#include "instrument-protocol/TavloSmp/Category.h"

namespace Brusk::Product
{
using FileSystem::CFileExtension;
using FileSystem::CFileType;

namespace PartitionKindsDetail
{
// Only the ASCII digits count; characters above 255 never do.
bool IsDigit(wxUniChar c)
{
    return c >= wxUniChar('0') && c <= wxUniChar('9');
}

// Empty text is not a number, so a tail such as "1." with nothing after the dot is not taken for a
// version.
bool IsNumber(wxString const& text)
{
    if (text.empty())
        return false;
    for (wxUniChar c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

size_t CountOf(wxString const& text, wxUniChar c)
{
    size_t n = 0;
    for (wxUniChar x : text)
        if (x == c)
            ++n;
    return n;
}

// Writes the flags from outside the class, so a derived constructor that wants another value must
// set it after this has run, as the pedal kind does with m_colCategory.
void SetFlagsROMFlash(SPartition& p)
{
    p.m_backup = false;
    p.m_hidden = true;
    p.m_clavinetHack = false;
    p.m_bankTranslation = false;
    p.m_splitPane = false;
    p.m_dedicatedBanks = false;
    p.m_colDate = false;
    p.m_colCategory = true;
    p.m_colVersion = true;
}

const CFileExtension kExtTpdl{wxS("tpdl")};
}  // namespace PartitionKindsDetail

using PartitionKindsDetail::IsDigit;

void Format_StripNewVersionTag(wxString& name)
{
    const int dot = name.Find(wxS('.'), true);
    // A dot in first place has no character before it, and reading name[p - 1] below would then
    // leave the string.
    if (dot == wxNOT_FOUND || dot < 1)
        return;
    const size_t p = size_t(dot);
    const size_t after = name.length() - p - 1;
    if (after == 0 || !IsDigit(name[p - 1]) || !IsDigit(name[p + 1]))
        return;
    // A second character after the dot must be a digit too, so "Mk5.1b" keeps its ending.
    // Characters beyond the second are not tested.
    if (after >= 2 && !IsDigit(name[p + 2]))
        return;
    // The cut starts at the one digit before the dot: "Stage5.30" has its dot at 6, is cut at 5
    // and becomes "Stage".
    name.Truncate(p - 1);
}

wxString S_FormatSampleName(wxString const& name, ENameFmt fmt)
{
    wxString result = name;
    const size_t underscores = PartitionKindsDetail::CountOf(name, wxS('_'));
    if (underscores == 0)
    {
        // Without underscores, a V3 name may still end in a version after its last space. "Strings
        // 1.2" becomes "Strings", while "Choir Mk.2" stays whole because "Mk" is not a number. V1
        // names pass unchanged.
        if (fmt == eNameFmt_V3 && name.Find(wxS('.')) != wxNOT_FOUND && name.Find(wxS(' ')) != wxNOT_FOUND)
        {
            const int space = name.Find(wxS(' '), true);
            const wxString tail = name.Mid(size_t(space) + 1);
            if (PartitionKindsDetail::CountOf(tail, wxS('.')) == 1)
            {
                const wxString major = tail.BeforeFirst(wxS('.'));
                const wxString minor = tail.AfterFirst(wxS('.'));
                if (PartitionKindsDetail::IsNumber(major) && PartitionKindsDetail::IsNumber(minor))
                    result = name.Left(size_t(space));
            }
        }
    }
    else if (fmt == eNameFmt_V3 || underscores >= 2)
    {
        // V3 splits at a single underscore, V1 needs two. "Choir_XL" is shown as "Choir" in V3 but
        // as "Choir XL" in V1, where the lone underscore merely stands for a space.
        result = name.BeforeLast(wxS('_'));
    }
    // Two underscores in a row leave one at the end: "Choir__XL" is cut to "Choir_" and then to
    // "Choir". The length test also keeps Last() away from an empty string.
    if (result.length() > 1 && result.Last() == wxS('_'))
        result.RemoveLast();
    // The false argument replaces the first underscore only, so the V1 name "A_B_C_D" ends as "A
    // B_C".
    result.Replace(wxS("_"), wxS(" "), false);
    return result;
}

wxString S_FormatSampleExtra(wxString const& name, ENameFmt fmt)
{
    const size_t underscores = PartitionKindsDetail::CountOf(name, wxS('_'));
    // Uses the same underscore limits as S_FormatSampleName; change both together. A name that is
    // not split there has no extra text.
    if (!((fmt == eNameFmt_V3 && underscores >= 1) || (fmt == eNameFmt_V1 && underscores >= 2)))
        return wxString();
    wxString result = name.AfterLast(wxS('_'));
    if (fmt == eNameFmt_V1)
    {
        // A capital V is looked for only if there is no small one. The letter must be followed by
        // a digit, so "XLv2" becomes "XL" but "Live" stays.
        int v = result.Find(wxS('v'), true);
        if (v == wxNOT_FOUND)
            v = result.Find(wxS('V'), true);
        if (v != wxNOT_FOUND && size_t(v) + 1 < result.length() && IsDigit(result[size_t(v) + 1]))
            result.Truncate(size_t(v));
    }
    // Has to come after the "v" step. From "XLv2.1" that step leaves "XL"; stripping the tag first
    // would leave "XLv", which has no digit after the letter and would no longer be cut.
    Format_StripNewVersionTag(result);
    return result;
}

SPartitionNative::SPartitionNative(wxString const& name) : SPartition(kPartitionTypeNative, name, wxS("file"))
{
    // The spec covers all extensions and types, and m_acceptAnyFile is set as well.
    m_fileSpecs.Add(CFileSpec(CFileExtension::S_GetAllExtensions(), CFileType::S_GetAllTypes()));
    m_acceptAnyFile = true;
    m_backup = false;
    m_hidden = true;
    m_clavinetHack = false;
    m_bankTranslation = false;
    m_splitPane = true;
    m_dedicatedBanks = false;
    m_colDate = true;
    m_colCategory = true;
    m_colVersion = true;
    m_dateComparable = true;
}

SPartitionFlash::SPartitionFlash(EPartitionType type, wxString const& name, wxString const& entity,
                                 CFileSpec const& spec)
    : SPartition(type, name, entity)
{
    m_fileSpecs.Add(spec);
    m_checks.Add(CCheckFileStatus(entity));
}

SPartitionROMFlash::SPartitionROMFlash(EPartitionType type, wxString const& name, wxString const& entity,
                                       CFileSpec const& spec)
    : SPartitionFlash(type, name, entity, spec)
{
    m_checks.Add(CCheckFileCntNonZero(entity));
    // Runs last here, so these flags replace the defaults of SPartition; the flash base sets none
    // itself.
    PartitionKindsDetail::SetFlagsROMFlash(*this);
}

SPartitionPedal::SPartitionPedal()
    : SPartitionROMFlash(kPartitionTypePedal, wxS("Piano Pedal"), wxS("file"),
                         CFileSpec(PartitionKindsDetail::kExtTpdl, CFileType::s_kTPDL))
{
    // The flash kind set the other flags as a pedal wants them.
    m_colCategory = false;
    m_dateComparable = false;
}

SPartitionUserE2P::SPartitionUserE2P(EPartitionType type, wxString const& name, wxString const& entity,
                                     CFileSpec const& spec)
    : SPartition(type, name, entity)
{
    m_fileSpecs.Add(spec);
    m_checks.Add(CCheckFileStatus(entity));
    m_backup = true;
    m_hidden = false;
    m_clavinetHack = false;
    m_bankTranslation = false;
    m_splitPane = true;
    m_dedicatedBanks = false;
    m_colDate = false;
    m_colCategory = true;
    m_colVersion = true;
}

SPartitionProgram::SPartitionProgram(CFileSpec const& spec)
    : SPartitionUserE2P(kPartitionTypeProgram, wxS("Program"), wxS("program"), spec)
{
}

wxString FormatBankPlace(unsigned location, unsigned perBank, wxChar const* format)
{
    // Both parts are counted from 0 and shown from 1: location 9 with 8 per bank gives bank 2,
    // place 2. perBank must not be 0, and the format must take two int values in this order.
    return wxString::Format(format, int(location / perBank + 1), int(location % perBank + 1));
}

SPartitionProgramBanked::SPartitionProgramBanked(CFileSpec const& spec, unsigned perBank, wxChar const* format)
    : SPartitionProgram(spec), m_perBank(perBank), m_format(format)
{
}

wxString SPartitionProgramBanked::FormatEntry(unsigned location) const
{
    return FormatBankPlace(location, m_perBank, m_format);
}

// Shared by the live and settings kinds, which change nothing but type, name and spec. Such
// partitions are backed up although hidden.
SPartitionHiddenE2P::SPartitionHiddenE2P(EPartitionType type, wxString const& name, CFileSpec const& spec)
    : SPartition(type, name, wxS("file"))
{
    m_fileSpecs.Add(spec);
    m_backup = true;
    m_hidden = true;
    m_clavinetHack = false;
    m_bankTranslation = false;
    m_splitPane = false;
    m_dedicatedBanks = false;
    m_colDate = false;
    m_colCategory = false;
    m_colVersion = true;
}

SPartitionLive::SPartitionLive(CFileSpec const& spec) : SPartitionHiddenE2P(kPartitionTypeLive, wxS("Live"), spec) {}

SPartitionSettings::SPartitionSettings(wxString const& name, CFileSpec const& spec)
    : SPartitionHiddenE2P(kPartitionTypeSettings, name, spec)
{
}

SPartitionPiano::SPartitionPiano(CFileSpec const& spec)
    : SPartitionFlash(kPartitionTypePiano, kPartitionNamePiano, wxS("piano"), spec)
{
    m_backup = true;
    m_hidden = false;
    m_clavinetHack = false;
    m_bankTranslation = false;
    m_splitPane = false;
    m_dedicatedBanks = true;
    m_colDate = false;
    m_colCategory = false;
    m_colVersion = true;
    // Makes GetConfig show the words of the partitions that refer to pianos instead of dependency
    // words.
    m_soundPartition = true;
    m_dateComparable = false;
}

wxString SPartitionPiano::FormatName(wxString const& name) const
{
    wxString shown = name;
    // Works on a copy, so the version tag disappears from the list but the stored name keeps it.
    Format_StripNewVersionTag(shown);
    return shown;
}

SPartitionPianoV5::SPartitionPianoV5()
    : SPartitionPiano(CFileSpec(FileSystem::FileExtension_kTPNO, CFileType::s_kTPNO, s_kVersionTPNOMin,
                                s_kVersionTPNOMax, s_kVersionTPNOString))
{
}

SPartitionPianoV6::SPartitionPianoV6()
{
    // Adds to the specs set up by the base constructor and removes none of them.
    m_fileSpecs.Add(CFileSpec(FileSystem::FileExtension_kTPNO, CFileType::s_kTPNO, s_kVersionTPNOMin,
                              s_kVersionTPNOMax, s_kVersionTPNOString));
}

SPartitionSampLib::SPartitionSampLib(CFileSpec const& spec)
    : SPartitionFlash(kPartitionTypeSampLib, kPartitionNameSampLib, wxS("sample"), spec)
{
    m_backup = true;
    m_hidden = false;
    m_clavinetHack = false;
    m_bankTranslation = false;
    m_splitPane = false;
    m_dedicatedBanks = false;
    m_colExtra = true;
    m_colDate = false;
    m_colCategory = false;
    m_colVersion = true;
    m_soundPartition = true;
    m_dateComparable = true;
}

wxString SPartitionSampLib::FormatCategory(unsigned code) const
{
    namespace Smp = Pellix::TavloSmp;
    // Code 0 means no category and gives an empty cell. It is handled before decoding, so it never
    // reaches the name tables.
    if (code == 0)
        return wxString();
    Smp::EMainCat main;
    unsigned char sub;
    Smp::DecodeCategory(code, &main, &sub);
    const wxString mainName = wxString::FromUTF8(Smp::GetMainCategoryName(main, false));
    if (Smp::GetSubCategoryCnt(main) == 0)
        return mainName;
    // The sub name goes in front: "Solo" under "Strings" reads "Solo Strings". A main category
    // without subs, or a sub without a name, shows the main name alone, with no stray space.
    const wxString subName = wxString::FromUTF8(Smp::GetSubCategoryName(main, sub, false));
    if (subName.empty())
        return mainName;
    return subName + wxS(" ") + mainName;
}

wxString SPartitionSampLib::FormatName(wxString const& name) const
{
    return S_FormatSampleName(name, eNameFmt_V1);
}

wxString SPartitionSampLib::FormatExtra(wxString const& name) const
{
    return S_FormatSampleExtra(name, eNameFmt_V1);
}

SPartitionSampLibV1::SPartitionSampLibV1()
    : SPartitionSampLib(CFileSpecSampLib(FileSystem::FileExtension_kTSMP, CFileType::s_kTSMP, s_kVersionTSMPMin,
                                         s_kVersionTSMPMax, s_kVersionTSMPString))
{
}

SPartitionSampLibV2::SPartitionSampLibV2()
    : SPartitionSampLib(CFileSpecSampLib(FileSystem::FileExtension_kTSMP, CFileType::s_kTSMP, s_kVersionTSMPMin,
                                         s_kVersionTSMPMax, s_kVersionTSMPString))
{
}

SPartitionSampLibV3::SPartitionSampLibV3()
    : SPartitionSampLib(CFileSpec(FileSystem::FileExtension_kTSMP3, CFileType::s_kTSMP, s_kVersionTSMPMin,
                                  s_kVersionTSMPMax, s_kVersionTSMPString))
{
    // The base turned this column off, so it is switched on after the base constructor;
    // FormatCategory of the base then fills it.
    m_colCategory = true;
}

wxString SPartitionSampLibV3::FormatName(wxString const& name) const
{
    return S_FormatSampleName(name, eNameFmt_V3);
}

wxString SPartitionSampLibV3::FormatExtra(wxString const& name) const
{
    return S_FormatSampleExtra(name, eNameFmt_V3);
}

void SPartitionSampLibV3::EnableTranscode_TSMP2()
{
    // Goes into the transcode list, not m_fileSpecs, so GetFileExtensionSupported does not consult
    // it, while the dialog filters offer it. No version range is given.
    m_transcodeSpecs.Add(CFileSpec(FileSystem::FileExtension_kTSMP, CFileType::s_kTSMP));
}

bool SPartitionSampLibV3::IsTranscodeSupported(CFileExtension const& ext) const
{
    // Compares extensions alone; type and version play no part in the answer.
    for (CFileSpec const* spec : m_transcodeSpecs)
        if (spec->GetExt() == ext)
            return true;
    return false;
}

SPartitionSampLibV4::SPartitionSampLibV4()
{
    // Only the fourth generation: the third-generation kind of the base goes.
    const int v3 = m_fileSpecs.Find(CFileSpec(FileSystem::FileExtension_kTSMP3, CFileType::s_kTSMP));
    // A negative position means not found and must not be turned into size_t, where it would
    // become a huge index.
    if (v3 >= 0)
        m_fileSpecs.Remove(size_t(v3));
    m_fileSpecs.Add(CFileSpec(FileSystem::FileExtension_kTSMP4, CFileType::s_kTSMP, s_kVersionTSMPMin,
                              s_kVersionTSMPMax, s_kVersionTSMPString));
}

void SPartitionSampLibV4::EnableTranscode_TSMP3()
{
    // Brings the extension that the constructor removed back as a transcode kind, not as a
    // directly accepted one.
    m_transcodeSpecs.Add(CFileSpec(FileSystem::FileExtension_kTSMP3, CFileType::s_kTSMP));
}

int SPartitionSampLibV4_NotV3Factory::IsFileSupportedEx(FileStream::CMetaData const& meta,
                                                        FileSystem::CFile const& file, wxString* error) const
{
    // The limits are named through SPartitionSampLibV3 so that the third generation's range is
    // used. A version outside it gets 0 before the file's header is looked at.
    const unsigned version = meta.GetVersion();
    if (version < SPartitionSampLibV3::s_kVersionTSMPMin || version > SPartitionSampLibV3::s_kVersionTSMPMax)
        return 0;
    // Third-generation files are refused only if they belong to a factory library; others get no
    // objection here.
    if (!PeekSampleHeader(file.GetFullPath()).factoryLibrary)
        return 0;
    // The reason is optional: with a null pointer the refusal is still returned, as 3, the number
    // for a wrong version.
    if (error)
        *error = wxS("TSMP v3 Factory Library files are not supported.\nPlease use TSMP v4 Factory Library files.");
    return 3;
}
}  // namespace Brusk::Product
