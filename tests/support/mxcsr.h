// The SSE control and status register for the tests: reading, writing, and restoring it.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "window/fast_float_mode.h"   // MXCSR_DAZ, MXCSR_FTZ

inline uint32_t readMxcsr() { return _mm_getcsr(); }
inline void writeMxcsr(uint32_t value) { _mm_setcsr(value); }

// Restores MXCSR as it was when the guard was made.
struct MxcsrGuard {
    uint32_t saved = readMxcsr();
    MxcsrGuard() = default;
    MxcsrGuard(const MxcsrGuard&) = delete;
    MxcsrGuard& operator=(const MxcsrGuard&) = delete;
    ~MxcsrGuard() { writeMxcsr(saved); }
};
