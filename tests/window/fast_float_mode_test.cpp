// Unit tests of enableFastFloatMode and of IeeeFloatMode: MXCSR's flush-to-zero and denormals-are-zero bits, and their effect.
#include <gtest/gtest.h>

#include <cpuid.h>
#include <immintrin.h>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "float_bits.h"
#include "mxcsr.h"
#include "window/fast_float_mode.h"

namespace {

constexpr uint32_t DAZ = MXCSR_DAZ;
constexpr uint32_t FTZ = MXCSR_FTZ;

// Whether this processor accepts DAZ: bit 6 of MXCSR_MASK, as stored by FXSAVE.
__attribute__((target("fxsr"))) bool processorHasDaz() {
    alignas(16) unsigned char area[512] = {};
    _fxsave(area);
    uint32_t mask;
    std::memcpy(&mask, area + 28, sizeof mask);
    return (mask & DAZ) != 0;   // a zero mask means the default 0xffbf, which lacks DAZ
}

TEST(FastFloatMode, SetsFlushToZeroAndDenormalsAreZeroWhereSupported) {
    unsigned eax, ebx, ecx, edx;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    ASSERT_TRUE(edx & (1u << 25)) << "no SSE";

    const uint32_t saved = readMxcsr();
    writeMxcsr(saved & ~(FTZ | DAZ));
    enableFastFloatMode();
    const uint32_t mxcsr = readMxcsr();

    volatile float smallest = FLT_MIN;
    volatile float factor = 0.3f;
    volatile float denormal = floatFromBits(1);
    volatile float product = smallest * factor;   // tiny and inexact: flushed under FTZ
    volatile bool denormalSeenAsZero = !(denormal > 0.0f);
    writeMxcsr(saved);

    EXPECT_TRUE(mxcsr & FTZ);
    EXPECT_TRUE(sameBits(product, 0.0f));
    EXPECT_EQ((mxcsr & DAZ) != 0, processorHasDaz());
    EXPECT_EQ(denormalSeenAsZero, processorHasDaz());
    // Nothing else in MXCSR changes: rounding and exception masks stay as they were.
    EXPECT_EQ(mxcsr & ~(FTZ | DAZ), saved & ~(FTZ | DAZ));
}

// Inside the guard the fast mode is off and a subnormal product keeps its bits; after it, the mode is as it was,
// whatever else MXCSR held (here round-down, which the guard must neither clear nor keep from coming back).
TEST(IeeeFloatMode, ClearsTheFastModeForItsLifetimeAndRestoresTheModeThereWas) {
    const MxcsrGuard guard;
    enableFastFloatMode();
    const uint32_t ROUND_DOWN = 1u << 13;
    const uint32_t before = readMxcsr() | ROUND_DOWN;
    writeMxcsr(before);
    uint32_t inside = 0;
    // Volatile so that the product is stored inside the guard's lifetime: the compiler may otherwise move the
    // multiplication past the write of MXCSR that ends it.
    volatile float product = 0.0f;
    {
        const IeeeFloatMode ieee;
        inside = readMxcsr();
        volatile float smallest = FLT_MIN;
        volatile float factor = 0.25f;
        product = smallest * factor;   // exactly FLT_MIN / 4, a subnormal
    }
    const uint32_t after = readMxcsr();
    EXPECT_EQ(inside & (FTZ | DAZ), 0u);
    EXPECT_EQ(inside & ~(FTZ | DAZ), before & ~(FTZ | DAZ));
    EXPECT_TRUE(sameBits(product, FLT_MIN / 4));
    EXPECT_EQ(after, before);
}

}  // namespace
