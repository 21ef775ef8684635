// enableFastFloatMode: flush-to-zero and denormals-are-zero, where the processor has them.
#pragma once

#include <cstdint>

#include "common/ieee_float_mode.h"   // MXCSR_DAZ, MXCSR_FTZ, and the guard that clears them

// Sets MXCSR's FTZ bit when the processor has SSE, and its DAZ bit only when
// the MXCSR mask reported by FXSAVE allows it (early SSE processors fault on it).
void enableFastFloatMode();
