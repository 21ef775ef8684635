// enableFastFloatMode: flush-to-zero and denormals-are-zero, where the processor has them.
#include "window/fast_float_mode.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

namespace {

constexpr uint32_t CPUID_FXSR = 1u << 24;
constexpr uint32_t CPUID_SSE = 1u << 25;
constexpr uint32_t MXCSR_DEFAULT_MASK = 0xffbf;   // what a zero mask in the FXSAVE area means

// FXSAVE stores MXCSR_MASK at byte 28 of its 512-byte, 16-byte aligned area.
__attribute__((target("fxsr"))) uint32_t mxcsrMask() {
    alignas(16) unsigned char area[512];
    std::memset(area, 0, sizeof area);
    _fxsave(area);
    uint32_t mask;
    std::memcpy(&mask, area + 28, sizeof mask);
    return mask ? mask : MXCSR_DEFAULT_MASK;
}

}  // namespace

void enableFastFloatMode() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return;
    if (!(edx & CPUID_SSE)) return;
    uint32_t mxcsr = _mm_getcsr() | MXCSR_FTZ;
    if ((edx & CPUID_FXSR) && (mxcsrMask() & MXCSR_DAZ)) mxcsr |= MXCSR_DAZ;
    _mm_setcsr(mxcsr);
}
