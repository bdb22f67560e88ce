#pragma once

// The Tavlo Hobra 3 organ: a plain description of six partitions; every
// policy hook keeps the base behaviour.

#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CHobra3 : public CProductBase
{
public:
    explicit CHobra3(SCaps const& caps);
};
}  // namespace Brusk::Product
