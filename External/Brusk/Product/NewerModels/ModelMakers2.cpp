/*
 * Lists which function builds the product object for each instrument of the newer range. A row
 * pairs an instrument id with its maker and, optionally, a function that reports version limits.
 * Only Jussa 4 has that function, since its limits are spread over two classes; its maker and
 * Vorta 3's are also their own New functions rather than the NewModel template.
 */
#include "External/Brusk/Product/NewerModels/ModelMakers2.h"

#include "External/Brusk/Product/NewerModels/Arden3.h"
#include "External/Brusk/Product/NewerModels/Arden4.h"
#include "External/Brusk/Product/NewerModels/Dorsa2.h"
#include "External/Brusk/Product/NewerModels/Hobra3.h"
#include "External/Brusk/Product/NewerModels/Jussa4.h"
#include "External/Brusk/Product/NewerModels/Kaldo4.h"
#include "External/Brusk/Product/NewerModels/Kaldo5.h"
#include "External/Brusk/Product/NewerModels/Kaldo6.h"
#include "External/Brusk/Product/NewerModels/Sprat.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"
#include "External/Brusk/Product/NewerModels/Vorta4.h"

namespace Brusk::Product
{
namespace ModelMakers2Detail
{
using namespace Pellix;

// Kaldo 4's model range and Kaldo 5's minimum OS version are the registry
// row's own rules; Vorta 3's New refuses an unsupported model itself.
constexpr SModelMaker kMakers[] = {
    {eInstrumentId_Kaldo4, &NewModel<CKaldo4>, nullptr},
    {eInstrumentId_Jussa4, &CJussa4Base::New, &CJussa4Base::GetVersionMinAndRecommended},
    {eInstrumentId_JussaA1, &NewModel<CSprat>, nullptr},
    {eInstrumentId_Vorta3, &CVorta3::New, nullptr},
    {eInstrumentId_Kaldo5, &NewModel<CKaldo5>, nullptr},
    {eInstrumentId_Arden3, &NewModel<CArden3>, nullptr},
    {eInstrumentId_Kaldo6, &NewModel<CKaldo6>, nullptr},
    {eInstrumentId_Arden4, &NewModel<CArden4>, nullptr},
    {eInstrumentId_Vorta4, &NewModel<CVorta4>, nullptr},
    {eInstrumentId_Dorsa2, &NewModel<CDorsa2>, nullptr},
    {eInstrumentId_Hobra3, &NewModel<CHobra3>, nullptr},
};
}  // namespace ModelMakers2Detail

// The span views a constexpr array with static storage, so it stays valid for the whole run and
// callers need not copy it.
std::span<SModelMaker const> GetNewerModelMakers()
{
    return ModelMakers2Detail::kMakers;
}
}  // namespace Brusk::Product
