/*
 * Holds the fixed table that ties each instrument id to the function building its model. Rows with
 * NewModel name one class outright, while rows with a New function leave the choice of class to
 * it. The third column gives the family's version limits, or null where the table supplies none.
 */
#include "External/Brusk/Product/OlderModels/ModelMakers.h"

#include "External/Brusk/Product/OlderModels/Arden.h"
#include "External/Brusk/Product/OlderModels/Dorsa.h"
#include "External/Brusk/Product/OlderModels/Kaldo3.h"
#include "External/Brusk/Product/OlderModels/Quenta.h"
#include "External/Brusk/Product/OlderModels/Vorta.h"

namespace Brusk::Product
{
namespace ModelMakersDetail
{
using namespace Pellix;

// Two ids may share one maker, as Vorta and VortaEX do.
constexpr SModelMaker kMakers[] = {
    {eInstrumentId_Vorta, &CVortaBase::New, &CVortaBase::GetVersionMinAndRecommended},
    {eInstrumentId_Quenta, &NewModel<CQuenta>, nullptr},
    {eInstrumentId_Kaldo3, &CKaldo3Base::New, &CKaldo3Base::GetVersionMinAndRecommended},
    {eInstrumentId_VortaEX, &CVortaBase::New, &CVortaBase::GetVersionMinAndRecommended},
    {eInstrumentId_R2, &NewModel<CR2>, nullptr},
    {eInstrumentId_Kaldo3HP, &NewModel<CKaldo3HP>, nullptr},
    {eInstrumentId_R2D, &NewModel<CR2D>, nullptr},
    {eInstrumentId_Arden, &NewModel<CArden>, nullptr},
    {eInstrumentId_Vorta2, &NewModel<CVorta2>, nullptr},
    {eInstrumentId_Arden2, &CArden2::New, nullptr},
    {eInstrumentId_Dorsa, &NewModel<CDorsa>, nullptr},
    {eInstrumentId_Quenta2, &NewModel<CQuenta2>, nullptr},
    {eInstrumentId_Arden5, &NewModel<CArden5>, nullptr},
    {eInstrumentId_Arden6, &NewModel<CArden6>, nullptr},
};
}  // namespace ModelMakersDetail

// The span views a constant array with static storage, so it stays valid for the whole run and
// callers need not copy it.
std::span<SModelMaker const> GetModelMakers()
{
    return ModelMakersDetail::kMakers;
}
}  // namespace Brusk::Product
