#pragma once

// How the registry builds the models of this library (Vorta 3 and 4, Kaldo 4
// to 6, Arden 3 and 4, Dorsa 2, Hobra 3, Jussa 4 and Jussa A1): one maker
// per instrument id, and the family version limits where a family has its own.

#include "External/Brusk/Product/Product.h"

#include <span>
#include <vector>

namespace Brusk::Product
{
struct SNewerModelMaker
{
    int32_t id;
    ModelNewFn make;
    ModelVersionsFn versions;  // null: the built description's own limits
};

std::span<SNewerModelMaker const> GetNewerModelMakers();

// Puts these makers into the rows of their ids (other rows stay as they are).
void FillNewerModelMakers(std::vector<SModelEntry>& rows);
}  // namespace Brusk::Product
