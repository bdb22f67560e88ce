#pragma once

#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/Art/IconData.h"

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/imaglist.h>

#include <vector>

namespace Brusk::Art
{
enum EIcon : unsigned
{
    kDocument = 0,
    kBundle,
    kWarning,
    kTip,
    kFolder,
    kSettings,
    kPiano,
    kSample,
    kBackup,
    kFactory,
    kProgram,
    kPerformance,
    kSynth,
    kList,
    kDrawbars,
    kBundleProgram,
    kBundlePerformance,
    kBundleSynth,
    kRestore,
};

// The program's own icons, drawn on first use at 16, 32, 48, 64 and 96 pixels
// and kept until the application exits. Returned pointers stay owned here.
class CArtProvider
{
public:
    static constexpr unsigned s_kSizes[] = {16, 32, 48, 64, 96};
    static constexpr unsigned s_kSizeCnt = 5;

    static CArtProvider* S_Get();
    static void S_Destroy();

    // For use at 16, 32 or 48 points; drawn with twice the pixels on a
    // high-resolution display (decided by the first call of each size).
    wxBitmap* GetBitmap16(EIcon icon) { return GetScaled(0, icon); }
    wxBitmap* GetBitmap32(EIcon icon) { return GetScaled(1, icon); }
    wxBitmap* GetBitmap48(EIcon icon) { return GetScaled(2, icon); }
    wxBitmap* GetBitmap64(EIcon icon) { return _GetBitmap64(icon); }
    wxBitmap* GetBitmap96(EIcon icon) { return _GetBitmap96(icon); }

    wxBitmap* _GetBitmap16(EIcon icon) { return GetPlain(0, icon); }
    wxBitmap* _GetBitmap32(EIcon icon) { return GetPlain(1, icon); }
    wxBitmap* _GetBitmap48(EIcon icon) { return GetPlain(2, icon); }
    wxBitmap* _GetBitmap64(EIcon icon) { return GetPlain(3, icon); }
    wxBitmap* _GetBitmap96(EIcon icon) { return GetPlain(4, icon); }

    // All icons in EIcon order: an icon's image index is its EIcon value.
    wxImageList* GetImageList16() { return GetImageList(0); }
    wxImageList* GetImageList32() { return GetImageList(1); }

    // The drawn sizes not smaller than the request (96 at least).
    wxBitmapBundle GetBitmapBundle(EIcon icon, unsigned size);
    wxBitmapBundle GetBitmapBundle16(EIcon icon) { return GetBitmapBundle(icon, 16); }
    wxBitmapBundle GetBitmapBundle32(EIcon icon) { return GetBitmapBundle(icon, 32); }
    std::vector<wxBitmapBundle> GetBitmapBundleVector16();

    // Draws one icon at a pixel size with a scale factor.
    static wxBitmap* S_CreateBitmap(EIcon icon, unsigned pixels, double scale);

private:
    CArtProvider() = default;
    ~CArtProvider();

    wxBitmap* GetPlain(unsigned sizeIndex, EIcon icon);
    wxBitmap* GetScaled(unsigned sizeIndex, EIcon icon);
    wxImageList* GetImageList(unsigned sizeIndex);

    wxImageList* m_imageList16 = nullptr;
    wxImageList* m_imageList32 = nullptr;
    // The plain bitmaps of each size, and the ones for use at 16, 32 and 48
    // points (which may hold the drawing of twice the size).
    wxBitmap* m_plain[s_kSizeCnt][s_kIconCnt] = {};
    wxBitmap* m_scaled[3][s_kIconCnt] = {};

    static CArtProvider* s_pSelf;
};

class CExitHook : public CAppExit
{
public:
    void OnAppExit() override { CArtProvider::S_Destroy(); }
};
}  // namespace Brusk::Art
