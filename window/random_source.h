// LibraryRandom: the window's random numbers, the C library's rand(), never seeded.
//
// The estimator takes its random numbers from a source: any type with an
// `int32_t next()` that returns integers in [0, 2^31 − 1].  The window program
// and segtrace-render's frames use this one, so two runs draw the same sequence.
#pragma once

#include <cstdint>
#include <cstdlib>

struct LibraryRandom {
    int32_t next() { return std::rand(); }
};
