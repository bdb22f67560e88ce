#pragma once

// How the registry builds the models of this library (Vorta 3 and 4, Kaldo 4
// to 6, Arden 3 and 4, Dorsa 2, Hobra 3, Jussa 4 and Jussa A1): one maker
// per instrument id, and the family version limits where a family has its own.

#include "External/Brusk/Product/Product.h"

#include <span>
#include <vector>

namespace Brusk::Product
{
std::span<SModelMaker const> GetNewerModelMakers();
}  // namespace Brusk::Product
