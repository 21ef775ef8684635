// Tests of the engine's direction source: Philox against Random123, each word's direction, and the distributions of free and bounce directions.
#include <gtest/gtest.h>

#include <Random123/philox.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/pixel_sampler.h"
#include "statistics.h"

namespace {

// Checks the random directions in layers, so that a failure points at the lowest broken one. Raw
// Philox blocks are compared with fixed vectors and with Random123, then directionOfWord is
// compared with the angle recomputed in double from the word's bits. Last, PixelSampler's free and
// bounce directions are counted into histograms, which chiSquare reduces to one number to hold
// against a bound from the shared BUDGET. Seeds, pixels and passes are fixed, so a run repeats the
// same draws.
constexpr double PI = 3.141592653589793;

// The file's seven histograms (two of directions, five of bounces) share its
// failure budget (tests/support/statistics.h); one of `cells` cells has
// cells − 1 degrees of freedom.
const stats::Budget BUDGET(7);
double chiSquareBound(int cells) { return BUDGET.chiSquareBound(cells - 1); }

// Pearson's statistic against a flat distribution: every cell is expected to hold the same count,
// which must not be zero because it divides. With 100 expected, a cell holding 110 adds 10 * 10 /
// 100 = 1.
double chiSquare(const std::vector<double>& counts, double expectedEach) {
    double sum = 0;
    for (const double c : counts) sum += (c - expectedEach) * (c - expectedEach) / expectedEach;
    return sum;
}

// Widened to double first, so that the angle adds no float rounding of its own to the errors
// measured. The result lies in [−π, π], with both ends the same direction.
double angleOf(Direction d) { return std::atan2(static_cast<double>(d.y), static_cast<double>(d.x)); }

TEST(Philox, KnownAnswersOfItsAuthors) {
    struct Case {
        uint32_t counter[4];
        uint32_t key[2];
        uint32_t expected[4];
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
        {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, {0xffffffff, 0xffffffff},
         {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
        {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344}, {0xa4093822, 0x299f31d0},
         {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
    };
    for (const Case& c : cases) {
        uint32_t out[4];
        philoxBlocks<1>(c.counter, c.key[0], c.key[1], out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << "word " << i;
    }
}

TEST(Philox, AgreesWithRandom123AndBlocksAreConsecutiveCounters) {
    r123::Philox4x32 reference;
    uint32_t state = 12345;
    // A small generator local to the test. Its calls run in a fixed order, since a braced list is
    // evaluated left to right, so the trial number in a failure message identifies the inputs.
    auto word = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 2000; ++trial) {
        // Trial 0 forces the wrap: its three blocks have third words 0xffffffff, 0 and 1, and the
        // fourth word must get no carry.
        const uint32_t counter[4] = {word(), word(), trial == 0 ? 0xffffffffu : word(), word()};
        const uint32_t key0 = word(), key1 = word();
        uint32_t out[12];
        philoxBlocks<3>(counter, key0, key1, out);
        for (uint32_t b = 0; b < 3; ++b) {
            // The third counter word wraps around like Random123's own arithmetic.
            const r123::Philox4x32::ctr_type c = {{counter[0], counter[1], counter[2] + b, counter[3]}};
            const r123::Philox4x32::key_type k = {{key0, key1}};
            const r123::Philox4x32::ctr_type expected = reference(c, k);
            for (int i = 0; i < 4; ++i) ASSERT_EQ(out[4 * b + i], expected[i]) << "trial " << trial << " block " << b;
        }
    }
}

TEST(DirectionOfWord, QuadrantCentresAndEndsAreExactOrNearest) {
    struct Case {
        uint32_t word;
        double angle;
    };
    // f = 1/2 gives φ = 0, so the centres of the quadrants are exact axes.
    const Case cases[] = {
        {0x20000000u, 0.0},        {0x60000000u, PI / 2},       {0xA0000000u, PI},
        {0xE0000000u, -PI / 2},    {0x00000000u, -PI / 4},      {0x3FFFFFFFu, PI / 4},
        {0x40000000u, PI / 4},     {0xC0000000u, -3 * PI / 4},  {0xFFFFFFC0u, -PI / 4},
    };
    for (const Case& c : cases) {
        const Direction d = directionOfWord(c.word);
        EXPECT_NEAR(d.x, std::cos(c.angle), 2e-7) << std::hex << c.word;
        EXPECT_NEAR(d.y, std::sin(c.angle), 2e-7) << std::hex << c.word;
    }
    // Exact equality here, because the tolerance above would also pass an axis that is one float
    // step short of 1.
    EXPECT_EQ(directionOfWord(0x20000000u).x, 1.0f);
    EXPECT_EQ(directionOfWord(0x20000000u).y, 0.0f);
    EXPECT_EQ(directionOfWord(0x60000000u).y, 1.0f);
    EXPECT_EQ(directionOfWord(0xA0000000u).x, -1.0f);
    EXPECT_EQ(directionOfWord(0xE0000000u).y, -1.0f);
}

TEST(DirectionOfWord, EveryWordIsAUnitVectorAtItsAngleToFloatAccuracy) {
    // Words spread over all quadrants and fractions, the lowest six bits (unused) varying too.
    for (uint64_t w = 0; w < (1ull << 32); w += 40503) {
        const uint32_t u = static_cast<uint32_t>(w);
        const Direction d = directionOfWord(u);
        const double f = static_cast<double>((u >> 6) & 0xFFFFFFu) / 16777216.0;
        const double expected = (u >> 30) * (PI / 2) + (f - 0.5) * (PI / 2);
        // The expected angle runs up to 7π/4 while atan2 stops at π, so whole turns have to be
        // removed. For 0xE0000000 they are 3π/2 and −π/2: the difference of −2π becomes 0.
        const double error = std::remainder(angleOf(d) - expected, 2 * PI);
        ASSERT_LT(std::fabs(error), 2e-7) << std::hex << u;
        ASSERT_NEAR(std::hypot(static_cast<double>(d.x), static_cast<double>(d.y)), 1.0, 3e-7) << std::hex << u;
    }
}

// Directions drawn as the engine draws them: a pass of many pixels, each taking `perPixel`.
template <class Draw>
void drawFromPixels(uint64_t seed, uint32_t pixels, uint32_t perPixel, Draw draw) {
    for (uint32_t pixel = 0; pixel < pixels; ++pixel) {
        // A fresh sampler for each pixel, so its draws start from the beginning. perPixel counts
        // calls of draw, which may take more than one direction each.
        PixelSampler sampler(seed, pixel, 7);
        for (uint32_t i = 0; i < perPixel; ++i) draw(sampler);
    }
}

TEST(PixelSampler, DirectionsAreUniformAndSuccessiveOnesIndependent) {
    constexpr int BINS = 64;
    constexpr int PAIR_BINS = 8;   // an 8 x 8 table of (this direction, the next)
    std::vector<double> counts(BINS, 0.0), pairs(PAIR_BINS * PAIR_BINS, 0.0);
    const uint32_t pixels = 1 << 15, perPixel = 20;   // past two refills of a pixel
    auto bin = [](Direction d, int bins) {
        // An angle of exactly π gives b = bins, one past the end, so it is put in the last bin.
        const int b = static_cast<int>(std::floor((angleOf(d) + PI) / (2 * PI) * bins));
        return b < 0 ? 0 : b >= bins ? bins - 1 : b;
    };
    // Half of perPixel, as each call takes two directions. The pairs do not overlap, so the
    // table's total is draws / 2: 327680 pairs over 64 cells, 5120 expected in each.
    drawFromPixels(3, pixels, perPixel / 2, [&](PixelSampler& sampler) {
        const Direction a = sampler.next(), b = sampler.next();
        counts[bin(a, BINS)] += 1;
        counts[bin(b, BINS)] += 1;
        pairs[bin(a, PAIR_BINS) * PAIR_BINS + bin(b, PAIR_BINS)] += 1;
    });
    const double draws = static_cast<double>(pixels) * perPixel;
    EXPECT_LT(chiSquare(counts, draws / BINS), chiSquareBound(BINS));
    EXPECT_LT(chiSquare(pairs, draws / 2 / (PAIR_BINS * PAIR_BINS)), chiSquareBound(PAIR_BINS * PAIR_BINS));
}

TEST(PixelSampler, ADirectionIsAPureFunctionOfSeedPixelPassAndDraw) {
    auto first = [](uint64_t seed, uint32_t pixel, uint32_t pass) {
        PixelSampler sampler(seed, pixel, pass);
        std::vector<float> out;
        for (int i = 0; i < 10; ++i) {
            const Direction d = sampler.next();
            out.insert(out.end(), {d.x, d.y});
        }
        return out;
    };
    const std::vector<float> base = first(0, 5, 1);
    EXPECT_EQ(first(0, 5, 1), base);
    // Each variant changes one input of the base; 1ull << 32 changes only the seed's upper half,
    // so a sampler that dropped it would fail.
    for (const auto& other : {first(1, 5, 1), first(1ull << 32, 5, 1), first(0, 6, 1), first(0, 5, 2)}) {
        int same = 0;
        for (size_t i = 0; i < base.size(); ++i) same += other[i] == base[i];
        // Of the 20 floats compared, up to two may coincide by chance.
        EXPECT_LT(same, 3);
    }
}

TEST(PixelSampler, BounceDirectionsAreUniformOnTheHalfFacingTheNormal) {
    constexpr int BINS = 32;
    const float s = std::sqrt(0.5f);
    // Unit vectors along axes, on a diagonal and oblique. Each fills one histogram, so adding a
    // normal means raising the count given to BUDGET.
    const Direction normals[] = {{1, 0}, {0, -1}, {s, s}, {-0.6f, 0.8f}, {0.28f, -0.96f}};
    for (const Direction n : normals) {
        std::vector<double> counts(BINS, 0.0);
        const uint32_t pixels = 1 << 14, perPixel = 12;
        drawFromPixels(11, pixels, perPixel, [&](PixelSampler& sampler) {
            const Direction d = sampler.nextAbove(n.x, n.y);
            const double along = static_cast<double>(n.x) * d.x + static_cast<double>(n.y) * d.y;
            // A mirrored direction is rounded component by component, so one
            // drawn almost along the line may end a few float steps below it.
            ASSERT_GE(along, -3e-7);
            ASSERT_NEAR(std::hypot(static_cast<double>(d.x), static_cast<double>(d.y)), 1.0, 1e-6);
            // The angle from the normal, in (−π/2, π/2).
            const double across = static_cast<double>(n.x) * d.y - static_cast<double>(n.y) * d.x;
            const double angle = std::atan2(across, along);
            const int b = static_cast<int>(std::floor((angle + PI / 2) / PI * BINS));
            // Rounding can leave a direction slightly below the line, with an angle just outside
            // ±π/2, and the clamp keeps its index inside the histogram.
            counts[b < 0 ? 0 : b >= BINS ? BINS - 1 : b] += 1;
        });
        EXPECT_LT(chiSquare(counts, static_cast<double>(pixels) * perPixel / BINS), chiSquareBound(BINS))
            << "normal " << n.x << ", " << n.y;
    }
}

}  // namespace
