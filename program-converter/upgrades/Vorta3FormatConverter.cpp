/*
 * Rebuilds a format-2 Vorta 3 program in the format-3 layout by copying parameters into a new
 * archive. Lists shared by both layouts expand into tables of target and source parameters, and
 * each section method selects its buffers and report layer before running its table. Delay rates
 * take a separate path because their values are rescaled. format2ToFormat3 drives the whole run
 * and replaces the caller's archive once copying has succeeded.
 */
#include "program-converter/upgrades/Vorta3FormatConverter.h"

#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/vorta3_format_lists.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace vorta3
{
namespace f2 = vorta3format2;

namespace
{
// The same parameter in both layouts; its two enumerators may have different values, so neither
// can stand in for the other.
struct SPair
{
    EParam target;
    f2::EParam source;
};

// One name is looked up in both namespaces, so a list entry missing from either layout's enum
// fails to compile.
#define VORTA3_FORMAT_PAIR(name) {name, f2::name},
constexpr SPair kMultiCommon[] = {VORTA3_FORMAT_MULTI_COMMON(VORTA3_FORMAT_PAIR)};
constexpr SPair kPiano[] = {VORTA3_FORMAT_PIANO(VORTA3_FORMAT_PAIR)};
constexpr SPair kOrgan[] = {VORTA3_FORMAT_ORGAN(VORTA3_FORMAT_PAIR)};
constexpr SPair kPreset[] = {VORTA3_FORMAT_PRESET(VORTA3_FORMAT_PAIR)};
constexpr SPair kSynth[] = {VORTA3_FORMAT_SYNTH(VORTA3_FORMAT_PAIR)};
constexpr SPair kSynthCommon[] = {VORTA3_FORMAT_SYNTH_COMMON(VORTA3_FORMAT_PAIR)};
constexpr SPair kExtern[] = {VORTA3_FORMAT_EXTERN(VORTA3_FORMAT_PAIR)};
constexpr SPair kEffects[] = {VORTA3_FORMAT_EFFECTS(VORTA3_FORMAT_PAIR)};
constexpr SPair kDelayRate[] = {VORTA3_FORMAT_DELAY_RATE(VORTA3_FORMAT_PAIR)};
constexpr SPair kMixer[] = {VORTA3_FORMAT_PAIR(Param_Com_kAudioRouteProg) VORTA3_FORMAT_PAIR(
    Param_Com_kAudioRouteProgSub) VORTA3_FORMAT_PAIR(Param_Com_kAudioRouteProgSubDest)};
#undef VORTA3_FORMAT_PAIR

// The delay rates are mapped as one run of four consecutive parameters.
static_assert(kDelayRate[3].target == kDelayRate[0].target + 3 && kDelayRate[3].source == kDelayRate[0].source + 3);

// The order here is the order of the layers in a fresh report. Names must match those passed in
// copy byte for byte, or get would append a further layer.
const char* const kLayers[] = {"Organ A", "Organ B", "Piano A", "Piano B", "Synth A", "Synth B", "Effects", "Global"};
}  // namespace

// Values outside -127 to 127 are clamped before scaling: 64 gives 8256, while 200 counts as 127
// and gives 16383.
int delayRateToFormat3(int value)
{
    // 127 * 129 is the format-3 top, 16383; negative amounts map symmetrically.
    return std::clamp(value, -127, 127) * 129;
}

CVorta3FormatConverter::CVorta3FormatConverter(CArchive& target, CArchive& source,
                                               programConverter::SProgramReport& report, SConversionConfig config)
    : CConverterBase(target, source, report, config)
{
    // Set after the base has taken the caller's config, so it holds whatever the caller chose: a
    // parameter is copied even when its range differs between the two layouts.
    m_config.ignoreRangeMismatch = true;
}

namespace
{
// Works on the buffers and report layer selected last, so a section must be selected before each
// call.
void copyList(CConverterBase& converter, std::span<const SPair> list)
{
    for (const SPair& pair : list)
        converter.copyParam(pair.target, pair.source, 1);
}
}  // namespace

void CVorta3FormatConverter::copy()
{
    copyMultiCommon();
    copyPiano(PianoA, f2::PianoA, "Piano A");
    copyPiano(PianoB, f2::PianoB, "Piano B");
    copyOrgan(OrganA, f2::OrganA, "Organ A");
    copyOrgan(OrganB, f2::OrganB, "Organ B");
    // Both presets of an organ report under that organ's layer, as the extern sections below do
    // under their synth's; presets and externs have no layer of their own.
    copyPreset(PresetIA, f2::PresetIA, "Organ A");
    copyPreset(PresetIIA, f2::PresetIIA, "Organ A");
    copyPreset(PresetIB, f2::PresetIB, "Organ B");
    copyPreset(PresetIIB, f2::PresetIIB, "Organ B");
    copySynth(SynthA, SynthCommonA, f2::SynthA, f2::SynthCommonA, "Synth A");
    copySynth(SynthB, SynthCommonB, f2::SynthB, f2::SynthCommonB, "Synth B");
    copyExtern(ExternA, f2::ExternA, "Synth A");
    copyExtern(ExternB, f2::ExternB, "Synth B");
    copyEffects(EffectsA, f2::EffectsA);
    copyEffects(EffectsB, f2::EffectsB);
    copyMixer(MixerA, f2::MixerA);
    copyMixer(MixerB, f2::MixerB);
}

void CVorta3FormatConverter::selectSection(int target, int source, std::string layer)
{
    setDestBuffer(target);
    setSrcBuffer(source);
    setReportLayer(std::move(layer));
}

void CVorta3FormatConverter::copyMultiCommon()
{
    selectSection(MultiCommon, f2::MultiCommon, "Global");
    copyList(*this, kMultiCommon);
}

void CVorta3FormatConverter::copyPiano(EBuffer target, vorta3format2::EBuffer source, std::string layer)
{
    selectSection(target, source, std::move(layer));
    copyList(*this, kPiano);
}

void CVorta3FormatConverter::copyOrgan(EBuffer target, vorta3format2::EBuffer source, std::string layer)
{
    selectSection(target, source, std::move(layer));
    copyList(*this, kOrgan);
}

void CVorta3FormatConverter::copyPreset(EBuffer target, vorta3format2::EBuffer source, std::string layer)
{
    selectSection(target, source, std::move(layer));
    copyList(*this, kPreset);
}

void CVorta3FormatConverter::copyExtern(EBuffer target, vorta3format2::EBuffer source, std::string layer)
{
    selectSection(target, source, std::move(layer));
    copyList(*this, kExtern);
}

void CVorta3FormatConverter::copySynth(EBuffer targetSynth, EBuffer targetCommon, vorta3format2::EBuffer sourceSynth,
                                       vorta3format2::EBuffer sourceCommon, std::string layer)
{
    selectSection(targetSynth, sourceSynth, std::move(layer));
    copyList(*this, kSynth);
    // Only the buffers change here. The report layer stays the one chosen above, so remarks on the
    // common part land under the same synth.
    setDestBuffer(targetCommon);
    setSrcBuffer(sourceCommon);
    copyList(*this, kSynthCommon);
}

void CVorta3FormatConverter::copyEffects(EBuffer target, vorta3format2::EBuffer source)
{
    selectSection(target, source, "Effects");
    copyList(*this, kEffects);
    // Converts the four rates as one run from the first pair, which relies on the static_assert
    // that the last lies three places on in both layouts.
    convertParam(kDelayRate[0].target, kDelayRate[0].source, delayRateToFormat3, int(std::size(kDelayRate)));
}

void CVorta3FormatConverter::copyMixer(EBuffer target, vorta3format2::EBuffer source)
{
    selectSection(target, source, "Global");
    copyList(*this, kMixer);
}

void format2ToFormat3(CArchive& archive, file_header::SVersion& version, programConverter::SProgramReport& report,
                      SConversionConfig config)
{
    // Runs before the version check, so a format-3 program gets the same eight layers although
    // nothing is copied for it.
    for (const char* layer : kLayers)
        report.get(layer);
    if (version.format > 2)
        return;

    // The source must stay readable during the whole copy, so the result grows in a separate
    // archive. If copy throws, the lines after it are skipped and the caller's archive and
    // report.result keep their values.
    CArchive rebuilt(ArchiveConfig);
    CVorta3FormatConverter converter(rebuilt, archive, report, config);
    converter.copy();
    // Taking the maximum keeps a worse result that the report already held.
    report.result = std::max(report.result, converter.getConversionResult());

    // The old header is adjusted and handed to the rebuilt archive before the move, since the
    // assignment replaces the archive it is read from. Version 3.0 is an intermediate stage;
    // vorta3::upgrade sets the final header afterwards.
    archive.GetBINHeader().m_binVersion = 300;
    rebuilt.SetBINHeader(&archive.GetBINHeader());
    rebuilt.SetVersionHeader(file_header::SVersion(3, 0));
    archive = std::move(rebuilt);
}
}  // namespace vorta3
