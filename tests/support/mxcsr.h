// The SSE control and status register: reading and writing it, and its flush-to-zero and denormals-are-zero bits.
#pragma once

#include <cstdint>

constexpr uint32_t MXCSR_DAZ = 1u << 6;    // denormal inputs read as zero
constexpr uint32_t MXCSR_FTZ = 1u << 15;   // denormal results are flushed to zero

inline uint32_t readMxcsr() {
    uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value) : : "memory");
    return value;
}

inline void writeMxcsr(uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value) : "memory"); }

// Restores MXCSR as it was when the guard was made.
struct MxcsrGuard {
    uint32_t saved = readMxcsr();
    MxcsrGuard() = default;
    MxcsrGuard(const MxcsrGuard&) = delete;
    MxcsrGuard& operator=(const MxcsrGuard&) = delete;
    ~MxcsrGuard() { writeMxcsr(saved); }
};
