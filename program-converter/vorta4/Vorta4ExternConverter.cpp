/*
 * Copies the extern settings of slots A and B into the buffers of synth layers A and B. The
 * settings go across in any case, but the extern's enable is copied only when the synth of that
 * slot is not playing, because both share one layer.
 */
#include "program-converter/vorta4/Vorta4Converters.h"

#include <utility>

namespace vorta4
{
namespace Vorta4ExternDetail
{
using SPair = std::pair<EParam, vorta3::EParam>;

// The extern's enable is deliberately not in this table: it depends on the synth and is handled in
// copyLayer.
constexpr SPair kExternCopies[] = {
    {Edt_Ext_kModWheelEnable, vorta3::Param_Ext_kModWheelEnable},
    {Edt_Ext_kAftertouchEnable, vorta3::Param_Ext_kAftertouchEnable},
    {Edt_Ext_kCtrlPedalEnable, vorta3::Param_Ext_kCtrlPedalEnable},
    {Edt_Ext_kSwellPedalEnable, vorta3::Param_Ext_kSwellPedalEnable},
    {Edt_Ext_kSendOnLoad, vorta3::Param_Ext_kSendOnLoadCC},
    {Edt_Ext_kBCValue_LSB, vorta3::Param_Ext_kBCValue_LSB},
    {Edt_Ext_kBCValue_MSB, vorta3::Param_Ext_kBCValue_MSB},
    {Edt_Ext_kPCValue, vorta3::Param_Ext_kPCValue},
    {Edt_Ext_kVolPedalEnable, vorta3::Param_Ext_kVolPedalEnable},
};

}  // namespace Vorta4ExternDetail

using namespace Vorta4ExternDetail;

void CVorta4ExternConverter::copy()
{
    copyLayer(SynA, vorta3::SynthCommonA, vorta3::ExternA, "Synth A");
    copyLayer(SynB, vorta3::SynthCommonB, vorta3::ExternB, "Synth B");
}

void CVorta4ExternConverter::copyLayer(EBuffer layer, vorta3::EBuffer synthCommon, vorta3::EBuffer extern_,
                                       std::string layerName)
{
    // Selects the buffers that both the table copy and the enable copy below rely on.
    selectLayer(layer, extern_, std::move(layerName));
    copyPairs(*this, kExternCopies);
    // A layer whose synth plays keeps its extern off; the synth converter
    // has remarked a layer that played both.
    if (!sectionActive(synthCommon == vorta3::SynthCommonA ? 0 : 1, synthCommon, vorta3::Param_Syn_kEnable))
        copyParam(Edt_Ext_kEnable, vorta3::Param_Ext_kEnable, 1);
}
}  // namespace vorta4
