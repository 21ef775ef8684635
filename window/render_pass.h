// renderPass: the progressive pass that re-traces one pixel in every 4 × 4 block per frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "window/direction_queue.h"
#include "window/estimator.h"
#include "image/image.h"
#include "window/random_source.h"
#include "image/view.h"
#include "scene/scene.h"

constexpr int32_t INTERLEAVE_STEP = 4;

// Which pass comes next.  A default-constructed state starts with the
// full-resolution pass.  The column offset moves fastest.
struct RenderPassState {
    bool firstPass = true;
    int32_t phaseX = 0;
    int32_t phaseY = 0;
};

// The window's passes share one process-wide state.
extern RenderPassState renderPassState;

// Starts the process-wide sequence over: the next pass is the full-resolution one.
void restartRenderPasses();

// One pass over `image`, drawing from `random`.  The first pass of `state`
// traces every pixel; each later one traces pixels (phaseX + 4k, phaseY + 4j),
// rows top to bottom and columns left to right, then advances the phase:
// (0, 0), (1, 0), … (3, 0), (0, 1), … (3, 3), and back to (0, 0).  Pixel
// (c, r) is always traced at its own position in `view` (PixelPositions): at
// UNIT_VIEW that is (c / width, 1 − r / height).
template <class Random>
void renderPass(const Scene& scene, Image& image, RenderPassState& state, Random& random, const View& view) {
    const int32_t step = state.firstPass ? 1 : INTERLEAVE_STEP;
    state.firstPass = false;

    const uint32_t s = static_cast<uint32_t>(step);
    const uint32_t px = static_cast<uint32_t>(state.phaseX);
    const uint32_t py = static_cast<uint32_t>(state.phaseY);
    const uint32_t columns = image.width > px ? (image.width - px + s - 1) / s : 0;
    const uint32_t rows = image.height > py ? (image.height - py + s - 1) / s : 0;
    const PixelPositions positions(view, image.width, image.height);

    DirectionQueue<Random> directions(random, columns * rows * SAMPLES_PER_PIXEL);
    for (uint32_t r = py; r < image.height; r += s) {
        const float y = positions.y(r);
        Color* const row = &image.pixels[static_cast<size_t>(r) * image.width];
        for (uint32_t c = px; c < image.width; c += s) {
            row[c] = colorOf(estimatePoint(scene, positions.x(c), y, directions));
        }
    }

    state.phaseX += 1;
    if (state.phaseX >= step) {
        state.phaseX = 0;
        state.phaseY += 1;
    }
    if (state.phaseY >= step) {
        state.phaseX = 0;
        state.phaseY = 0;
    }
}

// The same with square pixels: the view squarePixelView(image.width, image.height).
template <class Random>
void renderPass(const Scene& scene, Image& image, RenderPassState& state, Random& random) {
    renderPass(scene, image, state, random, squarePixelView(image.width, image.height));
}

// The next pass of `state`, drawing from rand(), in `view` or with square pixels.
void renderPass(const Scene& scene, Image& image, RenderPassState& state, const View& view);
void renderPass(const Scene& scene, Image& image, RenderPassState& state);

// The window's pass: the process-wide state and rand().
void renderPass(const Scene& scene, Image& image);
