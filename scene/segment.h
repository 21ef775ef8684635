// Segment (what callers add to a scene) and PreparedSegment (what rays are tested against).
#pragma once

#include <cstdint>

#include "common/color.h"
#include "scene/material.h"

// What a segment does to light that meets it is its material (a surface
// kind and that kind's values, scene/material.h); the default is diffuse,
// the window's kind.  Its colour is its own: the light it gives off when
// emissive, and the share of the light it passes on.

struct Segment {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    Color color;
    bool emissive = false;
    Material material = Material{};
};

// Entry 0 of normalX/normalY is the unit normal (-edgeY, edgeX) / len and entry 1
// its opposite; the ray query indexes them by the side a ray arrives from.
//
// The spawn fields are what a ray leaving the segment needs (render/ray_spawn.h
// derives them): with M = |originX| + |originY| + |edgeX| + |edgeY| and
// ε = 2^-24, the offset δ = SPAWN_OFFSET_PER_M · ε · M off the segment, and
// the least fraction m = SPAWN_RESERVE_PER_OFFSET · δ / |edge| of its length
// kept from either end.
constexpr float SPAWN_OFFSET_PER_M = 4.0f * 0x1p-24f;
constexpr float SPAWN_RESERVE_PER_OFFSET = 512.0f;

struct PreparedSegment : PreparedSurface {
    float originX = 0.0f;
    float originY = 0.0f;
    float edgeX = 0.0f;
    float edgeY = 0.0f;
    float normalX[2] = {0.0f, 0.0f};
    float normalY[2] = {0.0f, 0.0f};
    float inverseLengthSquared = 0.0f;   // 1 / |edge|²
    float spawnOffset = 0.0f;            // δ
    float spawnEndFraction = 0.0f;       // m
};
