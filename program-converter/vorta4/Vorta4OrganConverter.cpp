/*
 * Converts the two organ sections: first the levels into the common organ buffer, then each
 * layer's zone, octave, sustain and model, and last the drawbars, vibrato and percussion of the
 * preset in focus. Each step selects its own buffers, so none relies on the selection left by the
 * one before. The vibrato type is shared by both layers and filed under the organ model, so two
 * layers of the same model write the same value.
 */
#include "program-converter/vorta4/Vorta4Converters.h"

#include <iterator>
#include <string>
#include <utility>

namespace vorta4
{
namespace Vorta4OrganDetail
{
using SPair = std::pair<EParam, vorta3::EParam>;

// Listed one by one because in the source three amounts lie between a drawbar and the next, so the
// nine do not form one run.
constexpr SPair kDrawbars[] = {
    {Edt_Org_Preset_kDb1, vorta3::Param_Preset_kDb1}, {Edt_Org_Preset_kDb2, vorta3::Param_Preset_kDb2},
    {Edt_Org_Preset_kDb3, vorta3::Param_Preset_kDb3}, {Edt_Org_Preset_kDb4, vorta3::Param_Preset_kDb4},
    {Edt_Org_Preset_kDb5, vorta3::Param_Preset_kDb5}, {Edt_Org_Preset_kDb6, vorta3::Param_Preset_kDb6},
    {Edt_Org_Preset_kDb7, vorta3::Param_Preset_kDb7}, {Edt_Org_Preset_kDb8, vorta3::Param_Preset_kDb8},
    {Edt_Org_Preset_kDb9, vorta3::Param_Preset_kDb9},
};
// A drawbar's aftertouch, pedal and wheel amounts follow it.
static_assert(vorta3::Param_Preset_kDb1_Whl == vorta3::Param_Preset_kDb1 + 3);
static_assert(vorta3::Param_Preset_kDb9_Whl == vorta3::Param_Preset_kDb9 + 3);

// The vibrato type is missing here because its destination depends on the organ model; copyPreset
// writes it.
constexpr SPair kVibratoPercussion[] = {
    {Edt_Org_Preset_kVibratoEnable, vorta3::Param_Preset_kVibratoEnable},
    {Edt_Org_Preset_kB3PercEnable, vorta3::Param_Preset_kB3PercEnable},
    {Edt_Org_Preset_kB3PercHarmonic, vorta3::Param_Preset_kB3PercHarmonic},
    {Edt_Org_Preset_kB3PercSpeed, vorta3::Param_Preset_kB3PercSpeed},
    {Edt_Org_Preset_kB3PercLevel, vorta3::Param_Preset_kB3PercLevel},
};

// Per organ model 0 to 2, where its vibrato type goes and how many it has.
struct SVibrato
{
    EParam type;
    int count;
};
// Indexed by organ model, so the order of the entries matters.
constexpr SVibrato kModelVibratos[] = {
    {Edt_OrgCom_kVibratoTypeB3, 6},
    {Edt_OrgCom_kVibratoTypeVox, 3},
    {Edt_OrgCom_kVibratoTypeFarfisa, 4},
};
constexpr int kVibratoTypes = 6;

int organModel(int model)
{
    // Accepts 0 to 4, two more than kModelVibratos covers; 5 and -1 are rejected.
    if (unsigned(model) > 4)
        throw 1;
    return model;
}
}  // namespace Vorta4OrganDetail

using namespace Vorta4OrganDetail;

void CVorta4OrganConverter::copy()
{
    copyLevels(OrgCom, Edt_OrgCom_kLayerLevelOrgA, Edt_OrgCom_kLayerLevelOrgB, vorta3::OrganA, vorta3::OrganB,
               vorta3::Param_Org_kLevel, "Organ");
    copyLayer(OrgA_buf, vorta3::OrganA, "Organ A");
    copyLayer(OrgB_buf, vorta3::OrganB, "Organ B");
    copyPreset(OrgA_drawbar, OrgA_vibperc, vorta3::OrganA, vorta3::PresetIA, "Organ A");
    copyPreset(OrgB_drawbar, OrgB_vibperc, vorta3::OrganB, vorta3::PresetIB, "Organ B");
}

void CVorta4OrganConverter::copyLayer(EBuffer dest, vorta3::EBuffer src, std::string layerName)
{
    selectLayer(dest, src, std::move(layerName));
    // The lambda is needed because MapKbdZone is a member that reads the split enables from the
    // source.
    convertParam(Edt_Org_kKbZone, vorta3::Param_Org_kKbZone, [this](int zone) { return MapKbdZone(zone); }, 1);
    copyParam(Edt_Org_kOctaveShift, vorta3::Param_Org_kOctaveShift, 1);
    copyParam(Edt_Org_kSustainEnable, vorta3::Param_Org_kSustainEnable, 1);
    convertParam(Edt_Org_kModel, vorta3::Param_Org_kModel, organModel, 1);
}

void CVorta4OrganConverter::copyPreset(EBuffer drawbars, EBuffer vibPerc, vorta3::EBuffer section,
                                       vorta3::EBuffer presetI, std::string layerName)
{
    setReportLayer(std::move(layerName));
    const int focus = get(section, vorta3::Param_Org_kPresetFocus);
    // The choice below treats any buffer other than PresetIA as slot B's, so a wrong one has to be
    // stopped here.
    if (unsigned(focus) > 3 || (presetI != vorta3::PresetIA && presetI != vorta3::PresetIB))
        throw 1;
    const vorta3::EBuffer preset =
        focus % 2 == 0 ? presetI : presetI == vorta3::PresetIA ? vorta3::PresetIIA : vorta3::PresetIIB;

    setSrcBuffer(preset);
    setDestBuffer(drawbars);
    copyPairs(*this, kDrawbars);
    setDestBuffer(vibPerc);
    copyPairs(*this, kVibratoPercussion);

    // One vibrato type for the whole Vorta 3 program; the Vorta 4 keeps one per model.
    const int model = get(section, vorta3::Param_Org_kModel);
    // Models 3 and 4 have no vibrato type to write; their drawbars and percussion have already
    // been copied by now.
    if (model < 0 || model >= int(std::size(kModelVibratos)))
        return;
    const SVibrato& vibrato = kModelVibratos[model];
    const int type = get(vorta3::MultiCommon, vorta3::Param_Com_kOrgVibratoType);
    // Checked before the model's own limit: type 6 fails the conversion, while type 4 on model 1,
    // which has three, is merely remarked.
    if (unsigned(type) >= unsigned(kVibratoTypes))
        throw 1;
    // Every type is valid in the program, but models 1 and 2 have fewer: the
    // model keeps the vibrato type it has, and the musician is told.
    if (type >= vibrato.count)
    {
        remark("Keeping vibrato type " + std::to_string(m_dest.GetValue(OrgCom, vibrato.type)) +
               " of organ model " + std::to_string(model) + ", which has no vibrato type " + std::to_string(type));
        // Leaves before the write below, which would otherwise store a type the model does not
        // have.
        return;
    }
    set(OrgCom, vibrato.type, type);
}
}  // namespace vorta4
