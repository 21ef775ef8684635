// Checks displayBytes (exposure, sRGB or linear transfer, bytes) against the plain conversion, known values and
// every step of the sRGB bytes over [0, 1], in both float modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "float_bits.h"
#include "image/display_bytes.h"
#include "mxcsr.h"
#include "plain_core.h"
#include "window/fast_float_mode.h"
#include "image/pixel_bytes.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// ---- The plain conversion, each step as display_bytes.h states it, in double ----

double plainSrgbEncode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

uint32_t plainSrgbByte(float v) {
    double x = v;
    if (!(x > 0.0)) x = 0.0;   // NaN too
    if (x > 1.0) x = 1.0;
    return static_cast<uint32_t>(std::floor(255.0 * plainSrgbEncode(x) + 0.5));
}

float plainFactor(double exposure) { return static_cast<float>(std::exp2(static_cast<long double>(exposure))); }

uint32_t plainByte(float v, double exposure, Transfer transfer) {
    if (std::fabs(v) < FLT_MIN) v = 0.0f;
    const float exposed = v * plainFactor(exposure);
    return transfer == Transfer::Linear ? plain::channelByte(exposed) : plainSrgbByte(exposed);
}

// ---- Exposure ----

struct FactorCase {
    double exposure;
    uint32_t bits;   // of the float nearest to 2^EV
};

TEST(ExposureFactor, IsTheFloatNearestToTwoToTheExposure) {
    const FactorCase cases[] = {
        {0.0, 0x3f800000}, {-0.0, 0x3f800000}, {1.0, 0x40000000}, {-1.0, 0x3f000000}, {10.0, 0x44800000},
        {-126.0, 0x00800000},   // FLT_MIN, the smallest exposure's factor
        {127.0, 0x7f000000},    // the largest's
        {0.5, 0x3fb504f3}, {-0.5, 0x3f3504f3}, {1.0 / 3.0, 0x3fa14518}, {0.1, 0x3f892fdf},
    };
    for (const FactorCase& c : cases) {
        EXPECT_TRUE(sameBits(exposureFactor(c.exposure), floatFromBits(c.bits))) << "EV " << c.exposure;
    }
}

// ---- sRGB bytes ----

struct SrgbCase {
    float linear;
    uint32_t byte;
};

TEST(SrgbByte, KnownValues) {
    const SrgbCase cases[] = {
        {0.0f, 0}, {-0.0f, 0}, {-1.0f, 0}, {NaN, 0}, {-NaN, 0}, {-INFINITY, 0}, {0x1p-140f, 0},
        {0.001f, 3},            // 255 × 12.92 × 0.001 = 3.29
        {1.0f / 255.0f, 13},    // 12.71
        {0.0031308f, 10},       // the end of the straight part: 10.31
        {0.05f, 63}, {0.18f, 118}, {0.214f, 127}, {0.2140411f, 127},   // 127.49999, just below the half
        {0.2140412f, 128}, {0.5f, 188}, {0.9f, 243},
        {1.0f, 255}, {1.5f, 255}, {INFINITY, 255}, {FLT_MAX, 255},
    };
    for (const SrgbCase& c : cases) EXPECT_EQ(srgbByte(c.linear), c.byte) << std::hexfloat << c.linear;
}

// The floats of [0, 1] are the bit patterns 0 to 0x3f800000, in increasing
// order.  For each byte k the search finds the first float where srgbByte
// reaches k, and the plain conversion must step from k − 1 to k exactly there.
// Both are non-decreasing in v (the plain one as the curve is; srgbByte as the
// sweep below checks), so they agree at every float of [0, 1].
TEST(SrgbByte, StepsWhereThePlainConversionSteps) {
    const uint32_t one = 0x3f800000u;
    uint32_t previousStep = 0;
    for (uint32_t k = 1; k <= 255; ++k) {
        uint32_t low = 0, high = one;   // srgbByte(low) < k <= srgbByte(high)
        ASSERT_LT(srgbByte(floatFromBits(low)), k);
        ASSERT_GE(srgbByte(floatFromBits(high)), k);
        while (high - low > 1) {
            const uint32_t middle = low + (high - low) / 2;
            (srgbByte(floatFromBits(middle)) < k ? low : high) = middle;
        }
        const float step = floatFromBits(high);
        EXPECT_EQ(srgbByte(step), k) << "byte " << k << " skipped at " << std::hexfloat << step;
        EXPECT_EQ(plainSrgbByte(floatFromBits(low)), k - 1) << "below the step to " << k << std::hexfloat << step;
        EXPECT_EQ(plainSrgbByte(step), k) << "at the step to " << k << " " << std::hexfloat << step;
        EXPECT_GT(high, previousStep);
        previousStep = high;
    }
}

TEST(SrgbByte, NeverFallsAndEqualsThePlainConversionAcrossZeroToOne) {
    const uint32_t one = 0x3f800000u;
    int wrong = 0;
    uint32_t previous = 0;
    // Every 97th float, and 1.0 itself last.
    for (uint32_t i = 0; i <= one / 97 + 1 && wrong < 10; ++i) {
        const float v = floatFromBits(std::min(i * 97, one));
        const uint32_t byte = srgbByte(v);
        if (byte < previous || byte != plainSrgbByte(v)) {
            ADD_FAILURE() << std::hexfloat << v << " gives " << byte << " after " << previous << ", plain "
                          << plainSrgbByte(v);
            ++wrong;
        }
        previous = byte;
    }
    EXPECT_EQ(previous, 255u);   // the sweep ended at 1.0
}

// ---- Whole pixels and images, in both float modes ----

class DisplayPixel : public testing::TestWithParam<bool> {
protected:
    MxcsrGuard mxcsr;
};

// Values around both ends and the curve's joint, denormals (which the fast
// mode reads as zero, and the conversion does in either mode), specials and
// random bit patterns, under exposures that push them across [0, 1].  The
// expected bytes come from the plain conversion in IEEE mode.
TEST_P(DisplayPixel, EqualsThePlainConversion) {
    std::vector<float> values = {NaN, -NaN, INFINITY, -INFINITY, 0.0f, -0.0f, 0x1p-149f, 0x1p-127f, -0x1p-130f,
                                 0x1p-126f, 0.0031308f, 0x1.fffffep-1f, 1.0f, 0x1.000002p0f, 2.5f, -1.0f, 100.0f,
                                 FLT_MAX, 1.0f / 255.0f, 0.5f, 0.18f};
    uint32_t state = 2463534242u;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        values.push_back(i % 2 ? floatFromBits(state) : static_cast<float>(state >> 8) * 0x1p-22f);   // [0, 4)
    }
    const double exposures[] = {0.0, 1.0, -1.0, 0.25, -3.5, 6.0, 20.0, 127.0, -126.0};
    const Transfer transfers[] = {Transfer::Linear, Transfer::Srgb};

    std::vector<uint32_t> expected;
    for (const double exposure : exposures) {
        for (const Transfer transfer : transfers) {
            for (const float v : values) expected.push_back(plainByte(v, exposure, transfer));
        }
    }
    if (GetParam()) enableFastFloatMode();

    int wrong = 0;
    size_t at = 0;
    for (const double exposure : exposures) {
        for (const Transfer transfer : transfers) {
            const float factor = exposureFactor(exposure);
            for (size_t i = 0; i < values.size(); ++i, ++at) {
                const float v = values[i];
                const float other = values[(i * 7 + 3) % values.size()];
                // The value in each channel in turn, beside other values, so a mixed-up channel shows.
                const PixelBytes p[3] = {displayPixel(Color{v, other, other}, factor, transfer),
                                         displayPixel(Color{other, v, other}, factor, transfer),
                                         displayPixel(Color{other, other, v}, factor, transfer)};
                const uint32_t got[3] = {p[0].r, p[1].g, p[2].b};
                for (const uint32_t byte : got) {
                    if (byte != expected[at] && ++wrong <= 10) {
                        ADD_FAILURE() << std::hexfloat << v << " at EV " << exposure << ", "
                                      << (transfer == Transfer::Srgb ? "srgb" : "linear") << ": " << byte
                                      << ", plain " << expected[at];
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(FloatModes, DisplayPixel, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "FastMode" : "Ieee"; });

// At exposure 0 and linear the bytes are the presenter's; any setting lays the
// image out as rows top first, R, G, B in each pixel.
TEST(DisplayBytes, RowsTopFirstInChannelOrderAndTheWindowsBytesAtExposureZero) {
    Image image(5, 3);
    for (uint32_t row = 0; row < image.height; ++row) {
        for (uint32_t column = 0; column < image.width; ++column) {
            image.at(column, row) = Color{0.07f * column, 0.3f * row + 0.01f, 1.2f - 0.1f * (column + row)};
        }
    }
    const DisplaySettings settings[] = {{0.0, Transfer::Linear}, {0.0, Transfer::Srgb}, {-1.5, Transfer::Linear},
                                        {2.0, Transfer::Srgb}};
    for (const DisplaySettings& s : settings) {
        std::vector<uint8_t> rgb(image.width * image.height * 3 + 1, 0xa5);   // one guard byte
        displayBytes(image, s, rgb.data());
        EXPECT_EQ(rgb.back(), 0xa5) << "wrote past the end";
        for (uint32_t row = 0; row < image.height; ++row) {
            for (uint32_t column = 0; column < image.width; ++column) {
                const Color& c = image.at(column, row);
                const uint8_t* got = &rgb[(row * image.width + column) * 3];
                const float channels[3] = {c.r, c.g, c.b};
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(got[i], plainByte(channels[i], s.exposure, s.transfer))
                        << "pixel " << column << ", " << row << " channel " << i;
                }
                if (s.exposure == 0.0 && s.transfer == Transfer::Linear) {
                    const PixelBytes window = pixelBytes(c);
                    EXPECT_EQ(got[0], window.r);
                    EXPECT_EQ(got[1], window.g);
                    EXPECT_EQ(got[2], window.b);
                }
            }
        }
    }
}

}  // namespace
