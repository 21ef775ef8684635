// IeeeFloatMode: full IEEE arithmetic for as long as it lives, so that what a user wrote (a scene, an option) reads the same whatever float mode the program runs in.
//
// The programs run with MXCSR's flush-to-zero and denormals-are-zero bits on
// (window/fast_float_mode.h).  Under them a subnormal reads as zero and
// rounding near the smallest floats changes: -1e-45 would pass as a colour
// of 0, a tiny number would compare as none.  The guard clears both bits for
// its lifetime and then restores the mode there was.  Only SSE arithmetic has
// the mode, so on a processor without SSE (and for code compiled for the
// x87) it does nothing; the processor is asked at run time, so that one
// build of the guard serves code compiled with and without SSE.
#pragma once

#include <cpuid.h>
#include <xmmintrin.h>

#include <cstdint>

constexpr uint32_t MXCSR_DAZ = 1u << 6;    // denormal inputs read as zero
constexpr uint32_t MXCSR_FTZ = 1u << 15;   // denormal results are flushed to zero

// Whether the processor has SSE, hence MXCSR.
inline bool processorHasSse() {
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 25)) != 0;
}

class IeeeFloatMode {
public:
    __attribute__((target("sse"))) IeeeFloatMode() : sse_(processorHasSse()) {
        if (!sse_) return;
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ & ~(MXCSR_FTZ | MXCSR_DAZ));
    }
    __attribute__((target("sse"))) ~IeeeFloatMode() {
        if (sse_) _mm_setcsr(saved_);
    }
    IeeeFloatMode(const IeeeFloatMode&) = delete;
    IeeeFloatMode& operator=(const IeeeFloatMode&) = delete;

private:
    bool sse_;
    uint32_t saved_ = 0;
};
