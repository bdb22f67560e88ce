#pragma once

#include "External/Brusk/Widget/Appearance.h"

namespace Brusk::Widget
{
// An appearance a test switches by hand; installed while it lives.
class CTestAppearance final : public IAppearance
{
public:
    explicit CTestAppearance(bool dark = false) : dark(dark) { S_Set(this); }
    ~CTestAppearance() { S_Set(nullptr); }
    bool IsDark() const override { return dark; }
    bool dark;
};
}  // namespace Brusk::Widget
