// Film: the sums and their blocks, the splat lists' counting sort, and the tiles' splats.
#include "render/film.h"

namespace {

float channel(const Color& c, size_t k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

float meanOf(float hi, float lo, double passes) { return static_cast<float>((static_cast<double>(hi) + lo) / passes); }

}  // namespace

void SplatList::reserve(size_t splats, uint32_t side, uint32_t across, uint32_t down) {
    side_ = side;
    across_ = across;
    down_ = down;
    tracks_.clear();
    tracks_.reserve(splats);
    tileStart_.assign(static_cast<size_t>(across) * down + 1, 0);
    tileFill_.assign(static_cast<size_t>(across) * down, 0);
    entries_.resize(splats * mostTilesTouched(across, down));
}

void SplatList::bin() {
    std::fill(tileStart_.begin(), tileStart_.end(), 0u);
    for (const LightTrack& track : tracks_) {
        forEachTileTouched(track, side_, across_, down_, [&](uint32_t tile) { ++tileStart_[tile + 1]; });
    }
    for (size_t i = 1; i < tileStart_.size(); ++i) tileStart_[i] += tileStart_[i - 1];
    std::copy(tileStart_.begin(), tileStart_.end() - 1, tileFill_.begin());
    for (uint32_t k = 0; k < tracks_.size(); ++k) {
        forEachTileTouched(tracks_[k], side_, across_, down_,
                           [&](uint32_t tile) { entries_[tileFill_[tile]++] = k; });
    }
}

Film::Film(uint32_t width, uint32_t height, uint32_t splatTile)
    : width_(width),
      height_(height),
      splatTile_(splatTile),
      high_(std::make_unique<Image>(width, height)),
      low_(new Color[static_cast<size_t>(width) * height]()) {}

void Film::clear() {
    std::fill_n(high_->pixels.get(), pixels(), Color{});
    std::fill_n(low_.get(), pixels(), Color{});
}

PixelRect Film::tileRect(uint32_t tile) const {
    const uint32_t column0 = (tile % tilesAcross()) * splatTile_;
    const uint32_t row0 = (tile / tilesAcross()) * splatTile_;
    return PixelRect{column0, row0, std::min(column0 + splatTile_, width_), std::min(row0 + splatTile_, height_)};
}

void Film::addSplats(uint32_t tile, const SplatList* lists, uint32_t count) {
    const PixelRect rect = tileRect(tile);
    auto add = [&](uint32_t c, uint32_t r, Color share) { addSample(static_cast<size_t>(r) * width_ + c, share); };
    for (uint32_t j = 0; j < count; ++j) {
        lists[j].forTile(tile, [&](const LightTrack& track) { splatTrack(track, rect, add); });
    }
}

void Film::addSplats(uint32_t tile, const SplatList* lists, uint32_t count, Image& image) const {
    const PixelRect rect = tileRect(tile);
    auto add = [&](uint32_t c, uint32_t r, Color share) {
        Color& sum = image.at(c, r);
        sum.r += share.r;
        sum.g += share.g;
        sum.b += share.b;
    };
    for (uint32_t j = 0; j < count; ++j) {
        lists[j].forTile(tile, [&](const LightTrack& track) { splatTrack(track, rect, add); });
    }
}

void Film::addBlock(const Color* high, const Color* low) { addBlock(high, low, 0, pixels()); }

void Film::addBlock(const Color* high, const Color* low, size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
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
