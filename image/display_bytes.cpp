// displayBytes: an image's linear, unclamped values as the bytes of a picture: an exposure, a transfer curve, 8 bits.
#include "image/display_bytes.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "common/float_bits.h"

namespace {

// The sRGB curve in long double, which is the x87's extended format on every
// CPU level, so that the thresholds below are the same in every build.
long double srgbEncode(long double x) {
    return x <= 0.0031308L ? 12.92L * x : 1.055L * std::pow(x, 1.0L / 2.4L) - 0.055L;
}

long double srgbDecode(long double y) {
    return y <= 0.04045L ? y / 12.92L : std::pow((y + 0.055L) / 1.055L, 2.4L);
}

// The byte of x is the number of k in 1..255 with 255 encode(x) ≥ k − ½.  The
// curve increases, so that is the number of thresholds t_k ≤ x, where t_k is
// the smallest float reaching k − ½.  Each t_k starts as the float nearest the
// curve's inverse there and moves by single steps until it is the smallest
// float that reaches, by the curve itself.
//
// To count them quickly, the floats of [0, 1] are cut into buckets by their
// top 16 bits (exponent and 7 bits of mantissa, so a bucket spans at most
// 1/128 of its values), and each bucket keeps the count at its smallest float.
// The curve rises by less than one byte over any bucket (at most
// 255 · 1.055/2.4 · x^(1/2.4) / 128 < 0.9), so from there one comparison, rarely
// two, finishes the count.
struct SrgbTable {
    std::array<float, 255> thresholds;       // t_1 .. t_255
    std::array<uint8_t, 0x3f81> bucketStart;   // the byte of the float (bucket << 16)

    SrgbTable() {
        for (int k = 1; k <= 255; ++k) {
            const auto reaches = [k](float x) { return 255.0L * srgbEncode(x) >= k - 0.5L; };
            float t = static_cast<float>(srgbDecode((k - 0.5L) / 255.0L));
            while (!reaches(t)) t = std::nextafter(t, 2.0f);
            while (reaches(std::nextafter(t, 0.0f))) t = std::nextafter(t, 0.0f);
            thresholds[k - 1] = t;
        }
        for (uint32_t bucket = 0; bucket < bucketStart.size(); ++bucket) {
            const float lowest = floatFromBits(bucket << 16);
            bucketStart[bucket] = static_cast<uint8_t>(
                std::upper_bound(thresholds.begin(), thresholds.end(), lowest) - thresholds.begin());
        }
    }

    // x in [0, 1].
    uint32_t byte(float x) const {
        uint32_t count = bucketStart[bitsOf(x) >> 16];
        while (count < 255 && thresholds[count] <= x) ++count;
        return count;
    }
};

// v × factor, with v below the smallest normal float taken as 0: what the fast
// float mode's denormals-are-zero does, so that the bytes are the same in either mode.
float exposedChannel(float v, float factor) { return (std::fabs(v) < FLT_MIN ? 0.0f : v) * factor; }

}  // namespace

float exposureFactor(double exposure) { return static_cast<float>(std::exp2(exposure)); }

uint32_t srgbByte(float linear) {
    static const SrgbTable table;
    float x = 1.0f < linear ? 1.0f : linear;
    x = x > 0.0f ? x : 0.0f;   // NaN fails the test and becomes 0
    return table.byte(x);
}

PixelBytes displayPixel(const Color& linear, float factor, Transfer transfer) {
    const Color exposed{exposedChannel(linear.r, factor), exposedChannel(linear.g, factor),
                        exposedChannel(linear.b, factor)};
    if (transfer == Transfer::Linear) return pixelBytes(exposed);
    return PixelBytes{srgbByte(exposed.r), srgbByte(exposed.g), srgbByte(exposed.b)};
}

void displayBytes(const Image& image, const DisplaySettings& settings, uint8_t* rgb) {
    const float factor = exposureFactor(settings.exposure);
    for (uint32_t row = 0; row < image.height; ++row) {
        for (uint32_t column = 0; column < image.width; ++column) {
            const PixelBytes p = displayPixel(image.at(column, row), factor, settings.transfer);
            *rgb++ = static_cast<uint8_t>(p.r);
            *rgb++ = static_cast<uint8_t>(p.g);
            *rgb++ = static_cast<uint8_t>(p.b);
        }
    }
}

double autoExposure(const Image& image, std::vector<double>& scratch) {
    const size_t count = static_cast<size_t>(image.width) * image.height;
    if (count == 0) return 0.0;
    scratch.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Color& c = image.pixels[i];
        const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        scratch[i] = std::isnan(y) ? 0.0 : y;
    }
    const size_t rank = static_cast<size_t>(AUTO_EXPOSURE_QUANTILE * static_cast<double>(count - 1));
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(rank), scratch.end());
    const double level = scratch[rank];
    if (!(level > 0.0)) return 0.0;
    return std::clamp(-std::log2(level), MIN_EXPOSURE, MAX_EXPOSURE);
}
