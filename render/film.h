// Film: the converging picture's sums, added to by pixel samples (addSample) and by splats of light pieces binned by tile (addSplat).
//
// Each pixel's sum of each channel is kept as two floats, hi + lo, added to
// by a compensated (two-sum) addition: hi is the float sum and lo gathers
// what rounding hi lost, so hi + lo is the sum to some 48 bits, as good as a
// double for any number of passes here, in the same 24 bytes per pixel; and
// at the end the mean takes hi's place, so the picture needs no image of its
// own beside the sum (takeMean).  A block of passes summed from zero apart,
// as bh + bl, is folded into the sum (addBlock): bh by the compensated
// addition, then bl into what rounding lost.
//
// Samples belong to one pixel and are added by whoever renders that pixel.
// Splats are pieces of light paths that add to every pixel they cross, from
// any path: a thread records its splats in a SplatList of its own, which
// bins them by the film's splat tiles; then
// each tile adds, list by list in the order given and splat by splat in the
// order recorded, those that cross it (addSplats).  So each pixel adds the
// same numbers in the same order for any thread count and tile order.  A
// list holds at most the splats it was reserved for, and each of them is
// binned in at most mostTilesTouched tiles, so its bins are reserved once
// for all it can hold: no round of splats can overflow them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/color.h"
#include "image/image.h"
#include "render/pixel_crossings.h"

// The sides of the film's square tiles for splats: each tile looks at every
// splat binned in it, so they are large, but not so large that a picture
// has too few of them to share among the threads.
constexpr uint32_t LARGE_SPLAT_TILE = 64;
constexpr uint32_t SMALL_SPLAT_TILE = 32;

// A piece of a light path inside the picture, in pixel units (x = c the left
// edge of column c, y = r the top edge of row r, as forEachPixelCrossed
// takes them), and what it adds to a pixel per fraction of its length in
// the pixel.  Along the piece its power may decay: at fraction t of the way
// from (x0, y0) to (x1, y1) it is perFraction · e^(−decay t) per channel,
// decay = σ ℓ ≥ 0 (σ the medium's absorption per scene unit, ℓ the piece's
// length in scene units); 0 for a piece through empty space.
struct LightTrack {
    float x0, y0, x1, y1;
    Color perFraction;
    Color decay{};
};

namespace film_detail {

// hi + lo += x, with hi the rounded sum and lo gathering the rounding errors:
// Knuth's two-sum gives the error of hi + x exactly, whatever the magnitudes.
inline void addCompensated(float& hi, float& lo, float x) {
    const float sum = hi + x;
    const float xPart = sum - hi;
    const float hiPart = sum - xPart;
    lo += (hi - hiPart) + (x - xPart);
    hi = sum;
}

// A block's sum (bh + bl, added from zero) into the sum hi + lo.
inline void foldBlock(float& hi, float& lo, float bh, float bl) {
    addCompensated(hi, lo, bh);
    lo += bl;
}

// What a piece adds over its share [t0, t0 + fraction] of its length, per
// unit of perFraction:
//   ∫_{t0}^{t1} e^(−τ t) dt = (e^(−τ t0) − e^(−τ t1)) / τ
//                           = e^(−τ t0) · (−expm1(−τ (t1 − t0))) / τ,
// which tends to t1 − t0 as τ → 0 (expm1 keeps it exact for small τ, where
// the difference of exponentials would cancel).  τ = 0 is the plain share.
inline float decayedShare(double t0, double fraction, float tau) {
    if (tau == 0.0f) return static_cast<float>(fraction);
    const double tauD = tau;
    return static_cast<float>(std::exp(-tauD * t0) * -std::expm1(-tauD * fraction) / tauD);
}

}  // namespace film_detail

namespace film_detail {

// splatTrack's walk for a piece whose power decays: each share the exact integral.
template <class Add>
void splatDecaying(const LightTrack& track, const PixelRect& tile, Add&& add) {
    forEachPixelCrossed(track.x0, track.y0, track.x1, track.y1, tile,
                        [&](uint32_t c, uint32_t r, double fraction, double t0) {
                            add(c, r, Color{decayedShare(t0, fraction, track.decay.r) * track.perFraction.r,
                                            decayedShare(t0, fraction, track.decay.g) * track.perFraction.g,
                                            decayedShare(t0, fraction, track.decay.b) * track.perFraction.b});
                        });
}

}  // namespace film_detail

// Adds every pixel of `tile` the track crosses its share of the track, by
// add(c, r, color): fraction · perFraction where the track does not decay,
// else the exact integral of its decaying power over the pixel's share.
template <class Add>
void splatTrack(const LightTrack& track, const PixelRect& tile, Add&& add) {
    const float left = std::min(track.x0, track.x1), right = std::max(track.x0, track.x1);
    const float top = std::min(track.y0, track.y1), bottom = std::max(track.y0, track.y1);
    if (right < static_cast<float>(tile.c0) || left >= static_cast<float>(tile.c1) ||
        bottom < static_cast<float>(tile.r0) || top >= static_cast<float>(tile.r1)) {
        return;
    }
    if (track.decay.r != 0.0f || track.decay.g != 0.0f || track.decay.b != 0.0f) {
        film_detail::splatDecaying(track, tile, add);
        return;
    }
    forEachPixelCrossed(track.x0, track.y0, track.x1, track.y1, tile, [&](uint32_t c, uint32_t r, double fraction, double) {
        const float share = static_cast<float>(fraction);
        add(c, r, Color{share * track.perFraction.r, share * track.perFraction.g, share * track.perFraction.b});
    });
}

// Calls `visit(tile)` for every tile of side `side` (tile = row · across +
// column, of across × down tiles) that the track may cross, in order of
// column then row: for each column of tiles its span of the track, widened
// by `margin` pixels each way, gives the rows.  Every tile whose pixels
// splatTrack adds to is among them (a few more at the margins add nothing).
template <class Visit>
void forEachTileTouched(const LightTrack& track, uint32_t side, uint32_t across, uint32_t down, Visit&& visit) {
    constexpr double margin = 1.0 / 64;
    const double x0 = track.x0, y0 = track.y0, x1 = track.x1, y1 = track.y1;
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    auto tileOf = [&](double v, uint32_t count) {
        const double t = std::floor(v / side);
        return static_cast<uint32_t>(std::clamp(t, 0.0, static_cast<double>(count - 1)));
    };
    const uint32_t firstColumn = tileOf(left - margin, across), lastColumn = tileOf(right + margin, across);
    for (uint32_t column = firstColumn; column <= lastColumn; ++column) {
        // The track's y over the columns' x range (all of it when vertical).
        const double spanLeft = std::max(left, static_cast<double>(column) * side - margin);
        const double spanRight = std::min(right, static_cast<double>(column + 1) * side + margin);
        double ya = y0, yb = y1;
        if (x1 != x0) {
            ya = y0 + (spanLeft - x0) / (x1 - x0) * (y1 - y0);
            yb = y0 + (spanRight - x0) / (x1 - x0) * (y1 - y0);
        }
        const uint32_t firstRow = tileOf(std::min(ya, yb) - margin, down);
        const uint32_t lastRow = tileOf(std::max(ya, yb) + margin, down);
        for (uint32_t row = firstRow; row <= lastRow; ++row) visit(row * across + column);
    }
}

// The most tiles forEachTileTouched visits for one track: 2 down + 3 across.
// A column's rows are those of its span of the track, widened by the margin
// m = 1/64 pixel in x and in y, so at most (its span's y extent + 2m) / side
// + 2.  Over c columns the spans' x extents add to at most Δx + 2mc, so with
// slope |Δy/Δx| = k the rows add to at most (Δy + 2mkc + 2mc) / side + 2c.
// For c ≥ 3 the track spans at least c − 2 whole columns, Δx ≥ (c − 2) side,
// so 2mkc ≤ 2mΔy c / ((c − 2) side) ≤ 6mΔy / side ≤ Δy / 10 (side ≥ 1), and
// the rows add to under 1.1 down + 2.1 across + 2.  For c ≤ 2 each column
// has at most `down` rows (a steep track along a column border is in both,
// over all its rows).  So 2 down + 3 across bounds every case.
inline size_t mostTilesTouched(uint32_t across, uint32_t down) {
    return 2 * static_cast<size_t>(down) + 3 * static_cast<size_t>(across);
}

// One thread's splats, binned by the film's tiles as a counting sort: the
// tiles' counts, their sums as starts, then each splat's index placed in
// every tile it may cross, in the order recorded.
class SplatList {
public:
    // Room for `splats` splats on a film of across × down tiles of side `side`.
    void reserve(size_t splats, uint32_t side, uint32_t across, uint32_t down);

    // Forgets the splats.
    void clear() { tracks_.clear(); }
    // How many more splats fit.
    size_t room() const { return tracks_.capacity() - tracks_.size(); }
    // Records a splat: at most room() of them (never grows).
    void addSplat(const LightTrack& track) { tracks_.push_back(track); }
    const std::vector<LightTrack>& tracks() const { return tracks_; }

    // Bins the splats recorded by tile; after it, forTile lists them.
    void bin();
    // Calls visit(track) for every splat binned in `tile`, in the order recorded.
    template <class Visit>
    void forTile(uint32_t tile, Visit&& visit) const {
        for (uint32_t k = tileStart_[tile]; k < tileStart_[tile + 1]; ++k) visit(tracks_[entries_[k]]);
    }

private:
    uint32_t side_ = 0, across_ = 0, down_ = 0;
    std::vector<LightTrack> tracks_;
    std::vector<uint32_t> tileStart_;   // across × down + 1
    std::vector<uint32_t> tileFill_;
    std::vector<uint32_t> entries_;     // capacity × mostTilesTouched
};

class Film {
public:
    // A film of width × height pixels, every sum zero (std::bad_alloc if it
    // does not fit), whose splat tiles have side `splatTile`.  The tiles'
    // side changes no sum: each pixel's shares are the same bits however
    // the picture is cut (render/pixel_crossings.h).
    Film(uint32_t width, uint32_t height, uint32_t splatTile = LARGE_SPLAT_TILE);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    size_t pixels() const { return static_cast<size_t>(width_) * height_; }

    // Every sum zero.
    void clear();

    // One pixel's sum, to add many samples to it at a time: load, add, store.
    struct PixelSum {
        Color hi, lo;
        void add(Color L) {
            film_detail::addCompensated(hi.r, lo.r, L.r);
            film_detail::addCompensated(hi.g, lo.g, L.g);
            film_detail::addCompensated(hi.b, lo.b, L.b);
        }
        // Folds in a block's sum, added from zero.
        void addBlock(const PixelSum& block) {
            film_detail::foldBlock(hi.r, lo.r, block.hi.r, block.lo.r);
            film_detail::foldBlock(hi.g, lo.g, block.hi.g, block.lo.g);
            film_detail::foldBlock(hi.b, lo.b, block.hi.b, block.lo.b);
        }
    };
    PixelSum load(size_t pixel) const { return PixelSum{high_->pixels[pixel], low_[pixel]}; }
    void store(size_t pixel, const PixelSum& sum) {
        high_->pixels[pixel] = sum.hi;
        low_[pixel] = sum.lo;
    }
    // Adds one sample L to pixel `pixel` (row-major): its thread must own the pixel.
    void addSample(size_t pixel, Color L) {
        PixelSum sum = load(pixel);
        sum.add(L);
        store(pixel, sum);
    }

    // The splat tiles: across × down, row-major.
    uint32_t tilesAcross() const { return (width_ + splatTile_ - 1) / splatTile_; }
    uint32_t tilesDown() const { return (height_ + splatTile_ - 1) / splatTile_; }
    uint32_t tiles() const { return tilesAcross() * tilesDown(); }
    // A splat list of room for `splats` splats on this film's tiles.
    void reserveSplats(SplatList& list, size_t splats) const {
        list.reserve(splats, splatTile_, tilesAcross(), tilesDown());
    }

    // Adds to tile `tile`'s pixels every splat of lists[0 .. count) that
    // crosses it, list by list and in each list in the order recorded (each
    // list binned).  One thread per tile at a time.
    void addSplats(uint32_t tile, const SplatList* lists, uint32_t count);
    // The same into `image` (of the film's size) as plain float sums.
    void addSplats(uint32_t tile, const SplatList* lists, uint32_t count, Image& image) const;

    // Every pixel's sum as hi (sumHigh) and lo (sumLow), row-major.
    const Color* sumHigh() const { return high_->pixels.get(); }
    const Color* sumLow() const { return low_.get(); }

    // Folds into every pixel's sum a block's, hi `high` and lo `low`
    // (row-major, of this film's size), added from zero.
    void addBlock(const Color* high, const Color* low);
    // The same for pixels first .. end − 1 alone.
    void addBlock(const Color* high, const Color* low, size_t first, size_t end);
    void addBlock(const Film& block) { addBlock(block.sumHigh(), block.sumLow()); }

    // The sum of channel index % 3 (r, g, b) of pixel index / 3.
    double sum(size_t index) const;
    // Each channel's sum divided by `passes` (1 if 0) in double, rounded to float, into `image`.
    void mean(Image& image, uint32_t passes) const;
    // The mean in the memory of the sums, which go with it: the film's last use.
    std::unique_ptr<Image> takeMean(uint32_t passes);

private:
    PixelRect tileRect(uint32_t tile) const;

    uint32_t width_, height_, splatTile_;
    std::unique_ptr<Image> high_;    // hi of every channel's sum, then the mean
    std::unique_ptr<Color[]> low_;   // lo of every channel's sum
};
