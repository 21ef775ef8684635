// Film: the sums and their blocks, the splat lists' bins, and the tiles' splats.
#include "render/film.h"

namespace {

float channel(const Color& c, size_t k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// The addition is done in double: in float, adding lo to hi would round away the very bits lo was
// kept for.
float meanOf(float hi, float lo, double passes) { return static_cast<float>((static_cast<double>(hi) + lo) / passes); }

}  // namespace

// Walks the cells once, closing each run near its cumulative target. Needs n ≥ parts ≥ 1. Only the
// runs' starts are written, the last run taking whatever remains. With work 2, 2, 5, 1 and two
// equal shares the target is 5: the walk stops after three cells at 9, and since 4 is nearer to 5
// it steps back, so the second run starts at cell 2.
template <class Work>
void SplatRegions::cut(uint32_t n, uint32_t parts, Work&& work, const uint32_t* shareEnd, uint32_t* first) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) total += work(i);
    uint64_t sofar = 0;   // the work of cells 0 .. i − 1
    uint32_t i = 0;
    first[0] = 0;
    for (uint32_t p = 0; p + 1 < parts; ++p) {
        // Run p ends at the cell edge nearest where the work so far reaches shareEnd[p + 1] / shareEnd[parts] of
        // the whole; at least one cell, and one left for each run after this one.
        const double target = static_cast<double>(total) * shareEnd[p + 1] / shareEnd[parts];
        const uint32_t lastEnd = n - (parts - 1 - p);
        // Testing after the step gives every run a cell even when its target is already met, as
        // when all the work is zero.
        do {
            sofar += work(i++);
        } while (i < lastEnd && static_cast<double>(sofar) < target);
        // Or one cell sooner, where that falls nearer the target.
        const uint64_t last = work(i - 1);
        // The first condition keeps a run of one cell from being emptied by the step back.
        if (i > first[p] + 1 && static_cast<double>(sofar) - target > target - static_cast<double>(sofar - last)) {
            --i;
            sofar -= last;
        }
        first[p + 1] = i;
    }
}

// Fixes the number of bands and of regions in each, which later balancing keeps, and sizes all the
// buffers balance() works in.
SplatRegions::SplatRegions(uint32_t width, uint32_t height, uint32_t count)
    : width_(width), height_(height), rowBand_(height) {
    const uint32_t across = cellsAcross(), down = cellsDown();
    count = std::max(count, 1u);
    const double square = std::sqrt(static_cast<double>(count) * height / width);
    // No more bands than regions or cell rows, so each band can have at least one of both. 7
    // regions on a square picture give sqrt(7) ≈ 2.65, so 3 bands.
    const uint32_t bands = std::clamp(static_cast<uint32_t>(std::lround(square)), 1u, std::min(count, down));
    bandFirst_.resize(bands + 1);
    bandRegion_.resize(bands + 1);
    bandRegion_[0] = 0;
    for (uint32_t b = 0; b < bands; ++b) {
        // The remainder goes to the first bands, one each: 7 regions in 3 bands are 3, 2 and 2.
        // The clamp to the cells across is where the total can fall below `count`.
        const uint32_t regions = count / bands + (b < count % bands ? 1 : 0);
        bandRegion_[b + 1] = bandRegion_[b] + std::clamp(regions, 1u, across);
    }
    regionColumn_.resize(bandRegion_[bands]);
    regionBand_.resize(bandRegion_[bands]);
    scratch_.resize(std::max(across, down));
    lineWork_.resize(std::max(across, down));
    evenShares_.resize(static_cast<size_t>(across) + 1);
    for (uint32_t k = 0; k <= across; ++k) evenShares_[k] = k;
    // With no splats measured yet, every cell counts the same, so the first cuts go by area.
    const std::vector<uint64_t> even(cells(), 1);
    balance(even.data());
}

// Moves the cuts but not bandRegion_, so the count of regions and their numbering by band stay as
// constructed. Lists binned before this call hold regions of the old cuts and must be binned again
// before they are added.
void SplatRegions::balance(const uint64_t* work) {
    const uint32_t across = cellsAcross(), down = cellsDown();
    const uint32_t bands = static_cast<uint32_t>(bandFirst_.size()) - 1;
    for (uint32_t row = 0; row < down; ++row) {
        uint64_t sum = 0;
        for (uint32_t column = 0; column < across; ++column) sum += work[static_cast<size_t>(row) * across + column];
        lineWork_[row] = sum;
    }
    // Each band's share of the work is its share of the regions: a band cut into fewer regions than another
    // gets less, so that all regions get about the same.
    cut(down, bands, [&](uint32_t row) { return lineWork_[row]; }, bandRegion_.data(), scratch_.data());
    // Copied out at once, because the cuts across each band below reuse scratch_ and lineWork_.
    for (uint32_t b = 0; b < bands; ++b) bandFirst_[b] = scratch_[b] * CELL;
    // The picture's height and not a multiple of CELL: 100 rows make 13 cell rows, which would end
    // at 104.
    bandFirst_[bands] = height_;
    for (uint32_t b = 0; b < bands; ++b) {
        // The last band ends at `down`, since dividing its end by CELL would drop a partial cell
        // row: 100 / 8 is 12, not 13.
        const uint32_t rowFirst = bandFirst_[b] / CELL, rowEnd = b + 1 < bands ? bandFirst_[b + 1] / CELL : down;
        for (uint32_t column = 0; column < across; ++column) {
            uint64_t sum = 0;
            for (uint32_t row = rowFirst; row < rowEnd; ++row) sum += work[static_cast<size_t>(row) * across + column];
            lineWork_[column] = sum;
        }
        const uint32_t regions = bandRegion_[b + 1] - bandRegion_[b];
        cut(across, regions, [&](uint32_t column) { return lineWork_[column]; }, evenShares_.data(), scratch_.data());
        for (uint32_t k = 0; k < regions; ++k) regionColumn_[bandRegion_[b] + k] = scratch_[k] * CELL;
    }
    // The row lookup must follow the new bands before a track is binned or a rectangle asked for.
    index();
}

void SplatRegions::index() {
    const uint32_t bands = static_cast<uint32_t>(bandFirst_.size()) - 1;
    for (uint32_t b = 0; b < bands; ++b) {
        std::fill(rowBand_.begin() + bandFirst_[b], rowBand_.begin() + bandFirst_[b + 1], b);
        std::fill(regionBand_.begin() + bandRegion_[b], regionBand_.begin() + bandRegion_[b + 1], b);
    }
}

PixelRect SplatRegions::rect(uint32_t region) const {
    const uint32_t band = regionBand_[region];
    // A region ends where the next one of its band starts; the band's last region runs to the
    // picture's right edge.
    const uint32_t c1 = region + 1 < bandRegion_[band + 1] ? regionColumn_[region + 1] : width_;
    return PixelRect{regionColumn_[region], bandFirst_[band], c1, bandFirst_[band + 1]};
}

void SplatList::reserve(size_t splats, uint32_t mostRegions) {
    tracks_.clear();
    tracks_.reserve(splats);
    // Taken from the capacity, which may exceed `splats`, because room() also goes by capacity: a
    // list filled to room() must still fit its entries in each region.
    stride_ = tracks_.capacity();
    regionFill_.assign(mostRegions, 0);
    entries_.resize(stride_ * mostRegions);
}

// Stores indices into tracks_, so the list must not change between this and forRegion. Walking the
// splats in order keeps each region's entries in recorded order.
void SplatList::bin(const SplatRegions& regions) {
    std::fill_n(regionFill_.begin(), regions.count(), 0u);
    uint32_t* entries = entries_.data();
    uint32_t* fill = regionFill_.data();
    const size_t stride = stride_;
    for (uint32_t k = 0; k < tracks_.size(); ++k) {
        // No bounds check is needed: a region is visited at most once per splat, so its fill
        // cannot pass stride_.
        regions.forEachRegionTouched(tracks_[k], [&](uint32_t region) { entries[region * stride + fill[region]++] = k; });
    }
}

Film::Film(uint32_t width, uint32_t height)
    : width_(width),
      height_(height),
      high_(std::make_unique<Image>(width, height)),
      low_(new Color[static_cast<size_t>(width) * height]()) {}

void Film::clear() {
    std::fill_n(high_->pixels.get(), pixels(), Color{});
    std::fill_n(low_.get(), pixels(), Color{});
}

namespace {

// What walking a splat costs beside its pixels, in pixels' adds, for SplatRegions::balance.
constexpr uint64_t SPLAT_WALK_WORK = 8;

// Region `region`'s splats of lists[0 .. count), each by add(c, r, share).
template <class Add>
void splatRegion(const SplatRegions& regions, uint32_t region, const SplatList* lists, uint32_t count, Add&& add) {
    // Binning is by a widened reach, so a listed track may miss the region; clipping to the
    // rectangle keeps it from adding outside.
    const PixelRect rect = regions.rect(region);
    for (uint32_t j = 0; j < count; ++j) {
        lists[j].forRegion(region, [&](const LightTrack& track) { splatTrack(track, rect, add); });
    }
}

}  // namespace

// Cuts fall on cell edges, so different regions add to different entries of `work`.
void countSplatWork(const SplatRegions& regions, uint32_t region, const SplatList* lists, uint32_t count,
                    uint64_t* work) {
    const PixelRect rect = regions.rect(region);
    const uint32_t across = regions.cellsAcross();
    constexpr uint32_t CELL = SplatRegions::CELL;
    for (uint32_t j = 0; j < count; ++j) {
        lists[j].forRegion(region, [&](const LightTrack& track) {
            // The pixels of each cell, counted as the walk goes from cell to cell.
            size_t cell = SIZE_MAX;
            // Starting from the walk's cost charges it to the first cell. A splat with 3 pixels in
            // one cell and then 2 in the next adds 11 and 2.
            uint64_t pixels = SPLAT_WALK_WORK;
            splatTrack(track, rect, [&](uint32_t c, uint32_t r, Color) {
                const size_t at = static_cast<size_t>(r / CELL) * across + c / CELL;
                if (at != cell) {
                    if (cell != SIZE_MAX) {
                        work[cell] += pixels;
                        pixels = 0;
                    }
                    cell = at;
                }
                ++pixels;
            });
            // Books the last cell, which no change of cell has closed. A splat that adds to no
            // pixel counts for nothing.
            if (cell != SIZE_MAX) work[cell] += pixels;
        });
    }
}

// Each addition reads, changes and writes back a pixel without a lock, which works because regions
// do not overlap.
void Film::addSplats(const SplatRegions& regions, uint32_t region, const SplatList* lists, uint32_t count) {
    splatRegion(regions, region, lists, count,
                [&](uint32_t c, uint32_t r, Color share) { addSample(static_cast<size_t>(r) * width_ + c, share); });
}

void Film::addSplats(const SplatRegions& regions, uint32_t region, const SplatList* lists, uint32_t count,
                     Image& image) const {
    splatRegion(regions, region, lists, count, [&](uint32_t c, uint32_t r, Color share) {
        Color& sum = image.at(c, r);
        sum.r += share.r;
        sum.g += share.g;
        sum.b += share.b;
    });
}

void Film::addBlock(const Color* high, const Color* low) { addBlock(high, low, 0, pixels()); }

// Touches only the pixels of its range, so disjoint ranges can be folded side by side.
void Film::addBlock(const Color* high, const Color* low, size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
        PixelSum sum = load(i);
        sum.addBlock(PixelSum{high[i], low[i]});
        store(i, sum);
    }
}

// Index 7 is pixel 2, channel 1 (green).
double Film::sum(size_t index) const {
    return static_cast<double>(channel(high_->pixels[index / 3], index % 3)) + channel(low_[index / 3], index % 3);
}

void Film::mean(Image& image, uint32_t passes) const {
    // With no passes the divisor is 1, so zero sums give a zero picture instead of 0 / 0.
    const double divisor = passes != 0 ? passes : 1;
    for (size_t i = 0; i < pixels(); ++i) {
        const Color& hi = high_->pixels[i];
        const Color& lo = low_[i];
        image.pixels[i] = Color{meanOf(hi.r, lo.r, divisor), meanOf(hi.g, lo.g, divisor), meanOf(hi.b, lo.b, divisor)};
    }
}

// Leaves both buffers null, so nothing that reads or adds to pixels may be called on the film
// afterwards.
std::unique_ptr<Image> Film::takeMean(uint32_t passes) {
    mean(*high_, passes);   // pixel by pixel, each read before it is written
    low_.reset();
    return std::move(high_);
}
