// accumulatePasses: the mean of many full-resolution passes, rendered on several threads, summed in pass order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/image.h"

// Renders pass `pass` (from 1) into `image`.  Called from several threads at
// once, each with an image of its own of the mean's size.
using PassRenderer = std::function<void(uint32_t pass, Image& image)>;

// Runs after pass `pass` has been added to `sum` (three doubles per pixel,
// the image's layout), one call at a time and in pass order.
using PassAdded = std::function<void(uint32_t pass, const std::vector<double>& sum)>;

// Renders passes 1..passes with `threads` threads and leaves their mean,
// rounded once to float, in `mean`.  Each pass is added to a double sum in
// pass order whatever thread rendered it, so the result does not depend on
// the number of threads.  A rendered pass waits in an image of its own until
// the passes before it have been added; there are half as many spare images
// as threads.  An exception thrown in any thread (by `render`, `added` or
// for want of memory) stops all of them and is thrown again here, once every
// thread has ended; threads that cannot be started are done without.
void accumulatePasses(uint32_t passes, uint32_t threads, Image& mean, const PassRenderer& render,
                      const PassAdded& added);

// The largest number of threads whose pass images (with the spares) fit in
// `budgetBytes`; at least one.
uint32_t threadsThatFit(uint32_t width, uint32_t height, uint64_t budgetBytes);
