// Russian roulette: how every physically based estimator ends its long paths without bias.
#pragma once

#include <algorithm>

#include "common/color.h"

// Paths scatter this many times before roulette may end them.
constexpr int ROULETTE_AFTER_BOUNCES = 3;

// Ends the path with probability 1 − p, p = min(1, max channel of beta), and
// divides beta by p when it goes on: the expected value of what the path
// still adds is unchanged, E = p · (beta / p) + (1 − p) · 0 = beta, while
// paths that carry little stop early.  Draws one number.  Returns whether the
// path goes on.
template <class Beta, class Random>
bool survivesRoulette(Beta& beta, Random& random) {
    const float p = std::min(1.0f, maxChannel(beta));
    if (!(random.uniform() < p)) return false;
    beta = beta * (1.0f / p);
    return true;
}
