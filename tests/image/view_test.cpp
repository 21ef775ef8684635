// Tests of views: square pixels at any size, which views fit a size, and the window's positions at 256 x 256.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "float_bits.h"
#include "image/view.h"

namespace {

// Each view is centred on the origin, with the shorter side running from -0.5 to 0.5 and the
// longer one stretched by the ratio of the sides: 1920 x 1080 reaches 0.5 * 1920 / 1080, about
// 0.889, to the left and right.
TEST(View, SquarePixelsSpanTheUnitSquareOnTheShorterSide) {
    struct Case {
        uint32_t width, height;
        View expected;
    };
    const Case cases[] = {
        {256, 256, UNIT_VIEW},
        {1, 1, UNIT_VIEW},
        {1920, 1080, {-0.5f * 1920.0f / 1080.0f, -0.5f, 0.5f * 1920.0f / 1080.0f, 0.5f}},
        {1080, 1920, {-0.5f, -0.5f * 1920.0f / 1080.0f, 0.5f, 0.5f * 1920.0f / 1080.0f}},
        {4096, 1, {-2048.0f, -0.5f, 2048.0f, 0.5f}},
        {3, 5, {-0.5f, -5.0f / 6.0f, 0.5f, 5.0f / 6.0f}},
    };
    for (const Case& c : cases) {
        const View v = squarePixelView(c.width, c.height);
        // The comparison is by bits, so the expected values above depend on their order of
        // evaluation: multiply first, then divide. Regrouping them may change the last bit.
        EXPECT_TRUE(sameBits(v.x0, c.expected.x0) && sameBits(v.y0, c.expected.y0) && sameBits(v.x1, c.expected.x1) &&
                    sameBits(v.y1, c.expected.y1))
            << c.width << "x" << c.height;
        EXPECT_TRUE(viewFitsSize(v, c.width, c.height)) << c.width << "x" << c.height;
    }
}

TEST(View, AViewFitsASizeWhenItsPixelsAreSquareToHalfAPixel) {
    struct Case {
        View view;
        uint32_t width, height;
        bool fits;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The excess is counted in pixels of the requested size. At 1920 x 1080 a view of height 1 has
    // pixels of 1/1080, so the width 1.7778 is 1920.02 pixels and fits, while 1.78 is 1922.4 and
    // does not.
    const Case cases[] = {
        {{-0.5f, -0.5f, 0.5f, 0.5f}, 256, 256, true},
        {{0.0f, 0.0f, 0.25f, 0.25f}, 256, 256, true},
        {{-0.5f, -0.5f, 0.5f, 0.5f}, 1920, 1080, false},          // stretched
        {{-0.8889f, -0.5f, 0.8889f, 0.5f}, 1920, 1080, true},      // 16:9 as typed, to four places
        {{-0.89f, -0.5f, 0.89f, 0.5f}, 1920, 1080, false},         // a pixel and more too wide
        {{0.0f, 0.0f, 100.5f / 100.0f, 1.0f}, 100, 100, true},     // half a pixel longer
        {{0.0f, 0.0f, 101.0f / 100.0f, 1.0f}, 100, 100, false},    // a whole pixel longer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewFitsSize(c.view, c.width, c.height), c.fits)
            << c.view.x0 << "," << c.view.y0 << "," << c.view.x1 << "," << c.view.y1 << " at " << c.width << "x"
            << c.height;
    }
    EXPECT_TRUE(viewIsUsable(UNIT_VIEW));
    EXPECT_FALSE(viewIsUsable(View{0, 0, 0, 1}));                // empty
    EXPECT_FALSE(viewIsUsable(View{0, 1, 1, 0}));                // inverted
    EXPECT_FALSE(viewIsUsable(View{0, 0, inf, 1}));
    EXPECT_FALSE(viewIsUsable(View{-3e38f, 0, 3e38f, 1}));       // its width overflows
    // Comparisons with NaN are false, so a test for x1 <= x0 alone would let this view through.
    EXPECT_FALSE(viewIsUsable(View{0, 0, std::nanf(""), 1}));
}

TEST(PixelPositions, AtTheUnitViewTheyAreTheWindowsBitForBit) {
    // Division by 256 and 4096 is exact, while sevenths have to be rounded, so 7 exposes a formula
    // that rounds differently.
    for (const uint32_t side : {256u, 7u, 4096u}) {
        const PixelPositions positions(UNIT_VIEW, side, side);
        const float size = static_cast<float>(side);
        for (uint32_t i = 0; i < side; ++i) {
            ASSERT_TRUE(sameBits(positions.x(i), static_cast<float>(i) / size)) << i;
            ASSERT_TRUE(sameBits(positions.y(i), 1.0f - static_cast<float>(i) / size)) << i;
        }
    }
}

TEST(PixelPositions, AViewMapsPixelCornersOntoItsRectangle) {
    // Pixel (0, 0) is the view's top-left corner; one past the last pixel would be its bottom-right one.
    const View view{0.25f, -1.0f, 1.25f, 0.5f};
    // The view is 1 wide and 1.5 high, so 10 x 15 pixels are squares of side 0.1.
    const PixelPositions positions(view, 10, 15);
    // Positions lie 0.5 above view coordinates on both axes, hence the subtraction. y starts at
    // the view's top, y1, and falls as the row grows.
    EXPECT_EQ(positions.x(0) - 0.5f, 0.25f);
    EXPECT_EQ(positions.y(0) - 0.5f, 0.5f);
    EXPECT_NEAR(positions.x(5) - 0.5f, 0.75f, 1e-6f);
    EXPECT_NEAR(positions.y(10) - 0.5f, -0.5f, 1e-6f);
    EXPECT_NEAR(positions.x(10) - 0.5f, 1.25f, 1e-6f);
    EXPECT_NEAR(positions.y(15) - 0.5f, -1.0f, 1e-6f);
}

}  // namespace
