// Unit tests of renderPass: which pixels each pass writes, the phase it leaves, and where each pixel is traced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "float_bits.h"
#include "window/estimator.h"
#include "image/image.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

namespace {

// Never an estimate: estimates are sums of non-negative colours.
const Color SENTINEL{-7.0f, -7.0f, -7.0f};

void fill(Image& image, const Color& color) {
    for (uint32_t i = 0; i < image.width * image.height; ++i) image.pixels[i] = color;
}

bool isSentinel(const Color& c) {
    return bitsOf(c.r) == bitsOf(SENTINEL.r) && bitsOf(c.g) == bitsOf(SENTINEL.g) && bitsOf(c.b) == bitsOf(SENTINEL.b);
}

class RenderPassTest : public testing::Test {
protected:
    void SetUp() override { restartRenderPasses(); }
    void TearDown() override { restartRenderPasses(); }
};

struct ImageSize {
    uint32_t width, height;
};

void PrintTo(const ImageSize& size, std::ostream* os) { *os << size.width << "x" << size.height; }

class RenderPassCoverage : public RenderPassTest, public testing::WithParamInterface<ImageSize> {};

// Over an empty scene every estimate is black, so a written pixel turns from
// the sentinel to zero.
TEST_P(RenderPassCoverage, FirstPassWritesAllThenSixteenPassesWriteEachPixelOnce) {
    const ImageSize size = GetParam();
    const Scene empty;
    Image image(size.width, size.height);

    fill(image, SENTINEL);
    renderPass(empty, image);
    for (uint32_t i = 0; i < size.width * size.height; ++i) ASSERT_FALSE(isSentinel(image.pixels[i])) << i;
    EXPECT_FALSE(renderPassState.firstPass);
    EXPECT_EQ(renderPassState.phaseX, 0);
    EXPECT_EQ(renderPassState.phaseY, 0);

    std::vector<int> writes(size.width * size.height, 0);
    for (int pass = 0; pass < 16; ++pass) {
        const int phaseX = pass % 4, phaseY = pass / 4;   // the column offset moves fastest
        ASSERT_EQ(renderPassState.phaseX, phaseX);
        ASSERT_EQ(renderPassState.phaseY, phaseY);
        fill(image, SENTINEL);
        renderPass(empty, image);
        for (uint32_t r = 0; r < size.height; ++r) {
            for (uint32_t c = 0; c < size.width; ++c) {
                const bool written = !isSentinel(image.at(c, r));
                writes[r * size.width + c] += written;
                ASSERT_EQ(written, c % 4 == static_cast<uint32_t>(phaseX) && r % 4 == static_cast<uint32_t>(phaseY))
                    << "pass " << pass << " pixel (" << c << ", " << r << ")";
            }
        }
        if (pass == 0) {
            EXPECT_EQ(renderPassState.phaseX, 1);
            EXPECT_EQ(renderPassState.phaseY, 0);
        }
    }
    for (uint32_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i], 1) << "pixel index " << i;
    EXPECT_EQ(renderPassState.phaseX, 0);
    EXPECT_EQ(renderPassState.phaseY, 0);
    EXPECT_FALSE(renderPassState.firstPass);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderPassCoverage,
                         testing::Values(ImageSize{256, 256}, ImageSize{2, 256}, ImageSize{256, 3},
                                         ImageSize{5, 7}, ImageSize{1, 1}),
                         [](const testing::TestParamInfo<ImageSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Replays, from srand(1), the estimates of the pixels (phaseX + step k,
// phaseY + step j) in visiting order, each traced at (x0 / width, 1 − y0 / height)
// where (x0, y0) is the pixel itself or, with atBlockCorner, the corner of its block.
std::vector<Color> replayPass(const Scene& scene, const Image& image, int step, int phaseX, int phaseY,
                              bool atBlockCorner) {
    std::srand(1);
    std::vector<Color> estimates;
    const float width = static_cast<float>(image.width), height = static_cast<float>(image.height);
    for (uint32_t r = phaseY; r < image.height; r += step) {
        for (uint32_t c = phaseX; c < image.width; c += step) {
            const uint32_t x0 = atBlockCorner ? c - phaseX : c;
            const uint32_t y0 = atBlockCorner ? r - phaseY : r;
            estimates.push_back(
                estimateRadiance(scene, static_cast<float>(x0) / width, 1.0f - static_cast<float>(y0) / height));
        }
    }
    return estimates;
}

std::vector<Color> visitedPixels(const Image& image, int step, int phaseX, int phaseY) {
    std::vector<Color> pixels;
    for (uint32_t r = phaseY; r < image.height; r += step) {
        for (uint32_t c = phaseX; c < image.width; c += step) pixels.push_back(image.at(c, r));
    }
    return pixels;
}

void expectSameEstimates(const std::vector<Color>& actual, const std::vector<Color>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) ASSERT_TRUE(sameBits(actual[i], expected[i])) << "visit " << i;
}

// With srand(1) before each pass and before its replay, the pass must give
// exactly the estimates at the pixels' own positions, in visiting order.
void expectPassesTraceOwnPositions(const Scene& scene) {
    restartRenderPasses();
    Image image(256, 256);

    std::srand(1);
    renderPass(scene, image);
    expectSameEstimates(visitedPixels(image, 1, 0, 0), replayPass(scene, image, 1, 0, 0, false));

    int differsFromCorner = 0;
    for (int pass = 0; pass < 16; ++pass) {
        const int phaseX = pass % 4, phaseY = pass / 4;
        std::srand(1);
        renderPass(scene, image);
        const std::vector<Color> actual = visitedPixels(image, 4, phaseX, phaseY);
        expectSameEstimates(actual, replayPass(scene, image, 4, phaseX, phaseY, false));
        if (pass == 5) {
            // Tracing the block's corner instead would give other values here.
            const std::vector<Color> corner = replayPass(scene, image, 4, phaseX, phaseY, true);
            for (size_t i = 0; i < actual.size(); ++i) {
                differsFromCorner += bitsOf(actual[i].r) != bitsOf(corner[i].r);
            }
        }
    }
    EXPECT_GT(differsFromCorner, 100);
}

// The demo scene, and one of six segments (more than four take another path).
TEST_F(RenderPassTest, EveryPassTracesEachPixelAtItsOwnPositionInVisitingOrder) {
    Scene demo;
    buildDemoScene(demo, LightPosition{0.1f, 0.2f});
    expectPassesTraceOwnPositions(demo);

    Scene six;
    six.addSegment({-0.124f, -0.2f, 0.124f, -0.2f, {1.0f, 0.25f, 0.25f}, false});
    six.addSegment({-0.5f, -0.4f, 0.5f, -0.4f, {0.25f, 1.0f, 0.25f}, false});
    six.addSegment({0.45f, -0.45f, 0.45f, 0.45f, {0.5f, 0.5f, 1.0f}, false});
    six.addSegment({0.0f, 0.0f, 0.2f, 0.1f, {0.9f, 0.8f, 0.1f}, false});
    six.addLight({-0.45f, 0.45f, -0.45f, -0.1f, {2.0f, 2.0f, 2.0f}, true});
    six.addLight({-0.3f, 0.35f, 0.1f, 0.3f, {4, 4, 4}, true});
    six.prepare();
    ASSERT_EQ(six.preparedCount, 6u);
    expectPassesTraceOwnPositions(six);
}

}  // namespace
