// renderPass: the progressive pass that re-traces one pixel in every 4 × 4 block per frame.
#pragma once

#include <cstdint>

#include "render/image.h"
#include "scene/scene.h"

constexpr int32_t INTERLEAVE_STEP = 4;

// Process-wide: which pass comes next.  The column offset moves fastest.
struct RenderPassState {
    bool firstPass = true;
    int32_t phaseX = 0;
    int32_t phaseY = 0;
};

extern RenderPassState renderPassState;

// Starts the process-wide sequence over: the next pass is the full-resolution one.
void restartRenderPasses();

// The first call traces every pixel; each later call traces pixels
// (phaseX + 4k, phaseY + 4j) and then advances the phase.
void renderPass(const Scene& scene, Image& image);
