// Film: the converging picture's sums, added to by pixel samples (addSample) and by splats of light pieces binned by region (addSplats).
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
// bins them by the rectangles the film is cut into for splats
// (SplatRegions); then each region adds, list by list in the order given
// and splat by splat in the order recorded, those that cross it
// (addSplats).  So each pixel adds the same numbers in the same order for
// any thread count and any cut.  A list holds at most the splats it was
// reserved for, and each of them is binned in each region at most once, so
// its bins are reserved once for all it can hold: no round of splats can
// overflow them.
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
void splatDecaying(const LightTrack& track, const PixelRect& rect, Add&& add) {
    forEachPixelCrossed(track.x0, track.y0, track.x1, track.y1, rect,
                        [&](uint32_t c, uint32_t r, double fraction, double t0) {
                            add(c, r, Color{decayedShare(t0, fraction, track.decay.r) * track.perFraction.r,
                                            decayedShare(t0, fraction, track.decay.g) * track.perFraction.g,
                                            decayedShare(t0, fraction, track.decay.b) * track.perFraction.b});
                        });
}

}  // namespace film_detail

// Adds every pixel of `rect` the track crosses its share of the track, by
// add(c, r, color): fraction · perFraction where the track does not decay,
// else the exact integral of its decaying power over the pixel's share.
template <class Add>
void splatTrack(const LightTrack& track, const PixelRect& rect, Add&& add) {
    const float left = std::min(track.x0, track.x1), right = std::max(track.x0, track.x1);
    const float top = std::min(track.y0, track.y1), bottom = std::max(track.y0, track.y1);
    if (right < static_cast<float>(rect.c0) || left >= static_cast<float>(rect.c1) ||
        bottom < static_cast<float>(rect.r0) || top >= static_cast<float>(rect.r1)) {
        return;
    }
    if (track.decay.r != 0.0f || track.decay.g != 0.0f || track.decay.b != 0.0f) {
        film_detail::splatDecaying(track, rect, add);
        return;
    }
    forEachPixelCrossed(track.x0, track.y0, track.x1, track.y1, rect, [&](uint32_t c, uint32_t r, double fraction, double) {
        const float share = static_cast<float>(fraction);
        add(c, r, Color{share * track.perFraction.r, share * track.perFraction.g, share * track.perFraction.b});
    });
}

// The film cut into rectangles for splats, one for each thread: bands of
// whole rows down the picture, each band cut across into regions; regions
// are numbered band by band, left to right.  A splat's clip to a region and
// its walk cost the same wherever the cuts are (render/pixel_crossings.h),
// but each region it crosses walks it again, so the regions are about
// square: about sqrt(count · height / width) bands, so that a splat crosses
// fewer regions than it would cross bands if all `count` were bands of rows.  The thread that adds a region's splats keeps
// its sums in its own cache from round to round.  Cuts fall on the edges of
// cells of CELL × CELL pixels (the picture's last cells may be smaller), the
// grain at which each cell's work is counted to balance the regions by.
class SplatRegions {
public:
    static constexpr uint32_t CELL = 8;

    // About `count` regions of about equal cells over a width × height picture
    // (fewer where it has fewer cells: at least one cell each).
    SplatRegions(uint32_t width, uint32_t height, uint32_t count);

    uint32_t count() const { return static_cast<uint32_t>(regionBand_.size()); }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Region `region`'s pixels.
    PixelRect rect(uint32_t region) const;

    // The cells: across × down, row-major; a work count for each, to balance by.
    uint32_t cellsAcross() const { return (width_ + CELL - 1) / CELL; }
    uint32_t cellsDown() const { return (height_ + CELL - 1) / CELL; }
    size_t cells() const { return static_cast<size_t>(cellsAcross()) * cellsDown(); }

    // Cuts the picture again into as many bands and regions, of about equal
    // work: `work` one number per cell.  The bands first, each ending at the
    // first cell row where the work so far reaches its share of the whole
    // (a band's share of the regions: bands may hold one region more than others),
    // then each band's regions the same way along its cells' columns; every
    // band and region keeps at least one cell.  Allocates nothing.
    void balance(const uint64_t* work);

    // Calls `visit(region)` for every region the track may cross, each once:
    // for each band its rows reach, the regions its columns reach over the
    // band's rows, all widened by `margin` pixels.  Every region whose pixels
    // splatTrack adds to is among them; at most count() of them.
    template <class Visit>
    void forEachRegionTouched(const LightTrack& track, Visit&& visit) const {
        constexpr double margin = 1.0 / 64;
        const double x0 = track.x0, y0 = track.y0, x1 = track.x1, y1 = track.y1;
        const double top = std::min(y0, y1), bottom = std::max(y0, y1);
        const uint32_t firstBand = bandOfRow(top - margin), lastBand = bandOfRow(bottom + margin);
        for (uint32_t band = firstBand; band <= lastBand; ++band) {
            // The track's x over the band's rows (all of it when level).
            double xa = x0, xb = x1;
            if (y1 != y0) {
                const double ya = std::max(top, static_cast<double>(bandFirst_[band]) - margin);
                const double yb = std::min(bottom, static_cast<double>(bandFirst_[band + 1]) + margin);
                xa = x0 + (ya - y0) / (y1 - y0) * (x1 - x0);
                xb = x0 + (yb - y0) / (y1 - y0) * (x1 - x0);
            }
            const uint32_t first = regionAt(band, std::min(xa, xb) - margin);
            const uint32_t last = regionAt(band, std::max(xa, xb) + margin);
            for (uint32_t region = first; region <= last; ++region) visit(region);
        }
    }

private:
    // The band holding row floor(y), and the region of `band` holding column floor(x), clamped to the picture.
    uint32_t bandOfRow(double y) const {
        const double row = std::clamp(std::floor(y), 0.0, static_cast<double>(height_ - 1));
        return rowBand_[static_cast<uint32_t>(row)];
    }
    uint32_t regionAt(uint32_t band, double x) const {
        const uint32_t column = static_cast<uint32_t>(std::clamp(std::floor(x), 0.0, static_cast<double>(width_ - 1)));
        uint32_t region = bandRegion_[band];
        while (region + 1 < bandRegion_[band + 1] && regionColumn_[region + 1] <= column) ++region;
        return region;
    }
    // Cuts cells [0, n) into `parts` runs (work(i) for cell i), each of at
    // least one, run p taking about (shareEnd[p + 1] − shareEnd[p]) /
    // shareEnd[parts] of the work: the runs' first cells into first[0 .. parts).
    template <class Work>
    static void cut(uint32_t n, uint32_t parts, Work&& work, const uint32_t* shareEnd, uint32_t* first);
    void index();

    uint32_t width_, height_;
    std::vector<uint32_t> bandFirst_;    // bands + 1: each band's first row, then height
    std::vector<uint32_t> bandRegion_;   // bands + 1: each band's first region, then count
    std::vector<uint32_t> regionColumn_; // count: each region's first column
    std::vector<uint32_t> regionBand_;   // count: each region's band
    std::vector<uint32_t> rowBand_;      // height: each row's band
    std::vector<uint32_t> scratch_;      // cells across or down, whichever is more
    std::vector<uint64_t> lineWork_;     // the same
    std::vector<uint32_t> evenShares_;   // cells across + 1: 0, 1, 2, ..., equal shares for a band's regions
};

// One thread's splats, binned by region: each splat's index placed in every
// region it may cross, in the order recorded, each region with room for an
// entry from every splat the list can hold (so one walk over the splats).  Each list on cache lines of
// its own: threads fill lists side by side.
class alignas(64) SplatList {
public:
    // Room for `splats` splats, binned in at most `mostRegions` regions.
    void reserve(size_t splats, uint32_t mostRegions);

    // Forgets the splats.
    void clear() { tracks_.clear(); }
    // How many more splats fit.
    size_t room() const { return tracks_.capacity() - tracks_.size(); }
    // Records a splat: at most room() of them (never grows).
    void addSplat(const LightTrack& track) { tracks_.push_back(track); }
    const std::vector<LightTrack>& tracks() const { return tracks_; }

    // Bins the splats recorded by `regions` (at most mostRegions of them);
    // after it, forRegion lists them.
    void bin(const SplatRegions& regions);
    // Calls visit(track) for every splat binned in `region`, in the order recorded.
    // The splats a few entries ahead are fetched while this one is walked:
    // the list was written by another thread, so they come from its cache.
    template <class Visit>
    void forRegion(uint32_t region, Visit&& visit) const {
        constexpr uint32_t AHEAD = 8;
        const size_t end = static_cast<size_t>(region) * stride_ + regionFill_[region];
        for (size_t k = static_cast<size_t>(region) * stride_; k < end; ++k) {
            if (k + AHEAD < end) __builtin_prefetch(&tracks_[entries_[k + AHEAD]]);
            visit(tracks_[entries_[k]]);
        }
    }

private:
    std::vector<LightTrack> tracks_;
    size_t stride_ = 0;                   // the splats it can hold: each region's room of entries
    std::vector<uint32_t> regionFill_;    // mostRegions: each region's entries
    std::vector<uint32_t> entries_;       // mostRegions × stride_, region by region
};

// What the splats of lists[0 .. count) binned in region `region` cost, added
// to `work` (one count per cell of `regions`): the pixels each adds to in
// each cell, and to its first cell a few for the walk itself.  To balance
// the regions by (SplatRegions::balance); a walk of its own, so that the
// walk that adds is the same code with or without the counting.
void countSplatWork(const SplatRegions& regions, uint32_t region, const SplatList* lists, uint32_t count,
                    uint64_t* work);

class Film {
public:
    // A film of width × height pixels, every sum zero (std::bad_alloc if it
    // does not fit).
    Film(uint32_t width, uint32_t height);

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

    // Adds to region `region`'s pixels every splat of lists[0 .. count)
    // that crosses it, list by list and in each list in the order recorded
    // (each list binned by `regions`, cut over this film's size).  One
    // thread per region at a time.
    void addSplats(const SplatRegions& regions, uint32_t region, const SplatList* lists, uint32_t count);
    // The same into `image` (of the film's size) as plain float sums.
    void addSplats(const SplatRegions& regions, uint32_t region, const SplatList* lists, uint32_t count,
                   Image& image) const;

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
    uint32_t width_, height_;
    std::unique_ptr<Image> high_;    // hi of every channel's sum, then the mean
    std::unique_ptr<Color[]> low_;   // lo of every channel's sum
};
