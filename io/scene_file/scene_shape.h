// SceneShape: one shape of a scene file's "shapes" (a circle, arc, polygon or lens) as written, and where its primitives went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/color.h"
#include "scene/material.h"

// One shape of the root's "shapes" as the file gives it, and the primitives
// it became.  Angles are in degrees, as written; each number is the float the
// file's decimal rounds to.
enum class ShapeType : uint8_t { Circle, Arc, Polygon, Lens };

struct SceneShape {
    ShapeType type = ShapeType::Circle;
    float centerX = 0.0f, centerY = 0.0f;   // circle, arc, lens
    float radius = 0.0f;                    // circle, arc
    float start = 0.0f, end = 0.0f;         // arc: counter-clockwise from start to end
    std::vector<float> points;              // polygon: x, y of each point in file order
    float angle = 0.0f;                     // lens: the direction of its optical axis
    float diameter = 0.0f, thickness = 0.0f, r1 = 0.0f, r2 = 0.0f;   // lens
    Color color;
    bool emissive = false;
    Material material = Material{};
    // What it became: segments [firstSegment, firstSegment + segmentCount)
    // of the loaded segments and arcs [firstArc, firstArc + arcCount) of
    // the loaded arcs.
    size_t firstSegment = 0, segmentCount = 0;
    size_t firstArc = 0, arcCount = 0;
};
