// estimateRadiance: the Monte Carlo estimate of the light reaching one point of the plane.
#pragma once

#include <cstdint>

#include "common/color.h"
#include "common/float4.h"
#include "window/direction_queue.h"
#include "window/random_source.h"
#include "scene/scene.h"

constexpr int SAMPLES_PER_PIXEL = 8;
constexpr float RAY_EPSILON = 0.0001f;   // bounce rays start this far along their own direction

// A uniformly random unit direction from one rand() draw.
void drawDirection(float& dirX, float& dirY);

// The estimate at image-plane position (x, y) in [0, 1]², x to the right and
// y up: the scene point (x − 0.5, y − 0.5).  Its SAMPLES_PER_PIXEL samples
// take their directions from `directions`, anything with a DirectionQueue's
// next(), nextAbove(normalX, normalY) and finishSample().  Returned packed as
// (r, g, b, 0).
//
// Each sample: one primary ray from the point; if it hits, one diffuse bounce
// whose direction is rejection-sampled on the side the ray arrived from.  An
// emissive hit adds the path's weight, the product of the colours met so far.
// After the bounce ray hits, a second direction is still drawn against its
// normal and discarded, so the number of draws follows the path length rule.
// Every sample's primary ray starts at the point itself; the bounce moves
// only that sample's bounce origin.
//
// Colours are summed and multiplied as packed (r, g, b, 0), which rounds each
// channel as the scalar operations would.  A segment that does not emit adds
// +0 (select with its clear emissive mask): the sum starts at +0 and so is
// never −0, and adding +0 leaves every other value as it is.
template <class Directions>
Float4 estimatePoint(const Scene& scene, float x, float y, Directions& directions) {
    const float pointX = x - 0.5f;
    const float pointY = y - 0.5f;
    Float4 sum;
    for (int sample = 0; sample < SAMPLES_PER_PIXEL; ++sample) {
        const Direction d = directions.next();
        const HitRecord first = scene.intersect(pointX, pointY, d.x, d.y);
        if (first.found()) {
            Float4 weight = first.packedColor;
            sum += select(first.emissiveMask, weight);
            const Direction n = directions.nextAbove(first.normalX, first.normalY);
            // The hit point, pushed RAY_EPSILON along the new direction so that
            // the bounce ray does not find the surface it leaves.
            const float originX = (RAY_EPSILON * n.x + d.x * first.t) + pointX;
            const float originY = (RAY_EPSILON * n.y + d.y * first.t) + pointY;
            const HitRecord second = scene.intersect(originX, originY, n.x, n.y);
            if (second.found()) {
                weight *= second.packedColor;
                sum += select(second.emissiveMask, weight);
                // The path ends here, but its next direction is still drawn.
                directions.nextAbove(second.normalX, second.normalY);
            }
        }
        directions.finishSample();
    }
    // Every sample has been added, and 1 / SAMPLES_PER_PIXEL = 1 / 8 is exact.
    return sum * Float4(1.0f / static_cast<float>(SAMPLES_PER_PIXEL));
}

inline Color colorOf(Float4 packed) {
    alignas(16) float lanes[4];
    packed.store(lanes);
    return Color{lanes[0], lanes[1], lanes[2]};
}

// One estimate on its own, drawing from `random`.
template <class Random>
Color estimateRadiance(const Scene& scene, float x, float y, Random& random) {
    DirectionQueue<Random> directions(random, SAMPLES_PER_PIXEL);
    return colorOf(estimatePoint(scene, x, y, directions));
}

// One estimate on its own, drawing from rand().
Color estimateRadiance(const Scene& scene, float x, float y);
