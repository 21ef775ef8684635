// enableFastFloatMode: flush-to-zero and denormals-are-zero, where the processor has them.
#pragma once

#include <cstdint>

constexpr uint32_t MXCSR_DAZ = 1u << 6;    // denormal inputs read as zero
constexpr uint32_t MXCSR_FTZ = 1u << 15;   // denormal results are flushed to zero

// Sets MXCSR's FTZ bit when the processor has SSE, and its DAZ bit only when
// the MXCSR mask reported by FXSAVE allows it (early SSE processors fault on it).
void enableFastFloatMode();

// Full IEEE arithmetic (no flush-to-zero, no denormals-are-zero) for as long
// as it exists, then the mode there was: for reading what the user wrote,
// whose tiny numbers must compare as written.
class IeeeFloatMode {
public:
    IeeeFloatMode();
    ~IeeeFloatMode();
    IeeeFloatMode(const IeeeFloatMode&) = delete;
    IeeeFloatMode& operator=(const IeeeFloatMode&) = delete;

private:
    uint32_t saved_ = 0;
    bool sse_ = false;
};
