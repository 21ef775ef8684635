// Unit tests of presentImage on real in-memory SDL surfaces, including the must-lock path (locks counted and
// refused by the seam library this executable links first).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "image/image.h"
#include "presenter/presenter.h"
#include "seam_control.h"

namespace {

constexpr Uint32 SENTINEL = 0xdeadbeefu;

struct ChannelLayout {
    std::string name;
    Uint32 rMask, gMask, bMask, aMask;
    int rShift, gShift, bShift;
};

// Test names and failure messages show the layout's name, not its bytes.
void PrintTo(const ChannelLayout& layout, std::ostream* os) { *os << layout.name; }

const ChannelLayout ARGB{"ARGB", 0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u, 16, 8, 0};
const ChannelLayout ABGR{"ABGR", 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u, 0, 8, 16};
const ChannelLayout BGRX{"BGRX", 0x0000ff00u, 0x00ff0000u, 0xff000000u, 0x00000000u, 8, 16, 24};

// The word SDL_MapRGB gives for the three bytes in this layout (alpha opaque).
Uint32 wordFor(const ChannelLayout& layout, Uint8 r, Uint8 g, Uint8 b) {
    return (Uint32{r} << layout.rShift) | (Uint32{g} << layout.gShift) | (Uint32{b} << layout.bShift) |
           layout.aMask;
}

// A surface over a buffer the test owns, so that padding and guard words can be checked.
struct BufferSurface {
    std::vector<Uint32> words;
    SDL_Surface* surface = nullptr;

    BufferSurface(int width, int height, int pitchWords, const ChannelLayout& layout, int extraRows = 0)
        : words(static_cast<size_t>(pitchWords) * (height + extraRows) + 16, SENTINEL) {
        surface = SDL_CreateRGBSurfaceFrom(words.data(), width, height, 32, pitchWords * 4, layout.rMask,
                                           layout.gMask, layout.bMask, layout.aMask);
    }
    ~BufferSurface() { SDL_FreeSurface(surface); }
    BufferSurface(const BufferSurface&) = delete;
    BufferSurface& operator=(const BufferSurface&) = delete;
};

// Channel value whose byte is exactly k (v × 255 lands in the middle of [k, k + 1)).
float channelFor(int k) { return (static_cast<float>(k) + 0.5f) / 255.0f; }

// Pixel (x, y) of the image gets bytes (x, y, 7 + x + 16 y): every pixel differs.
void fillDistinct(Image& image) {
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            image.at(x, y) = Color{channelFor(x), channelFor(y), channelFor(7 + x + 16 * y)};
        }
    }
}

Uint32 distinctWord(const ChannelLayout& layout, uint32_t x, uint32_t y) {
    return wordFor(layout, static_cast<Uint8>(x), static_cast<Uint8>(y), static_cast<Uint8>(7 + x + 16 * y));
}

class PresenterTest : public testing::Test {
protected:
    void SetUp() override { before = segtraceSeamLockCounts(); }
    void TearDown() override { unsetenv("SEGTRACE_SEAM_FAIL_LOCK"); }
    static void refuseLocks() { setenv("SEGTRACE_SEAM_FAIL_LOCK", "all", 1); }
    // The presenter's lock and unlock calls since the test started.
    unsigned long locks() const { return segtraceSeamLockCounts().locks - before.locks; }
    unsigned long unlocks() const { return segtraceSeamLockCounts().unlocks - before.unlocks; }
    SeamLockCounts before{};
};

class PresenterLayout : public PresenterTest, public testing::WithParamInterface<ChannelLayout> {};

TEST_P(PresenterLayout, ClampsAndTruncatesEachChannelIntoTheSurfaceOrder) {
    const ChannelLayout& layout = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Color color;
        Uint8 r, g, b;
    };
    const Case cases[] = {
        {{2.5f, 0.5f, -1.0f}, 255, 127, 0},
        {{1.0f, 0.999f, 0.0039f}, 255, 254, 0},
        {{nan, 0.25f, -nan}, 0, 63, 0},
        {{inf, -inf, -0.0f}, 255, 0, 0},
        {{0.1f, 0.2f, 0.3f}, 25, 51, 76},
        {{1.0f / 255.0f, 0.99999994f, 4.0f}, 1, 254, 255},
    };
    const int n = static_cast<int>(std::size(cases));
    SDL_Surface* surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, n, 1, 32, layout.rMask, layout.gMask, layout.bMask, layout.aMask);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_FALSE(SDL_MUSTLOCK(surface));
    Image image(n, 1);
    for (int i = 0; i < n; ++i) image.at(i, 0) = cases[i].color;

    presentImage(surface, image);

    const Uint32* words = static_cast<const Uint32*>(surface->pixels);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(words[i], wordFor(layout, cases[i].r, cases[i].g, cases[i].b)) << "case " << i;
        EXPECT_EQ(words[i], SDL_MapRGB(surface->format, cases[i].r, cases[i].g, cases[i].b)) << "case " << i;
    }
    EXPECT_EQ(locks(), 0u);
    EXPECT_EQ(unlocks(), 0u);
    SDL_FreeSurface(surface);
}

INSTANTIATE_TEST_SUITE_P(ChannelOrders, PresenterLayout, testing::Values(ARGB, ABGR, BGRX),
                         [](const testing::TestParamInfo<ChannelLayout>& info) { return info.param.name; });

TEST_F(PresenterTest, FreshImagePresentsAsBlack) {
    BufferSurface target(4, 3, 4, ARGB);
    ASSERT_NE(target.surface, nullptr) << SDL_GetError();
    const Image image(4, 3);
    presentImage(target.surface, image);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(target.words[i], wordFor(ARGB, 0, 0, 0)) << "word " << i;
    EXPECT_EQ(target.words[12], SENTINEL);
}

// Only the overlap of image and surface is written, at row × (pitch / 4) + column;
// padding at the end of each row and everything past the surface keep their value.
TEST_F(PresenterTest, WritesTheOverlapOfImageAndSurfaceHonouringThePitch) {
    struct Case {
        uint32_t imageWidth, imageHeight;
        int surfaceWidth, surfaceHeight, pitchWords;
    };
    const Case cases[] = {
        {4, 3, 4, 3, 4},   // same size, no padding
        {4, 3, 4, 3, 7},   // padded rows
        {3, 2, 5, 4, 8},   // image smaller than the surface
        {6, 5, 4, 3, 5},   // image larger than the surface
        {2, 5, 4, 3, 4},   // narrower but taller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "image " << c.imageWidth << "x" << c.imageHeight << ", surface "
                                        << c.surfaceWidth << "x" << c.surfaceHeight << " pitch "
                                        << c.pitchWords * 4);
        BufferSurface target(c.surfaceWidth, c.surfaceHeight, c.pitchWords, ABGR);
        ASSERT_NE(target.surface, nullptr) << SDL_GetError();
        Image image(c.imageWidth, c.imageHeight);
        fillDistinct(image);

        presentImage(target.surface, image);

        for (size_t i = 0; i < target.words.size(); ++i) {
            const uint32_t x = static_cast<uint32_t>(i % c.pitchWords);
            const uint32_t y = static_cast<uint32_t>(i / c.pitchWords);
            const bool written = x < static_cast<uint32_t>(c.surfaceWidth) && x < c.imageWidth &&
                                 y < static_cast<uint32_t>(c.surfaceHeight) && y < c.imageHeight;
            ASSERT_EQ(target.words[i], written ? distinctWord(ABGR, x, y) : SENTINEL) << "word " << i;
        }
    }
}

// An offset makes SDL_MUSTLOCK true; locking then moves surface->pixels by
// the offset, so the image must land behind it, written through the locked pointer.
TEST_F(PresenterTest, LocksAndUnlocksASurfaceThatMustBeLocked) {
    const int width = 3, height = 2, pitchWords = 4;
    BufferSurface target(width, height, pitchWords, ARGB, 1);
    ASSERT_NE(target.surface, nullptr) << SDL_GetError();
    target.surface->offset = pitchWords * 4;
    ASSERT_TRUE(SDL_MUSTLOCK(target.surface));
    Image image(width, height);
    fillDistinct(image);

    presentImage(target.surface, image);

    EXPECT_EQ(locks(), 1u);
    EXPECT_EQ(unlocks(), 1u);
    EXPECT_EQ(target.surface->locked, 0);
    EXPECT_EQ(target.surface->pixels, target.words.data());
    for (size_t i = 0; i < target.words.size(); ++i) {
        const uint32_t x = static_cast<uint32_t>(i % pitchWords);
        const int y = static_cast<int>(i / pitchWords) - 1;   // one row of offset
        const bool written = x < width && y >= 0 && y < height;
        EXPECT_EQ(target.words[i], written ? distinctWord(ARGB, x, y) : SENTINEL) << "word " << i;
    }
}

TEST_F(PresenterTest, FailedLockWritesNothingAndDoesNotUnlock) {
    BufferSurface target(3, 2, 4, ARGB, 1);
    ASSERT_NE(target.surface, nullptr) << SDL_GetError();
    target.surface->offset = 16;
    refuseLocks();
    Image image(3, 2);
    fillDistinct(image);

    presentImage(target.surface, image);

    EXPECT_EQ(locks(), 1u);
    EXPECT_EQ(unlocks(), 0u);
    for (size_t i = 0; i < target.words.size(); ++i) EXPECT_EQ(target.words[i], SENTINEL) << "word " << i;
}

}  // namespace
