#pragma once

// The flat, appearance-aware buttons of the main window: a tab of a tab bar
// and an owner-drawn check box. Both keep their accessible text (label, role
// and state) in step with their state.

#include "External/Brusk/Widget/ButtonBase.h"

namespace Brusk::Widget
{
class CTabBarButton : public CButton
{
public:
    CTabBarButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    bool IsActive() const { return m_active; }
    void SetActive(bool active);
    void SetTabType(const wxString& type);
    void SetColors();
    void UpdateHelpText();

protected:
    void OnSysColourChanged() override { SetColors(); }

private:
    bool m_active = false;
    wxString m_tabType;
};

class CCheckboxButton : public CButton
{
public:
    CCheckboxButton(wxWindow* parent, int id, const wxString& label);

    bool IsChecked() const { return m_checked; }
    void SetChecked(bool checked);
    void UpdateHelpText();
    void SetColors();

protected:
    bool OnClick() override;
    void OnSysColourChanged() override { SetColors(); }
    void Paint(wxDC& dc, int width, int height, const SColor& set) override;
};

// The flat colour sets (normal, hover, pressed) of the light or dark appearance.
void SetFlatColors(CButtonBase::SColor* sets, bool dark);
// The bold 14-pixel face of the flat buttons.
wxFont MakeFlatButtonFont();
}  // namespace Brusk::Widget
