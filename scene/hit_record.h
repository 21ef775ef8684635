// HitRecord: the answer of the ray query, t = -1 for a miss.
#pragma once

#include <cstdint>

#include "common/color.h"
#include "common/float4.h"
#include "scene/segment.h"

// On a miss every field keeps the value given here.  The first five fields
// are what any caller reads; the packed forms of the colour and the emissive
// flag are the same facts, laid out for the estimator's packed sums; the
// material is what the physically based estimators read.
struct HitRecord {
    Color color;
    bool emissive = false;
    float normalX = 0.0f;  // unit normal facing back towards the ray's origin
    float normalY = 0.0f;
    float t = -1.0f;       // distance along the ray, -1 when nothing was hit

    int32_t segment = -1;  // the primitive hit (a prepared segment, or an arc after them: Scene::isArc), -1 for none
    uint32_t side = 0;     // which of the primitive's two normals faces the ray (0 or 1)
    Float4 packedColor;    // (color.r, color.g, color.b, 0)
    Mask4 emissiveMask;    // every lane `emissive`

    const Material* material = nullptr;   // the segment's entry in the scene's material table; null on a miss

    bool found() const { return segment >= 0; }
};
