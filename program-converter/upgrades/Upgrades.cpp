/*
 * Decides from a file's version whether a model's program can be read, and brings loaded Dorsa 2
 * and Vorta 3 programs to their current layout. The gates read the version from the file, while
 * the upgrades go by the version header of the loaded archive. Each revision step runs for
 * programs older than the change it makes, so an older program passes through more steps. The
 * final version header is written after the steps have succeeded.
 */
#include "program-converter/upgrades/Upgrades.h"

#include "program-converter/archive/archive_base.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/upgrades/Vorta3FormatConverter.h"

namespace UpgradesDetail
{
using programConverter::EConversionResult;

// Reads the version, then asks the model whether it reads it.
template <typename Accepts>
EConversionResult gate(const std::string& path, file_header::SVersion& version, Accepts accepts)
{
    // Without a version there is nothing to ask accepts about, so a failed read returns its own
    // code.
    if (!file_header::versionFromFile(version, path))
        return programConverter::UnknownError;
    return accepts(version) ? programConverter::Ok : programConverter::VersionNotSupported;
}

// The old two-bit vibrato delay to the new delay of 1 to 30.
int vibratoDelay(int old)
{
    // Old values 0 to 3 pick their entry, so 3 gives 20; a value outside that range gets 7, the
    // same as an old 1.
    constexpr int kDelays[] = {2, 7, 12, 20};
    return old >= 0 && old < 4 ? kDelays[old] : 7;
}

// x * x * 127 with x = v / 127, which is floor(v * v / 127) over 0 to 127.
int reverbSquareLaw(int v) { return int(int64_t(v) * v / 127); }
}  // namespace UpgradesDetail

using namespace UpgradesDetail;

namespace arden5
{
EConversionResult checkVersion(const std::string& path, file_header::SVersion& version)
{
    return gate(path, version, [](const file_header::SVersion& v) { return v == file_header::SVersion(1, 1); });
}
}  // namespace arden5

namespace dorsa2
{
EConversionResult checkVersion(const std::string& path, file_header::SVersion& version)
{
    return gate(path, version, [](const file_header::SVersion& v) { return v.format == 1 && v.rev <= 2; });
}

bool upgrade(CArchive& archive, programConverter::SProgramReport&)
{
    const file_header::SVersion version = archive.GetVersionHeader();
    if (version.format != 1 || version.rev > 2)
        return false;
    try
    {
        if (version.rev == 0)
            for (EBuffer buffer : {SynA, SynB})
                archive.SetValue(buffer, Edt_Syn_kVibDly,
                                 vibratoDelay(archive.GetValue(buffer, Edt_Syn_kVibDly_obsolete)));
        // A 1.0 program comes through here too, after its vibrato delay has been moved.
        if (version.rev <= 1)
            for (EBuffer buffer : {PnoFxA, PnoFxB, SynFxA, SynFxB})
                archive.SetValue(buffer, Edt_Effects_kRvbAmt,
                                 reverbSquareLaw(archive.GetValue(buffer, Edt_Effects_kRvbAmt)));
    }
    catch (int)
    {
        // Writes made before the throw stay in the archive, while its version header still shows
        // the old revision.
        return false;
    }
    // Marking the program as 1.2 keeps a second call from applying the square law again: an amount
    // of 64 becomes 32, and a repeat would make it 8.
    archive.GetBINHeader().m_binVersion = 102;
    archive.SetVersionHeader(file_header::SVersion(1, 2));
    return true;
}
}  // namespace dorsa2

namespace vorta3
{
namespace f2 = vorta3format2;

EConversionResult checkVersion(const std::string& path, file_header::SVersion& version)
{
    // Format 2 needs a revision other than 0 here, whereas upgrade checks the format alone.
    return gate(path, version, [](const file_header::SVersion& v) {
        return (v.format == 2 && v.rev != 0) || (v.format == 3 && v.rev <= 4);
    });
}

SArchiveConfig getArchiveConfig(file_header::SVersion& version)
{
    return version.format == 3 ? ArchiveConfig : vorta3format2::ArchiveConfig;
}

void S_ConvertLevels(CArchive& archive, vorta3format2::EBuffer buffer, vorta3format2::EParam oldLevel,
                     vorta3format2::EParam newLevel)
{
    // Integer arithmetic throughout: q is the whole quotient and n - 23 * q the remainder that
    // decides on rounding up. An old level of 1 gives n = 127, q = 5 and remainder 12, so 6; 23
    // gives exactly 127.
    const int n = 127 * archive.GetValue(buffer, oldLevel);
    const int q = n / 23;
    archive.SetValue(buffer, newLevel, n - 23 * q >= 11 ? q + 1 : q);
}

void format2UpgradeRev(CArchive& archive, file_header::SVersion& version)
{
    if (version.format != 2)
        return;
    // A rate of 0 is replaced only while the clock is off; with the clock on it stays 0.
    if (version.rev <= 1)
        for (f2::EBuffer synth : {f2::SynthA, f2::SynthB})
            if (archive.GetValue(synth, f2::Param_Syn_kArpClkEnable) == 0 &&
                archive.GetValue(synth, f2::Param_Syn_kArpRateClkDiv) == 0)
                archive.SetValue(synth, f2::Param_Syn_kArpRateClkDiv, 54);
    if (version.rev <= 2)
    {
        S_ConvertLevels(archive, f2::OrganA, f2::Param_Org_kLevel_EOL, f2::Param_Org_kLevel);
        S_ConvertLevels(archive, f2::OrganB, f2::Param_Org_kLevel_EOL, f2::Param_Org_kLevel);
        S_ConvertLevels(archive, f2::PianoA, f2::Param_Pno_kLevel_EOL, f2::Param_Pno_kLevel);
        S_ConvertLevels(archive, f2::PianoB, f2::Param_Pno_kLevel_EOL, f2::Param_Pno_kLevel);
        S_ConvertLevels(archive, f2::SynthCommonA, f2::Param_Syn_kLevel_EOL, f2::Param_Syn_kLevel);
        S_ConvertLevels(archive, f2::SynthCommonB, f2::Param_Syn_kLevel_EOL, f2::Param_Syn_kLevel);
        // copyMixer reads the new parameter and not the old one, so the value has to be moved
        // before the format-3 rebuild.
        for (f2::EBuffer mixer : {f2::MixerA, f2::MixerB})
            archive.SetValue(mixer, f2::Param_Com_kAudioRouteProg,
                             archive.GetValue(mixer, f2::Param_Com_kAudioRouteProg_EOL));
    }
}

void format3UpgradeRev(CArchive& archive, file_header::SVersion& version)
{
    if (version < file_header::SVersion(3, 2) && archive.GetValue(MultiCommon, Param_Com_kDualKbdStyle) == 0)
        archive.SetValue(MultiCommon, Param_Com_kDualKbdStyle, 1);
    if (version < file_header::SVersion(3, 3))
        archive.SetValue(MultiCommon, Param_Syn_kPitchStickRange, 1);
    if (version < file_header::SVersion(3, 4))
        for (EBuffer externLayer : {ExternA, ExternB})
            archive.SetValue(externLayer, Param_Ext_kVolPedalEnable, 1);
}

bool upgrade(CArchive& archive, programConverter::SProgramReport& report, SConversionConfig config)
{
    // This copy keeps the version as loaded. The rebuild marks the archive 3.0 but leaves the copy
    // alone, so format3UpgradeRev still judges a format-2 program by its 2.x version.
    file_header::SVersion version = archive.GetVersionHeader();
    if (version.format != 2 && version.format != 3)
        return false;
    try
    {
        // The order matters: the first step addresses format-2 parameters, the second swaps the
        // archive to the format-3 layout, and the third addresses format-3 parameters. The first
        // and second do nothing to the values of a format-3 program.
        format2UpgradeRev(archive, version);
        format2ToFormat3(archive, version, report, config);
        format3UpgradeRev(archive, version);
    }
    catch (int)
    {
        return false;
    }
    // Comes last, so a program whose steps failed is not labelled with the current version.
    archive.SetDefaultHeaderAt(ArchiveConfig, archive.GetBINHeader());
    return true;
}
}  // namespace vorta3
