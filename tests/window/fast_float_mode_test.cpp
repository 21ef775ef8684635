// Unit test of enableFastFloatMode: MXCSR's flush-to-zero and denormals-are-zero bits, and their effect.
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

}  // namespace
