// PointLight: a light at a point of the plane, giving off its power equally in every direction.
#pragma once

#include "common/color.h"
#include "scene/emitter_spectrum.h"

// `power` is the light's total over all directions: its radiant intensity is
// power / 2π in every direction of the plane.
struct PointLight {
    float x = 0.0f;
    float y = 0.0f;
    Color power;
    EmitterSpectrum spectrum = {};   // given: its spectrum, `power` grey
};
