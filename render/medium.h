// Medium: what fills the inside of a glass loop, and how much of the light it lets through along a length.
#pragma once

#include <cmath>

#include "common/color.h"

// Beer–Lambert absorption.  Light crossing a thin layer ds of a medium that
// absorbs σ per unit length loses the share σ ds of what it carries,
// dP/ds = −σ P, so after a length d it keeps
//   T(d) = exp(−σ d)
// per channel.  Absorption only takes light away (nothing is scattered into
// the path), and it is the same whichever way the light runs, so radiance
// followed back from the eye and power carried from a light are both
// multiplied by T over each length that runs inside.  σ = 0 (clear) leaves
// every path exactly as it was: no multiplication is made.
struct Medium {
    Color absorption;   // σ per channel, per scene unit; ≥ 0

    bool clear() const { return absorption.r == 0.0f && absorption.g == 0.0f && absorption.b == 0.0f; }
    Color transmittance(float length) const {
        return Color{std::exp(-absorption.r * length), std::exp(-absorption.g * length),
                     std::exp(-absorption.b * length)};
    }
};
