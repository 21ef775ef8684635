// Light positions far out of view, as floods of extreme drags produce them: the picture stays finite and valid.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>

#include "image/image.h"
#include "presenter/presenter.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

namespace {

constexpr uint32_t SIZE = 256;

struct Far {
    const char* name;
    LightPosition light;
};

// Test names and failure messages show the position's name, not its bytes.
void PrintTo(const Far& far, std::ostream* os) { *os << far.name; }

// (328.17, 328.17) is where balanced +-32767 drags swing to; (32789758, -32789758) is where 100 000 drags of
// (+32767, +32767) end; from about 1.7e7 on the bar's endpoints x +- 0.1 round to the same float and it has no
// length at all.
const Far POSITIONS[] = {
    {"start", {0.5f, 0.5f}},
    {"swing", {328.17f, 328.17f}},
    {"right_up", {3e5f, 3e5f}},
    {"left_down", {-3e5f, -3e5f}},
    {"right_down", {3e5f, -3e5f}},
    {"outward_flood", {32789758.0f, -32789758.0f}},
    {"huge", {1e30f, 1e30f}},
    {"largest", {FLT_MAX, -FLT_MAX}},
};

// A pixel byte is the mean of eight samples, each adding 0, 1 or 4 to a channel, clamped and scaled: k/8 of 255.
std::set<int> possibleBytes() {
    std::set<int> bytes;
    for (int k = 0; k <= 8; ++k) bytes.insert(static_cast<int>(k / 8.0 * 255.0));
    return bytes;
}

class FarLight : public testing::TestWithParam<Far> {};

// The full-resolution pass and the sixteen interleaved ones after it: every pixel traced twice, bounce rays
// leaving from points far out included.
TEST_P(FarLight, RendersFiniteNonNegativeEstimatesThatPresentAsValidBytes) {
    Scene scene;
    buildDemoScene(scene, GetParam().light);
    Image image(SIZE, SIZE);
    RenderPassState passes;
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, SIZE, SIZE, 32, 0xff0000, 0xff00, 0xff, 0);
    ASSERT_NE(surface, nullptr);
    const std::set<int> bytes = possibleBytes();

    for (int pass = 0; pass <= INTERLEAVE_STEP * INTERLEAVE_STEP; ++pass) {
        renderPass(scene, image, passes);
        uint32_t bad = 0;
        for (uint32_t i = 0; i < SIZE * SIZE; ++i) {
            const Color& c = image.pixels[i];
            for (float v : {c.r, c.g, c.b}) bad += !(std::isfinite(v) && v >= 0.0f);
        }
        ASSERT_EQ(bad, 0u) << "pass " << pass;
    }
    presentImage(surface, image);
    const uint32_t* words = static_cast<const uint32_t*>(surface->pixels);
    for (uint32_t i = 0; i < SIZE * SIZE; ++i) {
        const uint32_t word = words[(i / SIZE) * (surface->pitch / 4) + i % SIZE];
        for (int shift : {16, 8, 0}) ASSERT_EQ(bytes.count((word >> shift) & 0xff), 1u) << "pixel " << i;
    }
    SDL_FreeSurface(surface);
}

INSTANTIATE_TEST_SUITE_P(Positions, FarLight, testing::ValuesIn(POSITIONS),
                         [](const testing::TestParamInfo<Far>& info) { return std::string(info.param.name); });

// Past the largest float the drag rounds back to it: no drag reaches infinity, in either direction.
TEST(FarLight, DragsNeverReachInfinity) {
    LightPosition light{FLT_MAX, -FLT_MAX};
    for (int i = 0; i < 1000; ++i) dragLight(light, 32767, 32767);
    EXPECT_EQ(light.x, FLT_MAX);
    EXPECT_EQ(light.y, -FLT_MAX);
    light = LightPosition{-FLT_MAX, FLT_MAX};
    for (int i = 0; i < 1000; ++i) dragLight(light, -32768, -32768);
    EXPECT_EQ(light.x, -FLT_MAX);
    EXPECT_EQ(light.y, FLT_MAX);
}

}  // namespace
