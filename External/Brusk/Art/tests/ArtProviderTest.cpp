/*
 * Exercises the icon provider through its public calls: drawing, caching, image lists, bundles and
 * the teardown at exit. The tests share the one provider, so bitmaps cached by an earlier test may
 * be reused by a later one, and the checks hold for fresh and cached drawings alike. The last test
 * destroys the provider twice, which invalidates pointers obtained before.
 */
#include "External/Brusk/Art/ArtProvider.h"

#include "External/Brusk/Application/AppExit.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <memory>

namespace ArtProviderTests
{
using namespace Brusk::Art;

// Pixels that are drawn (not fully transparent and not white).
int InkedPixels(const wxBitmap& bitmap)
{
    wxImage image = bitmap.ConvertToImage();
    int inked = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            // Images without an alpha channel count as fully opaque, so only the white test can
            // rule their pixels out.
            const bool opaque = !image.HasAlpha() || image.GetAlpha(x, y) > 128;
            const bool white = image.GetRed(x, y) > 240 && image.GetGreen(x, y) > 240 && image.GetBlue(x, y) > 240;
            inked += opaque && !white;
        }
    return inked;
}
}  // namespace ArtProviderTests

TEST(ArtProvider, EveryIconIsDrawnAtEverySize)
{
    using namespace ArtProviderTests;
    CArtProvider* art = CArtProvider::S_Get();
    // Maps a position in s_kSizes to the matching public getter, because the lookup by index is
    // private; the default branch serves index 4.
    auto get = [art](unsigned size, EIcon icon)
    {
        switch (size)
        {
        case 0: return art->_GetBitmap16(icon);
        case 1: return art->_GetBitmap32(icon);
        case 2: return art->_GetBitmap48(icon);
        case 3: return art->_GetBitmap64(icon);
        default: return art->_GetBitmap96(icon);
        }
    };
    for (unsigned size = 0; size < CArtProvider::s_kSizeCnt; ++size)
        for (unsigned icon = 0; icon < s_kIconCnt; ++icon)
        {
            SCOPED_TRACE(testing::Message() << "icon " << icon << " at " << CArtProvider::s_kSizes[size]);
            wxBitmap* bitmap = get(size, static_cast<EIcon>(icon));
            // An assertion rather than an expectation, because the lines below dereference the
            // pointer.
            ASSERT_TRUE(bitmap && bitmap->IsOk());
            const int pixels = static_cast<int>(CArtProvider::s_kSizes[size]);
            EXPECT_EQ(bitmap->GetSize(), wxSize(pixels, pixels));
            // The limit is a twentieth of the area in whole numbers: 256 / 20 = 12 at 16 pixels,
            // so at least 13 must be inked.
            EXPECT_GT(InkedPixels(*bitmap), pixels * pixels / 20);  // an empty drawing means a broken source
        }
}

TEST(ArtProvider, LookupsReturnTheSameObject)
{
    using namespace ArtProviderTests;
    CArtProvider* art = CArtProvider::S_Get();
    EXPECT_EQ(CArtProvider::S_Get(), art);
    // Comparing addresses, not contents, proves that the second call found the cached bitmap and
    // did not draw again.
    EXPECT_EQ(art->GetBitmap16(kWarning), art->GetBitmap16(kWarning));
    EXPECT_EQ(art->GetBitmap32(kPiano), art->GetBitmap32(kPiano));
    EXPECT_EQ(art->GetBitmap96(kRestore), art->GetBitmap96(kRestore));
    EXPECT_NE(art->GetBitmap16(kWarning), art->GetBitmap16(kTip));
    EXPECT_NE(art->GetBitmap16(kWarning), art->GetBitmap32(kWarning));
    EXPECT_EQ(art->GetImageList16(), art->GetImageList16());
    // Without a high-resolution display the 32-point bitmap is the 32-pixel drawing.
    EXPECT_EQ(art->GetBitmap32(kPiano)->GetSize(), wxSize(32, 32));
    EXPECT_DOUBLE_EQ(art->GetBitmap32(kPiano)->GetScaleFactor(), 1.0);
}

TEST(ArtProvider, HighResolutionBitmapHasTwiceThePixels)
{
    using namespace ArtProviderTests;
    // S_CreateBitmap hands its result to the caller, unlike the getters, so the test has to delete
    // it.
    std::unique_ptr<wxBitmap> sharp(CArtProvider::S_CreateBitmap(kPiano, 64, 2.0));
    ASSERT_TRUE(sharp->IsOk());
    EXPECT_EQ(sharp->GetSize(), wxSize(64, 64));
    EXPECT_DOUBLE_EQ(sharp->GetScaleFactor(), 2.0);
    // Logical size is pixels divided by the scale factor: 64 / 2.0 = 32.
    EXPECT_EQ(sharp->GetLogicalSize(), wxSize(32, 32));
}

TEST(ArtProvider, ImageListsHoldEveryIconInOrder)
{
    using namespace ArtProviderTests;
    CArtProvider* art = CArtProvider::S_Get();
    wxImageList* list = art->GetImageList32();
    ASSERT_EQ(list->GetImageCount(), 19);
    EXPECT_EQ(list->GetSize(), wxSize(32, 32));
    const wxImage fromList = list->GetBitmap(kPiano).ConvertToImage();
    const wxImage piano = art->_GetBitmap32(kPiano)->ConvertToImage();
    ASSERT_EQ(fromList.GetSize(), piano.GetSize());
    // Compares 32 * 32 * 3 = 3072 colour bytes; wxImage keeps alpha separately, so it is not
    // covered. The size assertion above keeps the read inside both buffers.
    EXPECT_EQ(0, memcmp(fromList.GetData(), piano.GetData(), 32 * 32 * 3));
    EXPECT_EQ(art->GetImageList16()->GetImageCount(), 19);
}

TEST(ArtProvider, BundlesHoldTheSizesFromTheRequestUp)
{
    using namespace ArtProviderTests;
    struct SCase
    {
        unsigned request;
        int smallest;
    };
    // Covers exact sizes, requests between two sizes (17 goes up to 32) and one beyond the largest
    // (300 stays at 96).
    const SCase cases[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {40, 48}, {48, 48}, {64, 64}, {65, 96}, {300, 96}};
    CArtProvider* art = CArtProvider::S_Get();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.request);
        const wxBitmapBundle bundle = art->GetBitmapBundle(kFolder, c.request);
        ASSERT_TRUE(bundle.IsOk());
        // A bundle made from bitmaps takes the smallest one as its default size, which shows that
        // no smaller drawing was included.
        EXPECT_EQ(bundle.GetDefaultSize(), wxSize(c.smallest, c.smallest));
        // The largest drawing is always there, unscaled.
        EXPECT_EQ(bundle.GetBitmap(wxSize(96, 96)).GetSize(), wxSize(96, 96));
    }
    const std::vector<wxBitmapBundle> all = art->GetBitmapBundleVector16();
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all[kSample].GetDefaultSize(), wxSize(16, 16));
}

TEST(ArtProvider, ExitHookDestroysAndALaterUseStartsAfresh)
{
    using namespace ArtProviderTests;
    // Makes sure that a provider with a cached bitmap exists, and with it the exit hook, before
    // the exit is simulated.
    CArtProvider::S_Get()->GetBitmap16(kFolder);
    Brusk::CAppExit::S_OnAppExit();  // the provider is gone; nothing may leak
    CArtProvider* again = CArtProvider::S_Get();
    // The new object may get the old address, so the pointers are not compared; a working bitmap
    // is the proof.
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->GetBitmap16(kFolder)->IsOk());
    CArtProvider::S_Destroy();
}
