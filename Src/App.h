#pragma once

#include <wx/app.h>

class CApp : public wxApp
{
public:
    bool OnInit() override;
};
