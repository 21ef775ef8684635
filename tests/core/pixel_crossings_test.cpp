// Tests of forEachPixelCrossed: each pixel's share of a segment, on a table of cases and against clipping to each pixel alone.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "render/pixel_crossings.h"

namespace {

struct Piece {
    uint32_t c;
    uint32_t r;
    double fraction;
};

std::vector<Piece> crossings(double x0, double y0, double x1, double y1, const PixelRect& rect) {
    std::vector<Piece> pieces;
    forEachPixelCrossed(x0, y0, x1, y1, rect,
                        [&](uint32_t c, uint32_t r, double fraction, double) { pieces.push_back(Piece{c, r, fraction}); });
    return pieces;
}

struct Case {
    const char* what;
    double x0, y0, x1, y1;
    std::vector<Piece> expected;   // in order along the segment
};

TEST(PixelCrossings, EachPixelGetsItsShareInOrderAlongTheSegment) {
    const PixelRect picture{0, 0, 4, 4};
    const double third = 1.0 / 3, sixth = 1.0 / 6;
    const Case cases[] = {
        {"along a row", 0.5, 1.5, 3.5, 1.5, {{0, 1, sixth}, {1, 1, third}, {2, 1, third}, {3, 1, sixth}}},
        {"down a column", 2.25, 0, 2.25, 4, {{2, 0, 0.25}, {2, 1, 0.25}, {2, 2, 0.25}, {2, 3, 0.25}}},
        {"up a column", 2.25, 4, 2.25, 0, {{2, 3, 0.25}, {2, 2, 0.25}, {2, 1, 0.25}, {2, 0, 0.25}}},
        {"the diagonal, through corners", 0, 0, 4, 4, {{0, 0, 0.25}, {1, 1, 0.25}, {2, 2, 0.25}, {3, 3, 0.25}}},
        {"the diagonal backwards", 4, 4, 0, 0, {{3, 3, 0.25}, {2, 2, 0.25}, {1, 1, 0.25}, {0, 0, 0.25}}},
        {"the other diagonal, through corners", 3.5, 0.5, 0.5, 3.5,
         {{3, 0, sixth}, {2, 1, third}, {1, 2, third}, {0, 3, sixth}}},
        {"starting and ending in one pixel", 1.2, 1.3, 1.7, 1.6, {{1, 1, 1.0}}},
        {"starting and ending inside, a shallow slope", 0.5, 0.5, 2.5, 1.5,
         {{0, 0, 0.25}, {1, 0, 0.25}, {1, 1, 0.25}, {2, 1, 0.25}}},
        {"from outside to outside, clipped", -2, 0.5, 6, 0.5,
         {{0, 0, 0.125}, {1, 0, 0.125}, {2, 0, 0.125}, {3, 0, 0.125}}},
        {"from inside to outside", 3.5, 3.5, 3.5, 10, {{3, 3, 0.5 / 6.5}}},
        {"outside the picture", -2, -1, -1, 5, {}},
        {"beyond a corner", 3, 5, 5, 3, {}},
        {"zero length", 1.5, 1.5, 1.5, 1.5, {}},
        {"along a row edge: the row below it", 0, 2, 4, 2, {{0, 2, 0.25}, {1, 2, 0.25}, {2, 2, 0.25}, {3, 2, 0.25}}},
        {"along a column edge, upwards: the column right of it", 2, 3.5, 2, 0.5,
         {{2, 3, sixth}, {2, 2, third}, {2, 1, third}, {2, 0, sixth}}},
        {"along the picture's top edge", 1, 0, 3, 0, {{1, 0, 0.5}, {2, 0, 0.5}}},
        {"along the picture's bottom edge: outside", 1, 4, 3, 4, {}},
        {"along the picture's right edge: outside", 4, 1, 4, 3, {}},
        {"touching a corner only", 0, 2, 2, 0, {{0, 1, 0.5}, {1, 0, 0.5}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::vector<Piece> pieces = crossings(test.x0, test.y0, test.x1, test.y1, picture);
        ASSERT_EQ(pieces.size(), test.expected.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].c, test.expected[i].c) << "piece " << i;
            EXPECT_EQ(pieces[i].r, test.expected[i].r) << "piece " << i;
            EXPECT_NEAR(pieces[i].fraction, test.expected[i].fraction, 1e-15) << "piece " << i;
        }
    }
}

// Random segments over a 13 x 9 picture and beyond it, many through pixel
// corners (endpoints on the half-pixel grid): the walk's share of each pixel
// is what clipping the segment to that pixel alone gives, every pixel is met
// at most once, each step goes to a neighbour, and cutting the picture into
// tiles changes no pixel's share by a bit (in IEEE double arithmetic).
TEST(PixelCrossings, TheWalkAgreesWithClippingToEachPixelAndWithTiles) {
    const uint32_t width = 13, height = 9;
    const PixelRect picture{0, 0, width, height};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(-3.0, 16.0);
    std::uniform_int_distribution<int> halfGrid(-4, 32);
    for (int k = 0; k < 2000; ++k) {
        double p[4];
        for (double& v : p) v = k % 2 ? anywhere(random) : halfGrid(random) * 0.5;
        SCOPED_TRACE(::testing::Message() << "segment " << k << ": (" << p[0] << ", " << p[1] << ") to (" << p[2]
                                          << ", " << p[3] << ")");
        const std::vector<Piece> walk = crossings(p[0], p[1], p[2], p[3], picture);
        std::map<std::pair<uint32_t, uint32_t>, double> share;
        for (size_t i = 0; i < walk.size(); ++i) {
            const Piece& piece = walk[i];
            ASSERT_GT(piece.fraction, 0.0);
            ASSERT_TRUE(share.emplace(std::make_pair(piece.c, piece.r), piece.fraction).second) << "met twice";
            if (i > 0) {
                const int64_t dc = static_cast<int64_t>(piece.c) - walk[i - 1].c;
                const int64_t dr = static_cast<int64_t>(piece.r) - walk[i - 1].r;
                ASSERT_LE(std::abs(dc) + std::abs(dr), 2);
                ASSERT_GT(std::abs(dc) + std::abs(dr), 0);
            }
        }
        for (uint32_t r = 0; r < height; ++r) {
            for (uint32_t c = 0; c < width; ++c) {
                const std::vector<Piece> alone = crossings(p[0], p[1], p[2], p[3], PixelRect{c, r, c + 1, r + 1});
                const auto found = share.find({c, r});
                const double walked = found == share.end() ? 0.0 : found->second;
                const double clipped = alone.empty() ? 0.0 : alone[0].fraction;
                ASSERT_LE(alone.size(), 1u);
                ASSERT_NEAR(walked, clipped, 1e-12) << "pixel " << c << ", " << r;
            }
        }
        // Tiles of 4 x 4, cut at the right and bottom.
        std::map<std::pair<uint32_t, uint32_t>, double> tiled;
        for (uint32_t r0 = 0; r0 < height; r0 += 4) {
            for (uint32_t c0 = 0; c0 < width; c0 += 4) {
                const PixelRect tile{c0, r0, std::min(c0 + 4, width), std::min(r0 + 4, height)};
                for (const Piece& piece : crossings(p[0], p[1], p[2], p[3], tile)) {
                    ASSERT_TRUE(tiled.emplace(std::make_pair(piece.c, piece.r), piece.fraction).second);
                }
            }
        }
#if FLT_EVAL_METHOD == 0
        ASSERT_EQ(tiled, share);
#else
        // The x87 keeps doubles in registers with more bits, as the compiled code happens to: to rounding
        // (a piece of a rounding's length may move to a neighbour at a corner).
        for (const auto& [pixel, fraction] : share) ASSERT_NEAR(tiled[pixel], fraction, 1e-12);
        for (const auto& [pixel, fraction] : tiled) ASSERT_NEAR(share[pixel], fraction, 1e-12);
#endif
    }
}

}  // namespace
