// Film: the sums and their blocks, the splat lists' counting sort, and the tiles' splats.
#include "render/film.h"

namespace {

float channel(const Color& c, size_t k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

float meanOf(float hi, float lo, double passes) { return static_cast<float>((static_cast<double>(hi) + lo) / passes); }

}  // namespace

SplatBands::SplatBands(uint32_t height, uint32_t count) : first_(std::clamp(count, 1u, height) + 1), bandOfRow_(height) {
    const uint32_t bands = this->count();
    for (uint32_t b = 0; b <= bands; ++b) first_[b] = static_cast<uint32_t>(static_cast<uint64_t>(height) * b / bands);
    index();
}

void SplatBands::balance(const uint64_t* work) {
    const uint32_t bands = count(), rows = height();
    uint64_t total = 0;
    for (uint32_t r = 0; r < rows; ++r) total += work[r];
    uint64_t sofar = 0;   // the work of rows 0 .. row − 1
    uint32_t row = 0;     // the next band's first row
    for (uint32_t b = 0; b + 1 < bands; ++b) {
        // At least one row, and one left for each band after this one.
        const double target = static_cast<double>(total) * (b + 1) / bands;
        const uint32_t lastEnd = rows - (bands - 1 - b);
        do {
            sofar += work[row++];
        } while (row < lastEnd && static_cast<double>(sofar) < target);
        first_[b + 1] = row;
    }
    index();
}

void SplatBands::index() {
    for (uint32_t b = 0; b < count(); ++b) std::fill(bandOfRow_.begin() + first_[b], bandOfRow_.begin() + first_[b + 1], b);
}

void SplatList::reserve(size_t splats, uint32_t mostBands) {
    tracks_.clear();
    tracks_.reserve(splats);
    bandStart_.assign(static_cast<size_t>(mostBands) + 1, 0);
    bandFill_.assign(mostBands, 0);
    entries_.resize(splats * mostBands);
}

void SplatList::bin(const SplatBands& bands) {
    const size_t used = static_cast<size_t>(bands.count()) + 1;
    std::fill_n(bandStart_.begin(), used, 0u);
    for (const LightTrack& track : tracks_) {
        bands.forEachBandTouched(track, [&](uint32_t band) { ++bandStart_[band + 1]; });
    }
    for (size_t i = 1; i < used; ++i) bandStart_[i] += bandStart_[i - 1];
    std::copy_n(bandStart_.begin(), used - 1, bandFill_.begin());
    for (uint32_t k = 0; k < tracks_.size(); ++k) {
        bands.forEachBandTouched(tracks_[k], [&](uint32_t band) { entries_[bandFill_[band]++] = k; });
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

// What walking a splat costs beside its pixels, in pixels' adds, for SplatBands::balance.
constexpr uint64_t SPLAT_WALK_WORK = 8;

// Band `band`'s splats of lists[0 .. count), each by add(c, r, share),
// and if `work` is given each splat's pixels added to the work of their
// rows, and SPLAT_WALK_WORK to that of the first.
template <class Add>
void splatBand(const SplatBands& bands, uint32_t band, uint32_t width, const SplatList* lists, uint32_t count,
               uint64_t* work, Add&& add) {
    const PixelRect rect{0, bands.first(band), width, bands.end(band)};
    if (work == nullptr) {
        for (uint32_t j = 0; j < count; ++j) {
            lists[j].forBand(band, [&](const LightTrack& track) { splatTrack(track, rect, add); });
        }
        return;
    }
    for (uint32_t j = 0; j < count; ++j) {
        lists[j].forBand(band, [&](const LightTrack& track) {
            // The pixels of each row, counted as the walk goes from row to row.
            uint32_t row = UINT32_MAX;
            uint64_t pixels = SPLAT_WALK_WORK;
            splatTrack(track, rect, [&](uint32_t c, uint32_t r, Color share) {
                if (r != row) {
                    if (row != UINT32_MAX) work[row] += pixels;
                    row = r;
                    pixels = 0;
                }
                ++pixels;
                add(c, r, share);
            });
            if (row != UINT32_MAX) work[row] += pixels;
        });
    }
}

}  // namespace

void Film::addSplats(const SplatBands& bands, uint32_t band, const SplatList* lists, uint32_t count, uint64_t* work) {
    splatBand(bands, band, width_, lists, count, work,
              [&](uint32_t c, uint32_t r, Color share) { addSample(static_cast<size_t>(r) * width_ + c, share); });
}

void Film::addSplats(const SplatBands& bands, uint32_t band, const SplatList* lists, uint32_t count, Image& image,
                     uint64_t* work) const {
    splatBand(bands, band, width_, lists, count, work, [&](uint32_t c, uint32_t r, Color share) {
        Color& sum = image.at(c, r);
        sum.r += share.r;
        sum.g += share.g;
        sum.b += share.b;
    });
}

void Film::addBlock(const Color* high, const Color* low) {
    for (size_t i = 0; i < pixels(); ++i) {
        PixelSum sum = load(i);
        sum.addBlock(PixelSum{high[i], low[i]});
        store(i, sum);
    }
}

double Film::sum(size_t index) const {
    return static_cast<double>(channel(high_->pixels[index / 3], index % 3)) + channel(low_[index / 3], index % 3);
}

void Film::mean(Image& image, uint32_t passes) const {
    const double divisor = passes != 0 ? passes : 1;
    for (size_t i = 0; i < pixels(); ++i) {
        const Color& hi = high_->pixels[i];
        const Color& lo = low_[i];
        image.pixels[i] = Color{meanOf(hi.r, lo.r, divisor), meanOf(hi.g, lo.g, divisor), meanOf(hi.b, lo.b, divisor)};
    }
}

std::unique_ptr<Image> Film::takeMean(uint32_t passes) {
    mean(*high_, passes);   // pixel by pixel, each read before it is written
    low_.reset();
    return std::move(high_);
}
