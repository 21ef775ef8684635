// Shape geometry: the checks a shape's numbers must pass and the edges and arcs it becomes, one code for the loader and the viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/scene_file/scene_shape.h"

// Why a shape's geometry is refused (None: it is not).
enum class ShapeFault : uint8_t {
    None,
    RadiusNotPositive,    // circle, arc
    SameAngles,           // arc: start and end the same angle
    TooFewPoints,         // polygon
    SamePoint,            // polygon: two points in a row the same
    ZeroArea,             // polygon: its points on one line
    DiameterNotPositive,  // lens
    DiameterExceedsFace,  // lens: wider than a face's circle
    FacesCross,           // lens: too thin for its faces
};

struct ShapeCheck {
    ShapeFault fault = ShapeFault::None;
    size_t first = 0, second = 0;   // SamePoint: the two points (from 1); DiameterExceedsFace: the face (1 or 2)
    bool ok() const { return fault == ShapeFault::None; }
};

// Where the primitives go, each in the shape's order round it (counter-clockwise for a closed shape): a straight
// edge from (x0, y0) to (x1, y1), or an arc about (cx, cy) from `start` turning by `sweep` (radians).  Neither
// is called for a refused shape.
class ShapeSink {
public:
    virtual void edge(double x0, double y0, double x1, double y1) = 0;
    virtual void arc(double cx, double cy, double radius, double start, double sweep) = 0;

protected:
    ~ShapeSink() = default;
};

// Checks `shape`'s geometry for its type and, when it passes, hands its primitives to `sink` (none given: only
// the check).  Allocates nothing.
ShapeCheck shapeGeometry(const SceneShape& shape, ShapeSink* sink);

// The key a refusal stands at in the file ("radius", "end", "points", "diameter" or "thickness").
const char* shapeFaultKey(ShapeFault fault);

// The loader's words for a refusal, after the shape's label: "\"radius\" must be positive, not -1", ...
std::string shapeFaultWords(const SceneShape& shape, const ShapeCheck& check);
