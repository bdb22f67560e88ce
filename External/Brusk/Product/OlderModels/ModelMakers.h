#pragma once

// How the registry builds the models of this library: one maker per
// instrument id, and the family version limits where a family has its own.
// The registry's model table takes these makers into its rows (WithMakers).

#include "External/Brusk/Product/Product.h"

#include <span>
#include <vector>

namespace Brusk::Product
{
// The Vorta, Kaldo 3, Arden, Quenta, Dorsa and R2 families.
std::span<SModelMaker const> GetModelMakers();
}  // namespace Brusk::Product
