// What a shown window displays, copied from its window DC: as a bitmap for
// reading pixels, or as a PNG in the folder KORVALO_SCREENSHOTS names.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/window.h>

#include <cstdlib>

namespace TestSupport
{
inline wxBitmap CopyWindow(wxWindow* window)
{
    const wxSize size = window->GetSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxWindowDC source(window);
    memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap;
}

// Nothing happens unless KORVALO_SCREENSHOTS is set.
inline void SaveScreenshot(wxWindow* window, const char* name)
{
    if (const char* folder = std::getenv("KORVALO_SCREENSHOTS"))
        CopyWindow(window).SaveFile(wxFileName(folder, name).GetFullPath(), wxBITMAP_TYPE_PNG);
}
}  // namespace TestSupport
