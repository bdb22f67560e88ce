#pragma once

// How the registry builds the models of this library: one maker per
// instrument id, and the family version limits where a family has its own.
// The registry's model table takes these makers into its rows; MakeModelTable
// gives a copy of a table with them filled in.

#include "External/Brusk/Product/Product.h"

#include <span>
#include <vector>

namespace Brusk::Product
{
struct SModelMaker
{
    int32_t id;
    ModelNewFn make;
    ModelVersionsFn versions;  // null: the built description's own limits
};

// The Vorta, Kaldo 3, Arden, Quenta, Dorsa and R2 families.
std::span<SModelMaker const> GetModelMakers();

// A copy of table whose rows of the ids above use these makers.
std::vector<SModelEntry> MakeModelTable(std::span<SModelEntry const> table);
}  // namespace Brusk::Product
