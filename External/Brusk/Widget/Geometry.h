#pragma once

// Layout units: every fixed size, border and gap of the user interface is
// written in them and turned into pixels by the scale factor.

#include <wx/gdicmn.h>

namespace Brusk::Widget
{
inline double GetScaleFactor()
{
    return 1.0;
}

class CSize : public wxSize
{
public:
    CSize(int width, int height) : wxSize(width, height) {}
};

class CCoord
{
public:
    CCoord() = default;
    CCoord(int value) : m_value(value) {}
    operator int() const { return m_value; }

private:
    int m_value = 0;
};
}  // namespace Brusk::Widget
