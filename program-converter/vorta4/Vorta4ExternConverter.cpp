#include "program-converter/vorta4/Vorta4Converters.h"

#include <utility>

namespace vorta4
{
namespace Vorta4ExternDetail
{
using SPair = std::pair<EParam, vorta3::EParam>;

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

// What an extern section sends that the Vorta 4's extern settings have no place for.
constexpr vorta3::EParam kNotCarried[] = {
    vorta3::Param_Ext_kCCNumber,     vorta3::Param_Ext_kCCValue,       vorta3::Param_Ext_kCCValue_AT,
    vorta3::Param_Ext_kCCValue_Pdl,  vorta3::Param_Ext_kCCValue_Whl,   vorta3::Param_Ext_kMIDICh,
    vorta3::Param_Ext_kPCValue_AT,   vorta3::Param_Ext_kPCValue_Pdl,   vorta3::Param_Ext_kPCValue_Whl,
    vorta3::Param_Ext_kParamSelect,  vorta3::Param_Ext_kSendOnLoadPC,  vorta3::Param_Ext_kSendOnLoadVol,
    vorta3::Param_Ext_kVelCurve,     vorta3::Param_Ext_kVolValue,      vorta3::Param_Ext_kVolValue_AT,
    vorta3::Param_Ext_kVolValue_Pdl, vorta3::Param_Ext_kVolValue_Whl,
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
    selectLayer(layer, extern_, std::move(layerName));
    copyPairs(*this, kExternCopies);
    // A layer whose synth plays keeps its extern off; the synth converter
    // has remarked a layer that played both.
    if (!sectionActive(synthCommon == vorta3::SynthCommonA ? 0 : 1, synthCommon, vorta3::Param_Syn_kEnable))
        copyParam(Edt_Ext_kEnable, vorta3::Param_Ext_kEnable, 1);
    if (get(vorta3::Param_Ext_kEnable) == 1)
        for (vorta3::EParam lost : kNotCarried)
            reportLoss(extern_, lost);
}
}  // namespace vorta4
