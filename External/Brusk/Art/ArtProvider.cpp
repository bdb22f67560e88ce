/*
 * Draws icons from SVG text on demand and caches them in one shared object, made by the first
 * S_Get and deleted by S_Destroy, which ends the life of the pointers handed out. Plain and scaled
 * lookups fill separate tables; image lists and bundles take their pictures from the plain one.
 * The caches are filled without a lock, so calls must not overlap between threads.
 */
#include "External/Brusk/Art/ArtProvider.h"

#include <wx/app.h>
#include <wx/window.h>

namespace Brusk::Art
{
CArtProvider* CArtProvider::s_pSelf = nullptr;

CArtProvider* CArtProvider::S_Get()
{
    if (!s_pSelf)
    {
        // Built once per process, so making the provider again after S_Destroy adds no second
        // hook.
        static CExitHook s_exitHook;
        s_pSelf = new CArtProvider;
    }
    return s_pSelf;
}

void CArtProvider::S_Destroy()
{
    delete s_pSelf;
    s_pSelf = nullptr;
}

CArtProvider::~CArtProvider()
{
    for (auto& size : m_plain)
        for (wxBitmap*& bitmap : size)
            delete bitmap;
    for (auto& size : m_scaled)
        for (wxBitmap*& bitmap : size)
            delete bitmap;
    delete m_imageList16;
    delete m_imageList32;
}

wxBitmap* CArtProvider::S_CreateBitmap(EIcon icon, unsigned pixels, double scale)
{
    const wxSize size(static_cast<int>(pixels), static_cast<int>(pixels));
    wxBitmap drawn = wxBitmapBundle::FromSVG(s_kSvgSource[icon], size).GetBitmap(size);
    auto* bitmap = new wxBitmap(drawn);
    // An invalid bitmap is still returned, without a scale factor; callers check IsOk.
    if (bitmap->IsOk())
        bitmap->SetScaleFactor(scale);
    return bitmap;
}

wxBitmap* CArtProvider::GetPlain(unsigned sizeIndex, EIcon icon)
{
    wxBitmap*& cached = m_plain[sizeIndex][icon];
    if (!cached)
        cached = S_CreateBitmap(icon, s_kSizes[sizeIndex], 1.0);
    return cached;
}

wxBitmap* CArtProvider::GetScaled(unsigned sizeIndex, EIcon icon)
{
    wxBitmap*& cached = m_scaled[sizeIndex][icon];
    if (cached)
        return cached;
    const wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const double scale = top ? top->GetContentScaleFactor() : 1.0;
    // At scale 2.0 a 16-point icon gets 32 pixels and factor 2.0; at 1.25 it gets 16 pixels and
    // factor 1.0.
    if (scale >= 1.5)
        cached = S_CreateBitmap(icon, s_kSizes[sizeIndex] * 2, scale);
    else
        cached = S_CreateBitmap(icon, s_kSizes[sizeIndex], 1.0);
    return cached;
}

wxImageList* CArtProvider::GetImageList(unsigned sizeIndex)
{
    wxImageList*& list = sizeIndex == 0 ? m_imageList16 : m_imageList32;
    if (list)
        return list;
    const int pixels = static_cast<int>(s_kSizes[sizeIndex]);
    list = new wxImageList(pixels, pixels, true, static_cast<int>(s_kIconCnt));
    for (unsigned icon = 0; icon < s_kIconCnt; ++icon)
        list->Add(*GetPlain(sizeIndex, static_cast<EIcon>(icon)));
    return list;
}

wxBitmapBundle CArtProvider::GetBitmapBundle(EIcon icon, unsigned size)
{
    wxVector<wxBitmap> bitmaps;
    // The last size goes in whatever the request, so the bundle is never empty: 40 gives 48, 64
    // and 96, and 300 gives 96 alone.
    for (unsigned i = 0; i < s_kSizeCnt; ++i)
        if (s_kSizes[i] >= size || i == s_kSizeCnt - 1)
            bitmaps.push_back(*GetPlain(i, icon));
    return wxBitmapBundle::FromBitmaps(bitmaps);
}

std::vector<wxBitmapBundle> CArtProvider::GetBitmapBundleVector16()
{
    std::vector<wxBitmapBundle> bundles;
    for (unsigned icon = 0; icon < s_kIconCnt; ++icon)
        bundles.push_back(GetBitmapBundle16(static_cast<EIcon>(icon)));
    return bundles;
}
}  // namespace Brusk::Art
