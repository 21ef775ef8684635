// estimateRadiance: the Monte Carlo estimate of the light reaching one point of the plane.
#pragma once

#include "common/color.h"
#include "scene/scene.h"

constexpr int SAMPLES_PER_PIXEL = 8;
constexpr float RAY_EPSILON = 0.0001f;   // bounce rays start this far along their own direction

// A uniformly random unit direction from one rand() draw.
void drawDirection(float& dirX, float& dirY);

// (x, y) is an image-plane position in [0, 1]², x to the right and y up; the
// point traced is the scene point (x − 0.5, y − 0.5).
Color estimateRadiance(const Scene& scene, float x, float y);
