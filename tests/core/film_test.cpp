// Tests of the film: the exact splat of a decaying piece, the regions balanced by their work, and the same sums whatever the regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "float_bits.h"
#include "render/film.h"

namespace {

// Pixel (c, r)'s splat of one track over the whole picture, in double.
std::vector<Color> splatOf(const LightTrack& track, uint32_t width, uint32_t height) {
    std::vector<Color> sums(static_cast<size_t>(width) * height);
    splatTrack(track, PixelRect{0, 0, width, height}, [&](uint32_t c, uint32_t r, Color share) {
        Color& s = sums[static_cast<size_t>(r) * width + c];
        s.r += share.r, s.g += share.g, s.b += share.b;
    });
    return sums;
}

// A piece from x = 0.5 to 3.5 along row 0 crosses pixels 0 .. 3 over t in
// [0, 1/6], [1/6, 1/2], [1/2, 5/6], [5/6, 1].  With power P e^(−τ t) along
// it each pixel gets P (e^(−τ t0) − e^(−τ t1)) / τ, all of them P (1 − e^(−τ)) / τ;
// τ = 0 is the plain share P (t1 − t0), the same bits as a piece without
// decay; and a small τ is near it.
TEST(FilmSplat, ADecayingPieceAddsTheExactIntegralOfItsPowerOverEachPixelsShare) {
    const Color power{2.0f, 3.0f, 5.0f};
    const LightTrack plain{0.5f, 0.5f, 3.5f, 0.5f, power, Color{}};
    const LightTrack decaying{0.5f, 0.5f, 3.5f, 0.5f, power, Color{0.0f, 0.7f, 3.0f}};
    const LightTrack faint{0.5f, 0.5f, 3.5f, 0.5f, power, Color{1e-7f, 1e-7f, 1e-7f}};
    const std::vector<Color> p = splatOf(plain, 4, 1), d = splatOf(decaying, 4, 1), f = splatOf(faint, 4, 1);
    const double bounds[] = {0.0, 1.0 / 6, 0.5, 5.0 / 6, 1.0};
    double total[3] = {0, 0, 0};
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(sameBits(d[c].r, p[c].r)) << "pixel " << c << ": no decay, the plain share";
        const double taus[] = {0.7, 3.0};
        const float got[] = {d[c].g, d[c].b};
        const double P[] = {power.g, power.b};
        for (int k = 0; k < 2; ++k) {
            const double exact = P[k] * (std::exp(-taus[k] * bounds[c]) - std::exp(-taus[k] * bounds[c + 1])) / taus[k];
            EXPECT_NEAR(got[k], exact, 2e-6 * exact) << "pixel " << c << ", tau " << taus[k];
            total[k] += got[k];
        }
        EXPECT_NEAR(f[c].r, p[c].r, 1e-6 * p[c].r) << "pixel " << c << ": tau 1e-7 against none";
    }
    EXPECT_NEAR(total[0], power.g * (1 - std::exp(-0.7)) / 0.7, 1e-5);
    EXPECT_NEAR(total[1], power.b * (1 - std::exp(-3.0)) / 3.0, 1e-5);
}

// Regions tile the picture: every pixel in exactly one, each region of at
// least one cell, as many as asked for where there are cells enough; and
// balancing gives each region about an equal share of the work (within the
// heaviest cell row's and column's work, which a cut cannot split): work
// spread at random, all of it in one corner, none at all, and more regions
// asked for than cells.
TEST(SplatRegionsBalance, TheRegionsTileThePictureAndShareTheWork) {
    struct Case {
        const char* name;
        uint32_t width, height, count;
        int work;   // 0 none, 1 random, 2 in the top left corner
    };
    const Case cases[] = {{"random, 13", 256, 256, 13, 1}, {"random, 8, wide", 1920, 1080, 8, 1},
                          {"corner, 13", 256, 256, 13, 2}, {"corner, 64, wide", 1920, 1080, 64, 2},
                          {"none, 7", 100, 30, 7, 0},      {"more regions than cells", 20, 12, 30, 1}};
    std::mt19937 rng(3u);
    for (const Case& c : cases) {
        SplatRegions regions(c.width, c.height, c.count);
        const size_t cells = regions.cells();
        EXPECT_EQ(regions.count(), std::min<size_t>(c.count, cells)) << c.name;
        std::vector<uint64_t> work(cells, 0);
        for (uint32_t row = 0; row < regions.cellsDown(); ++row) {
            for (uint32_t column = 0; column < regions.cellsAcross(); ++column) {
                uint64_t& w = work[static_cast<size_t>(row) * regions.cellsAcross() + column];
                if (c.work == 1) w = rng() % 1000;
                if (c.work == 2 && row < regions.cellsDown() / 8 && column < regions.cellsAcross() / 8) w = 1000;
            }
        }
        regions.balance(work.data());
        std::vector<int> owner(static_cast<size_t>(c.width) * c.height, -1);
        uint64_t total = 0, heaviestRow = 0, heaviestColumn = 0;
        for (const uint64_t w : work) total += w;
        for (uint32_t row = 0; row < regions.cellsDown(); ++row) {
            uint64_t sum = 0;
            for (uint32_t column = 0; column < regions.cellsAcross(); ++column) sum += work[row * regions.cellsAcross() + column];
            heaviestRow = std::max(heaviestRow, sum);
        }
        for (uint32_t column = 0; column < regions.cellsAcross(); ++column) {
            uint64_t sum = 0;
            for (uint32_t row = 0; row < regions.cellsDown(); ++row) sum += work[row * regions.cellsAcross() + column];
            heaviestColumn = std::max(heaviestColumn, sum);
        }
        for (uint32_t region = 0; region < regions.count(); ++region) {
            const PixelRect rect = regions.rect(region);
            ASSERT_TRUE(rect.c0 < rect.c1 && rect.r0 < rect.r1 && rect.c1 <= c.width && rect.r1 <= c.height)
                << c.name << ": region " << region;
            uint64_t sum = 0;
            for (uint32_t r = rect.r0; r < rect.r1; ++r) {
                for (uint32_t col = rect.c0; col < rect.c1; ++col) {
                    int& o = owner[static_cast<size_t>(r) * c.width + col];
                    ASSERT_EQ(o, -1) << c.name << ": pixel " << col << ", " << r << " in two regions";
                    o = static_cast<int>(region);
                    if (r % SplatRegions::CELL == 0 && col % SplatRegions::CELL == 0) {
                        sum += work[(r / SplatRegions::CELL) * regions.cellsAcross() + col / SplatRegions::CELL];
                    }
                }
            }
            EXPECT_LE(sum, 2 * total / regions.count() + heaviestRow + heaviestColumn) << c.name << ": region " << region;
        }
        EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0) << c.name << ": pixels in no region";
    }
}

// A region's work is the pixels its splats add to in each cell, and a few
// more in the first cell each walks: a level track over 20 pixels of row 3
// from x = 2.5 (cells of 8: 6 pixels in the first, 8, then 6) and a steep
// one down column 9 over rows 0 .. 15 (two cells of 8), in one region of
// the whole picture and in another of its right part only.
TEST(SplatRegionsWork, EachCellCountsThePixelsItsSplatsAddTo) {
    SplatRegions whole(24, 16, 1);
    SplatList list;
    list.reserve(2, 2);
    list.addSplat(LightTrack{2.5f, 3.5f, 22.5f, 3.5f, Color{1.0f, 1.0f, 1.0f}, Color{}});
    list.addSplat(LightTrack{9.5f, 0.0f, 9.5f, 16.0f, Color{1.0f, 1.0f, 1.0f}, Color{}});
    list.bin(whole);
    std::vector<uint64_t> work(whole.cells(), 0);   // 3 × 2 cells
    countSplatWork(whole, 0, &list, 1, work.data());
    const uint64_t walk = work[0] - 6;   // the level track's first cell holds its walk
    EXPECT_GT(walk, 0u);
    EXPECT_EQ(work, (std::vector<uint64_t>{6 + walk, 8 + 8 + walk, 7, 0, 8, 0}));
}

// The film adds its lists' splats region by region; cut into one region,
// three, seven or thirty, and cut again unevenly, the sums are the same
// bits, decaying pieces among them.
TEST(FilmSplat, TheSumsAreTheSameBitsWhateverTheRegions) {
    const uint32_t width = 150, height = 90;
    std::mt19937 rng(9u);
    std::uniform_real_distribution<float> x(-5.0f, 155.0f), y(-5.0f, 95.0f), tau(0.0f, 2.0f);
    std::vector<LightTrack> tracks;
    for (int k = 0; k < 600; ++k) {
        LightTrack t{std::fmin(std::fmax(x(rng), 0.0f), 150.0f), std::fmin(std::fmax(y(rng), 0.0f), 90.0f),
                     std::fmin(std::fmax(x(rng), 0.0f), 150.0f), std::fmin(std::fmax(y(rng), 0.0f), 90.0f),
                     Color{0.3f, 0.2f, 0.1f}, Color{}};
        if (k % 3 == 0) t.decay = Color{tau(rng), 0.0f, tau(rng)};
        tracks.push_back(t);
    }
    std::vector<std::vector<double>> sums;
    for (const uint32_t count : {1u, 3u, 7u, 30u, 0u}) {
        SplatRegions regions(width, height, count == 0 ? 9 : count);
        if (count == 0) {
            std::vector<uint64_t> uneven(regions.cells(), 1);
            uneven[regions.cellsAcross() + 2] = 500;
            regions.balance(uneven.data());
        }
        Film film(width, height);
        std::vector<SplatList> lists(3);
        for (size_t j = 0; j < lists.size(); ++j) {
            lists[j].reserve(200, regions.count());
            for (size_t k = j * 200; k < (j + 1) * 200; ++k) lists[j].addSplat(tracks[k]);
            lists[j].bin(regions);
        }
        for (uint32_t region = 0; region < regions.count(); ++region) film.addSplats(regions, region, lists.data(), 3);
        std::vector<double> s(3 * film.pixels());
        for (size_t i = 0; i < s.size(); ++i) s[i] = film.sum(i);
        sums.push_back(s);
    }
    int lit = 0;
    for (size_t i = 0; i < sums[0].size(); ++i) {
        for (size_t k = 1; k < sums.size(); ++k) {
            ASSERT_TRUE(sameBits(static_cast<float>(sums[0][i]), static_cast<float>(sums[k][i])) &&
                        sums[0][i] == sums[k][i])
                << "pixel " << i / 3 << " channel " << i % 3 << ", cut " << k;
        }
        lit += sums[0][i] > 0;
    }
    EXPECT_GT(lit, static_cast<int>(sums[0].size()) / 2);
}

}  // namespace
