#include "External/Brusk/Product/Product.h"

#include "External/Brusk/Product/OlderModels/ModelMakers.h"
#include "External/Brusk/Product/NewerModels/ModelMakers2.h"

#include <iterator>

namespace Brusk::Product
{
namespace ModelTableDetail
{
// id, model name, factory rule, maker, family version limits. The makers come
// from the model libraries (GetModelTable below); see Product.h.
constexpr SModelEntry kModels[] = {
    {3, wxS("Tavlo Vorta"), eFactoryRule_Build, nullptr, nullptr},  // CVortaBase::New, by OS version
    {5, wxS("Tavlo Quenta"), eFactoryRule_Build, nullptr, nullptr},  // CQuenta
    {7, wxS("Tavlo Kaldo 3"), eFactoryRule_Build, nullptr, nullptr},  // CKaldo3Base::New, by OS version
    {8, wxS("Tavlo Vorta EX"), eFactoryRule_Build, nullptr, nullptr},  // CVortaBase::New, by OS version
    {9, wxS("Tavlo R2"), eFactoryRule_Build, nullptr, nullptr},  // CR2
    {11, wxS("Tavlo Kaldo 3 HP"), eFactoryRule_Build, nullptr, nullptr},  // CKaldo3HP
    {12, wxS("Tavlo R2D"), eFactoryRule_Build, nullptr, nullptr},  // CR2D
    {32, wxS("Tavlo Arden"), eFactoryRule_Build, nullptr, nullptr},  // CArden
    {33, wxS("Tavlo Vorta 2"), eFactoryRule_Build, nullptr, nullptr},  // CVorta2
    {34, wxS("Tavlo Arden 2"), eFactoryRule_Build, nullptr, nullptr},  // CArden2::New, development exception
    {35, wxS("Tavlo Kaldo 4"), eFactoryRule_ModelRange, nullptr, nullptr},  // CKaldo4
    {36, wxS("Tavlo Jussa 4"), eFactoryRule_Build, nullptr, nullptr},  // CJussa4Base::New, by file-transfer version
    {37, wxS("Tavlo Jussa A1"), eFactoryRule_Build, nullptr, nullptr},  // CSprat
    {38, wxS("Tavlo Vorta 3"), eFactoryRule_Build, nullptr, nullptr},  // CVorta3, refuses an unsupported model with 2
    {39, wxS("Tavlo Kaldo 5"), eFactoryRule_MinVersion, nullptr, nullptr},  // CKaldo5
    {40, wxS("Tavlo Arden 3"), eFactoryRule_Build, nullptr, nullptr},  // CArden3
    {41, wxS("Tavlo Kaldo 6"), eFactoryRule_Build, nullptr, nullptr},  // CKaldo6
    {42, wxS("Tavlo Arden 4"), eFactoryRule_Build, nullptr, nullptr},  // CArden4
    {43, wxS("Tavlo Dorsa"), eFactoryRule_Build, nullptr, nullptr},  // CDorsa
    {44, wxS("Tavlo Quenta 2"), eFactoryRule_Build, nullptr, nullptr},  // CQuenta2
    {45, wxS("Tavlo Arden 5"), eFactoryRule_MinVersion, nullptr, nullptr},  // CArden5
    {46, wxS("Tavlo Vorta 4"), eFactoryRule_Build, nullptr, nullptr},  // CVorta4
    {56, wxS("Tavlo Dorsa 2"), eFactoryRule_Build, nullptr, nullptr},  // CDorsa2
    {57, wxS("Tavlo Arden 6"), eFactoryRule_Build, nullptr, nullptr},  // CArden6
    {58, wxS("Tavlo Hobra 3"), eFactoryRule_Build, nullptr, nullptr},  // CHobra3
};
}  // namespace ModelTableDetail

std::vector<SModelEntry> WithMakers(std::span<SModelEntry const> table, std::span<SModelMaker const> makers)
{
    std::vector<SModelEntry> rows(table.begin(), table.end());
    for (SModelEntry& row : rows)
        for (SModelMaker const& maker : makers)
            if (row.id == maker.id)
            {
                row.make = maker.make;
                row.versions = maker.versions;
            }
    return rows;
}

std::span<SModelEntry const> GetModelTable()
{
    // Built on first use (g_product's construction), so the order of static
    // initialisation does not matter.
    static const std::vector<SModelEntry> s_table = [] {
        std::vector<SModelEntry> rows = WithMakers(ModelTableDetail::kModels, GetModelMakers());
        return WithMakers(rows, GetNewerModelMakers());
    }();
    return s_table;
}
}  // namespace Brusk::Product
