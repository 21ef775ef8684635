// Checks pixelBytes against channelByte for every float in [0, 1] and for special and random values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "float_bits.h"
#include "mxcsr.h"
#include "plain_core.h"
#include "window/fast_float_mode.h"
#include "image/pixel_bytes.h"

namespace {

using plain::channelByte;

float fromBits(uint32_t bits) { return floatFromBits(bits); }

// Three channels at a time; returns the number of mismatches (and reports the first few).
int compare(float r, float g, float b) {
    const PixelBytes p = pixelBytes(Color{r, g, b});
    const int wrong = (p.r != channelByte(r)) + (p.g != channelByte(g)) + (p.b != channelByte(b));
    if (wrong) {
        ADD_FAILURE() << std::hexfloat << "(" << r << ", " << g << ", " << b << ") gives (" << p.r << ", " << p.g
                      << ", " << p.b << "), channelByte gives (" << int(channelByte(r)) << ", "
                      << int(channelByte(g)) << ", " << int(channelByte(b)) << ")";
    }
    return wrong;
}

// Every float from +0 to 1.0 (bit patterns 0 to 0x3f800000, in increasing
// order), in all three channels at once.  channelByte is a non-decreasing step
// function of v here.  The sweep checks that pixelBytes is non-decreasing too
// and equals channelByte on both sides of each of its own steps; between two
// of its steps it is then constant, and so is channelByte, which agrees with it
// at both ends: the two are equal at every float of [0, 1].  (channelByte
// itself, a double product and an x87 truncation on the oldest level, is
// evaluated only at the steps, which keeps the sweep to seconds.)
TEST(PixelBytes, EqualsChannelByteForEveryFloatFromZeroToOne) {
    MxcsrGuard mxcsr;
    writeMxcsr(readMxcsr() & ~(MXCSR_DAZ | MXCSR_FTZ));   // IEEE denormals: every float of [0, 1] as written
    const uint32_t last = 0x3f800000u;
    int wrong = 0;
    int steps = 0;
    uint32_t previous = 0;
    float previousValue = 0.0f;
    // Colours are laid out a block at a time, so that each is read from memory
    // long after it was written, as the presenter reads the image.
    constexpr uint32_t BLOCK = 4096;
    static Color block[BLOCK];
    for (uint32_t bits = 0; bits <= last && wrong < 10; ++bits) {
        const float v = fromBits(bits);
        if (bits % BLOCK == 0) {
            for (uint32_t i = 0; i < BLOCK; ++i) {
                const float w = fromBits(bits + i <= last ? bits + i : last);
                block[i] = Color{w, w, w};
            }
        }
        const PixelBytes p = pixelBytes(block[bits % BLOCK]);
        if (p.g != p.r || p.b != p.r) wrong += compare(v, v, v);
        if (bits == 0 || p.r != previous) {
            ++steps;
            if (p.r < previous) {
                ADD_FAILURE() << std::hexfloat << "falls from " << previous << " to " << p.r << " at " << v;
                ++wrong;
            }
            if (bits > 0 && channelByte(previousValue) != previous) wrong += compare(previousValue, 0, 0);
            if (channelByte(v) != p.r) wrong += compare(v, v, v);
        }
        previous = p.r;
        previousValue = v;
    }
    if (channelByte(previousValue) != previous) wrong += compare(previousValue, 0, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(steps, 256);   // one run for each byte value 0 to 255
}

class PixelBytesOutside : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            enableFastFloatMode();
        } else {
            writeMxcsr(readMxcsr() & ~(MXCSR_DAZ | MXCSR_FTZ));
        }
    }
    MxcsrGuard mxcsr;
};

// Clamping: NaNs of either sign, infinities, negatives, values above 1,
// denormals (which flush to zero in fast mode), and random bit patterns.
TEST_P(PixelBytesOutside, EqualsChannelByteOnSpecialAndRandomValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {nan, -nan, INFINITY, -INFINITY, -0.0f, 0.0f, 0x1p-149f, -0x1p-149f, 0x1p-127f,
                              0x1p-126f, 0x1.fffffep-1f, 1.0f, 0x1.000002p0f, 2.5f, -1.0f, 3.4028235e38f,
                              -3.4028235e38f, 1.0f / 255.0f, 0.999f, 0.0039f};
    int wrong = 0;
    for (float a : specials) {
        for (float b : specials) wrong += compare(a, b, a);
    }
    uint32_t state = 2463534242u;
    for (int i = 0; i < 3000000 && wrong < 10; ++i) {
        uint32_t w[3];
        for (uint32_t& x : w) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            x = state;
        }
        wrong += compare(fromBits(w[0]), fromBits(w[1]), fromBits(w[2]));
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(FloatModes, PixelBytesOutside, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "FastMode" : "Ieee"; });

}  // namespace
