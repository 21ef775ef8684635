// PointLight: a light of the scene placed by its position alone: a point light, a spot light or a beam's aperture.
#pragma once

#include <cstdint>

#include "common/color.h"
#include "scene/emitter_spectrum.h"

// The kinds of light a scene's "lights" hold, by their place in the registry
// (render/lights/light_kinds.h), named here for the code that speaks of one;
// the emissive segments are lights of their own.
enum class LightKind : int { Point, Spot, Beam };

// `power` is the light's total over all directions.  A point light gives off
// power / 2π per radian in every direction of the plane; a spot light
// power / spread per radian within `spread` radians (0 < spread ≤ 2π) about
// the direction `angle` (radians from +x), nothing outside; a beam leaves
// the aperture from (x, y) to (toX, toY) along its left normal, power / width
// per unit of the aperture's width.  The angles are kept as the scene file
// writes them, in degrees (`angleDegrees`, `spreadDegrees`), for writing back.
struct PointLight {
    float x = 0.0f;
    float y = 0.0f;
    Color power;
    LightKind kind = LightKind::Point;
    float angleDegrees = 0.0f;     // a spot: its axis
    float spreadDegrees = 360.0f;  // a spot: its full angle
    float toX = 0.0f;              // a beam: the aperture's end
    float toY = 0.0f;
    EmitterSpectrum spectrum = {};   // given: its spectrum, `power` grey
};

// One key a kind of light takes in a scene file, as the kind declares it
// (render/lights/): one number, a point [x, y] or the power [r, g, b], each
// number between `least` (above it, when `aboveLeast`) and `most` as
// written, and `outside` what the loader says of a number beyond them.  A
// number is kept in the light's field `first`, a point in `first` and
// `second`, the power in `power`.  Every key of a kind is required, and the
// same key name in two kinds has the same declaration.
struct LightKey {
    enum Type : uint8_t { Number, Point, Power };
    const char* name;
    Type type;
    float PointLight::*first;
    float PointLight::*second;
    double least;
    double most;
    bool aboveLeast;
    const char* outside;   // "is negative"
};
