#pragma once

// The Tavlo Jussa A1: the Jussa 4 partition layout under its own file kinds,
// with content versions 0 and 1.

#include "External/Brusk/Product/ProductBase.h"

namespace Brusk::Product
{
class CSprat : public CProductBase
{
public:
    explicit CSprat(SCaps const& caps);
    bool ContentVersion_IsSupported(unsigned version) const override { return version < 2; }
};
}  // namespace Brusk::Product
