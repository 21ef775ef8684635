// The plain core: the straightforward scalar code whose results every build of the optimised core must reproduce
// bit for bit.  The exactness tests compare against it, and the golden fingerprints come from it.
//
// It shares only the data types with the core (Segment, PreparedSegment, HitRecord, Color, Image, LightPosition)
// and uses the same operations in the same order: the branching ray query, the estimator sample by sample, the
// progressive pass pixel by pixel, and the channel conversion with its product in double.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "common/color.h"
#include "image/image.h"
#include "window/demo_scene.h"
#include "scene/hit_record.h"
#include "scene/segment.h"

namespace plain {

// A prepared scene: the segments in build-list order, as Scene::prepare lays them out.
struct PlainScene {
    std::vector<PreparedSegment> prepared;
};

// Prepares a build list (lights already at its front): origin, edge, the two unit normals, colour.
PlainScene prepare(const std::vector<Segment>& buildList);
// A scene made of an already prepared array (the core's, say), so that only the query differs.
PlainScene fromPrepared(const PreparedSegment* prepared, uint32_t count);

// One segment's candidate distance: t when the ray o + t·d crosses the segment (u in [0, 1], t >= 0), else -1.
float candidateDistance(const PreparedSegment& s, float originX, float originY, float dirX, float dirY);
// The nearest hit, the later segment winning on equal distances; t = -1 and a black, non-emissive record for a miss.
HitRecord intersect(const PlainScene& scene, float originX, float originY, float dirX, float dirY);

// A uniformly random unit direction from one rand() draw: θ = (float)rand() · 2^-30 · π, the product in double.
void drawDirection(float& dirX, float& dirY);

// The radiance estimate at image position (x, y), sample by sample.  With carryOrigin set, a sample's primary ray
// starts where the previous sample's bounce left off, which is wrong: tests use it to show they would notice.
Color estimateRadiance(const PlainScene& scene, float x, float y, bool carryOrigin = false);

// The progressive pass with its own state: every pixel first, then one pixel of each 4 × 4 block per pass.
struct PlainPasses {
    bool firstPass = true;
    int32_t phaseX = 0;
    int32_t phaseY = 0;
    void renderPass(const PlainScene& scene, Image& image);
};

// Clamps to [0, 1] (NaN to 0) and truncates (double)v × 255.
uint8_t channelByte(float v);
// The image into the surface's 32-bit pixels, one SDL_MapRGB per pixel; nothing when a needed lock fails.
void presentImage(SDL_Surface* surface, const Image& image);

// The program's three segments around `light`, light bar first, endpoints formed in double; and its drag rule.
PlainScene demoScene(LightPosition light);
void dragLight(LightPosition& light, int16_t xrel, int16_t yrel);

}  // namespace plain
