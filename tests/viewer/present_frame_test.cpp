// presentFrame on in-memory surfaces of several channel layouts: SDL_MapRGB's pixels, the display settings'
// bytes, and outlines drawn over the picture only where the segments are.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "render/bsdfs/surface_kinds.h"
#include "viewer/present_frame.h"

namespace {

// Draws small images onto 32-bit SDL surfaces made in memory and reads the pixels back to compare
// them with the expected colours. One test goes through several channel masks and both transfer
// curves without outlines. The others use a black 16x16 picture in the standard view, where x maps
// to column (x + 0.5) * 16 and y to row (0.5 - y) * 16, so each outline's pixels can be worked out
// by hand. Passing a null segment list turns the outlines off.
struct Layout {
    const char* name;
    Uint32 r, g, b, a;
};

TEST(PresentFrame, PixelsAreSdlMapRgbOfTheDisplayBytes) {
    const Layout layouts[] = {{"XRGB", 0xff0000, 0xff00, 0xff, 0},
                              {"XBGR", 0xff, 0xff00, 0xff0000, 0},
                              {"RGBA", 0xff000000, 0xff0000, 0xff00, 0xff},
                              {"ARGB", 0xff0000, 0xff00, 0xff, 0xff000000}};
    const uint32_t w = 7, h = 5;
    Image image(w, h);
    // The channels vary differently from pixel to pixel, so swapped channels or shifted rows show
    // up. Blue reaches 0.3 * 4 = 1.2, which takes in values above 1.
    for (uint32_t i = 0; i < w * h; ++i) image.pixels[i] = Color{0.01f * i, 1.0f - 0.02f * i, 0.3f * (i % 5)};
    for (const Transfer transfer : {Transfer::Linear, Transfer::Srgb}) {
        DisplaySettings display;
        display.transfer = transfer;
        display.exposure = 1.0;
        std::vector<uint8_t> expected(w * h * 3);
        // The expected bytes come from displayBytes itself, so what is tested here is how
        // presentFrame packs them into the surface, not the display curve.
        displayBytes(image, display, expected.data());
        for (const Layout& l : layouts) {
            SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, l.r, l.g, l.b, l.a);
            ASSERT_NE(s, nullptr);
            std::vector<uint8_t> rgb(w * h * 3);
            presentFrame(s, image, display, nullptr, {}, WindowView::standard(w, h), rgb);
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* e = &expected[3 * (y * w + x)];
                    // The pitch is a row's length in bytes and may include padding, so the row is
                    // found in bytes before the cast to 32-bit pixels.
                    const Uint32 got = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
                    // For the two layouts with an alpha mask, SDL_MapRGB sets alpha to full, so
                    // presentFrame must write opaque pixels too.
                    EXPECT_EQ(got, SDL_MapRGB(s->format, e[0], e[1], e[2])) << l.name << " " << x << "," << y;
                }
            }
            SDL_FreeSurface(s);
        }
    }
}

// Presented again with rgbCurrent the bytes in rgb are written as they are, the image not converted again (a
// picture of another colour beside them shows it).
TEST(PresentFrame, WithTheBytesCurrentTheyAreWrittenWithoutConvertingAgain) {
    const uint32_t w = 3, h = 2;
    Image image(w, h);
    for (uint32_t i = 0; i < w * h; ++i) image.pixels[i] = Color{1, 1, 1};
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> rgb(w * h * 3, 7);
    presentFrame(s, image, DisplaySettings{}, nullptr, {}, WindowView::standard(w, h), rgb, {}, true);
    EXPECT_EQ(reinterpret_cast<Uint32*>(s->pixels)[1], SDL_MapRGB(s->format, 7, 7, 7));
    EXPECT_EQ(rgb[0], 7);
    presentFrame(s, image, DisplaySettings{}, nullptr, {}, WindowView::standard(w, h), rgb);
    EXPECT_EQ(reinterpret_cast<Uint32*>(s->pixels)[1], SDL_MapRGB(s->format, 255, 255, 255));
    SDL_FreeSurface(s);
}

TEST(PresentFrame, OutlinesOnlyWhereTheSegmentsAre) {
    const uint32_t side = 16;
    Image image(side, side);   // black
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 32, 0xff0000, 0xff00, 0xff, 0);
    std::vector<uint8_t> rgb(side * side * 3);
    // A light along row 4 (y = 0.5 − 4/16) and a wall along column 8 (x = 0), in the standard view.
    const std::vector<Segment> segments = {Segment{-0.5f, 0.25f, 0.5f, 0.25f, {1, 1, 1}, true},
                                           Segment{0.0f, -0.5f, 0.0f, 0.4999f, {1, 1, 1}, false}};
    presentFrame(s, image, DisplaySettings{}, &segments, {}, WindowView::standard(side, side), rgb);
    const Uint32 light = SDL_MapRGB(s->format, 255, 255, 0), wall = SDL_MapRGB(s->format, 0, 255, 255);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const Uint32 got = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
            // The column is tested first because the lines cross at (8, 4), where the wall, later
            // in the list, must show over the light.
            const Uint32 expected = x == 8 ? wall : y == 4 ? light : SDL_MapRGB(s->format, 0, 0, 0);
            EXPECT_EQ(got, expected) << x << "," << y;
        }
    }
    // Without outlines the picture alone, and the bytes given to the mean are untouched.
    presentFrame(s, image, DisplaySettings{}, nullptr, {}, WindowView::standard(side, side), rgb);
    // Pixel (3, 4) was yellow after the first call, so black here shows that the picture was drawn
    // over the old outline.
    EXPECT_EQ(reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + 4 * s->pitch)[3], SDL_MapRGB(s->format, 0, 0, 0));
    EXPECT_EQ(image.pixels[4 * side + 3].r, 0.0f);
    SDL_FreeSurface(s);
}

// Mirrors and glass in their own colours, point lights as a yellow cross about their pixel; none without outlines.
TEST(PresentFrame, MirrorsGlassAndPointLightsInTheirOwnOutlines) {
    const uint32_t side = 16;
    Image image(side, side);   // black
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 32, 0xff0000, 0xff00, 0xff, 0);
    std::vector<uint8_t> rgb(side * side * 3);
    // Glass down column 3 from row 0 to row 10, a mirror along row 12, a point light at pixel (12, 4).
    const std::vector<Segment> segments = {
        Segment{-0.3125f, 0.4999f, -0.3125f, -0.125f, {1, 1, 1}, false, glassMaterial()},
        Segment{-0.5f, -0.25f, 0.5f, -0.25f, {1, 1, 1}, false, mirrorMaterial()}};
    const std::vector<PointLight> lights = {{0.25f, 0.25f, {1, 1, 1}}};
    presentFrame(s, image, DisplaySettings{}, &segments, lights, WindowView::standard(side, side), rgb);
    const Uint32 light = SDL_MapRGB(s->format, 255, 255, 0), glass = SDL_MapRGB(s->format, 255, 0, 255),
                 mirror = SDL_MapRGB(s->format, 255, 255, 255), black = SDL_MapRGB(s->format, 0, 0, 0);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const Uint32 got = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
            const bool cross = (y == 4 && x >= 8) || (x == 12 && y <= 8);
            const Uint32 expected = cross ? light : (x == 3 && y <= 10) ? glass : y == 12 ? mirror : black;
            EXPECT_EQ(got, expected) << x << "," << y;
        }
    }
    presentFrame(s, image, DisplaySettings{}, nullptr, lights, WindowView::standard(side, side), rgb);
    EXPECT_EQ(reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + 4 * s->pitch)[12], black);
    SDL_FreeSurface(s);
}

}  // namespace
