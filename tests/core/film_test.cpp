// Tests of the film: the exact splat of a decaying piece, the bands balanced by their work, and the same sums whatever the bands.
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

// Balancing cuts the rows into the bands asked for, in order, each of at
// least one row, each band's work within one row's of an equal share
// (the cut falls on the row that reaches the share): spread work, one row
// holding most of it, none at all, and as many bands as rows.
TEST(SplatBandsBalance, EachBandTakesAboutAnEqualShareOfTheWork) {
    struct Case {
        const char* name;
        uint32_t height, count;
        std::vector<uint64_t> work;
    };
    std::mt19937 rng(3u);
    std::vector<uint64_t> spread(256), spike(90, 10), none(40, 0), ramp(17);
    for (uint64_t& w : spread) w = rng() % 1000;
    spike[45] = 100000;
    for (size_t r = 0; r < ramp.size(); ++r) ramp[r] = r * r;
    const Case cases[] = {{"spread", 256, 8, spread}, {"spread, 13 bands", 256, 13, spread},
                          {"one heavy row", 90, 5, spike}, {"no work", 40, 7, none},
                          {"a band per row", 17, 17, ramp}, {"more bands than rows", 17, 30, ramp}};
    for (const Case& c : cases) {
        SplatBands bands(c.height, c.count);
        EXPECT_EQ(bands.count(), std::min(c.height, c.count)) << c.name;
        bands.balance(c.work.data());
        uint64_t total = 0, heaviest = 0;
        for (const uint64_t w : c.work) total += w, heaviest = std::max(heaviest, w);
        ASSERT_EQ(bands.first(0), 0u) << c.name;
        ASSERT_EQ(bands.end(bands.count() - 1), c.height) << c.name;
        for (uint32_t b = 0; b < bands.count(); ++b) {
            ASSERT_LT(bands.first(b), bands.end(b)) << c.name << ": band " << b << " has no row";
            if (b + 1 < bands.count()) {
                ASSERT_EQ(bands.end(b), bands.first(b + 1)) << c.name;
            }
            uint64_t work = 0;
            for (uint32_t r = bands.first(b); r < bands.end(b); ++r) {
                EXPECT_EQ(bands.bandOf(r), b) << c.name << ": row " << r;
                work += c.work[r];
            }
            EXPECT_LE(static_cast<double>(work), static_cast<double>(total) / bands.count() + 2.0 * heaviest + 1)
                << c.name << ": band " << b;
        }
    }
}

// The film adds its lists' splats band by band; cut into one band, three
// or seven, and cut again unevenly, the sums are the same bits, decaying
// pieces among them.
TEST(FilmSplat, TheSumsAreTheSameBitsWhateverTheBands) {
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
    std::vector<uint64_t> uneven(height, 1);
    uneven[10] = 500;
    for (const uint32_t count : {1u, 3u, 7u, 0u}) {
        SplatBands bands(height, count == 0 ? 6 : count);
        if (count == 0) bands.balance(uneven.data());
        Film film(width, height);
        std::vector<SplatList> lists(3);
        for (size_t j = 0; j < lists.size(); ++j) {
            lists[j].reserve(200, bands.count());
            for (size_t k = j * 200; k < (j + 1) * 200; ++k) lists[j].addSplat(tracks[k]);
            lists[j].bin(bands);
        }
        for (uint32_t band = 0; band < bands.count(); ++band) film.addSplats(bands, band, lists.data(), 3);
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
