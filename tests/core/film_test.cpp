// Tests of the film: the exact splat of a decaying piece, the tiles a piece is binned in, and the same sums whatever the tiles.
#include <gtest/gtest.h>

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

// Every tile forEachTileTouched visits is visited once, and no track visits
// more than mostTilesTouched: long, steep and shallow tracks, along tile
// borders and through corners, on grids of one to many tiles.
TEST(FilmBins, NoTrackIsBinnedInMoreTilesThanTheBound) {
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const uint32_t side : {4u, 32u}) {
        for (const auto& grid : {std::pair<uint32_t, uint32_t>{1, 1}, {5, 3}, {3, 9}, {2, 9}, {30, 17}}) {
            const uint32_t across = grid.first, down = grid.second;
            const float w = static_cast<float>(across * side), h = static_cast<float>(down * side);
            std::vector<LightTrack> tracks = {{0, 0, w, h, {}}, {w, 0, 0, h, {}}, {0, 0, w, 1, {}},
                                              {0, 0, 1, h, {}}, {0, h, w, h, {}}, {static_cast<float>(side), 0,
                                              static_cast<float>(side), h, {}}};
            // Steep across a column border, within the margin of it: both columns, every row.
            for (uint32_t column = 1; column < across; ++column) {
                const float border = static_cast<float>(column * side);
                tracks.push_back({border - 0.001f, 0, border + 0.001f, h, {}});
                tracks.push_back({border + 0.001f, h, border - 0.001f, 0, {}});
            }
            for (int k = 0; k < 3000; ++k) {
                tracks.push_back({w * unit(rng), h * unit(rng), w * unit(rng), h * unit(rng), {}});
            }
            for (const LightTrack& track : tracks) {
                std::vector<int> visits(across * down, 0);
                size_t total = 0;
                forEachTileTouched(track, side, across, down, [&](uint32_t tile) {
                    ++visits[tile];
                    ++total;
                });
                EXPECT_LE(total, mostTilesTouched(across, down));
                for (const int v : visits) EXPECT_LE(v, 1);
            }
        }
    }
}

// The film adds its lists' splats tile by tile; cut into tiles of 64 or of
// 32 pixels, the sums are the same bits, decaying pieces among them.
TEST(FilmSplat, TheSumsAreTheSameBitsWhateverTheTiles) {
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
    for (const uint32_t side : {LARGE_SPLAT_TILE, SMALL_SPLAT_TILE}) {
        Film film(width, height, side);
        std::vector<SplatList> lists(3);
        for (size_t j = 0; j < lists.size(); ++j) {
            film.reserveSplats(lists[j], 200);
            for (size_t k = j * 200; k < (j + 1) * 200; ++k) lists[j].addSplat(tracks[k]);
            lists[j].bin();
        }
        for (uint32_t tile = 0; tile < film.tiles(); ++tile) film.addSplats(tile, lists.data(), 3);
        std::vector<double> s(3 * film.pixels());
        for (size_t i = 0; i < s.size(); ++i) s[i] = film.sum(i);
        sums.push_back(s);
    }
    int lit = 0;
    for (size_t i = 0; i < sums[0].size(); ++i) {
        ASSERT_TRUE(sameBits(static_cast<float>(sums[0][i]), static_cast<float>(sums[1][i])) && sums[0][i] == sums[1][i])
            << "pixel " << i / 3 << " channel " << i % 3;
        lit += sums[0][i] > 0;
    }
    EXPECT_GT(lit, static_cast<int>(sums[0].size()) / 2);
}

}  // namespace
