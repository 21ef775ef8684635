// Segment (what callers add to a scene) and PreparedSegment (what rays are tested against).
#pragma once

#include <cstdint>

#include "common/color.h"

// What a segment does to light that meets it.  Diffuse is the window's kind:
// it scatters light into every direction of the side it was met from.  A
// mirror reflects it; glass, the boundary of a closed loop, reflects and
// refracts it by Fresnel's and Snell's laws.
enum class Material : uint8_t { Diffuse, Mirror, Glass };

struct Segment {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    Color color;
    bool emissive = false;
    Material material = Material::Diffuse;
    float ior = 1.5f;         // glass: the index of refraction inside its loop
    float roughness = 0.0f;   // mirror and glass: 0 is smooth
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

struct PreparedSegment {
    float originX = 0.0f;
    float originY = 0.0f;
    float edgeX = 0.0f;
    float edgeY = 0.0f;
    float normalX[2] = {0.0f, 0.0f};
    float normalY[2] = {0.0f, 0.0f};
    Color color;
    bool emissive = false;
    Material material = Material::Diffuse;
    float ior = 1.5f;
    float roughness = 0.0f;
    float inverseLengthSquared = 0.0f;   // 1 / |edge|²
    float spawnOffset = 0.0f;            // δ
    float spawnEndFraction = 0.0f;       // m
};
