// renderPass: the progressive pass that re-traces one pixel in every 4 × 4 block per frame.
#include "render/render_pass.h"

#include <cstddef>

#include "render/estimator.h"
#include "render/one_group_estimate.h"

RenderPassState renderPassState;

void restartRenderPasses() { renderPassState = RenderPassState{}; }

namespace {

// The pixels of one pass: rows phaseY, phaseY + step, … top to bottom, and in
// each row columns phaseX, phaseX + step, … left to right.  beginRow(y) runs
// before each row's pixels, trace(pixel, x, y) for each pixel.  Rows and
// columns are counted and the pixels reached by pointer.
//
// Pixel (c, r) is traced at its own position (c / width, 1 − r / height) on
// every pass.  The positions advance by addition, not by a division per pixel:
// for a 256-pixel image the steps 1/256 and 4/256 are exact floats, so the
// running sums accumulate no rounding.
//
// Forced inline: each caller's loop is then compiled as if written out, and
// the one-group estimate keeps the registers it is tuned for.
template <typename BeginRow, typename Trace>
__attribute__((always_inline)) inline void visitPixels(Image& image, const RenderPassState& state, int32_t step,
                                                       BeginRow beginRow, Trace trace) {
    const float width = static_cast<float>(image.width);
    const float height = static_cast<float>(image.height);
    const float dx = static_cast<float>(step) / width;
    const float dy = static_cast<float>(-step) / height;
    const float startX = static_cast<float>(state.phaseX) / width;

    const uint32_t s = static_cast<uint32_t>(step);
    const uint32_t px = static_cast<uint32_t>(state.phaseX);
    const uint32_t py = static_cast<uint32_t>(state.phaseY);
    const uint32_t columns = image.width > px ? (image.width - px + s - 1) / s : 0;
    const uint32_t rows = image.height > py ? (image.height - py + s - 1) / s : 0;
    Color* rowStart = image.pixels.get() + static_cast<size_t>(py) * image.width + px;
    const size_t rowStep = static_cast<size_t>(s) * image.width;
    float y = 1.0f - static_cast<float>(state.phaseY) / height;
    for (uint32_t r = 0; r < rows; ++r, rowStart += rowStep, y += dy) {
        beginRow(y);
        float x = startX;
        Color* pixel = rowStart;
        for (uint32_t c = 0; c < columns; ++c, pixel += s, x += dx) trace(*pixel, x, y);
    }
}

}  // namespace

void renderPass(const Scene& scene, Image& image) {
    RenderPassState& state = renderPassState;
    const int32_t step = state.firstPass ? 1 : INTERLEAVE_STEP;
    state.firstPass = false;

    if (scene.laneGroups == 1) {
        // estimateRadiance's one-group estimate, inlined, with the terms of a
        // row formed once per row.
        one_group::beginScene(scene);
        visitPixels(
            image, state, step, [](float y) { one_group::beginRow(y); },
            [](Color& pixel, float x, float) { one_group::store(pixel, one_group::estimate(x)); });
    } else {
        visitPixels(
            image, state, step, [](float) {},
            [&scene](Color& pixel, float x, float y) { pixel = estimateRadiance(scene, x, y); });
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
