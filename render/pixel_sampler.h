// PixelSampler: the engine's direction source, one pixel's pass drawn from a counter-based random stream.
#pragma once

#include <Random123/philox.h>

#include <algorithm>
#include <cstdint>

#include "render/direction_queue.h"

// The stream of pixel `pixel` (its row-major index) in pass `pass` under
// `seed` is Philox4x32-10 keyed by the seed, counting (pixel, pass, block, 0)
// for blocks 0, 1, 2, …: each block gives four 32-bit words, one direction
// each.  The words are uniform and independent for every distinct counter
// and key, so every pixel's pass is independent of every other's and of the
// same pixel's under another seed.
//
// A word u becomes the angle q · π/2 + φ: the quadrant q is u's top two bits
// and φ = (f − 1/2) · π/2 with f the next 24 bits as a fraction in [0, 1).
// The 2^26 angles are equally spaced around the circle (each quadrant's ends
// are shared with its neighbours once), so the direction is uniform up to a
// step of 2^-24 of a quarter turn.  cos φ and sin φ on |φ| ≤ π/4 come from
// polynomials of float accuracy (the classic minimax fits of single-precision
// sine and cosine there), and the quadrant turns (cos φ, sin φ) by q quarter
// turns: multiplying by 0 and ±1 and adding a zero are exact, so no branch
// depends on the draw.
//
// A bounce direction above a normal n is the drawn d itself if n · d > 0 and
// its mirror image d − 2 (n · d) n otherwise.  The mirror maps the half circle
// below n onto the half above, preserving length along the circle, so the
// result is uniform on the half circle facing n: the distribution the
// window's rejection sampling gives, with one draw instead of two on average.
class PixelSampler {
public:
    PixelSampler(uint64_t seed, uint32_t pixel, uint32_t pass)
        : key_{{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)}}, counter_{{pixel, pass, 0, 0}} {}

    Direction next() {
        if (used_ == 4) refill();
        const Direction d{x_[used_], y_[used_]};
        ++used_;
        return d;
    }

    // n = (normalX, normalY) is a unit vector.
    Direction nextAbove(float normalX, float normalY) {
        const Direction d = next();
        const float dot = normalX * d.x + normalY * d.y;
        // −2 (n · d) when d lies below n (or on its line), else 0.
        const float away = -2.0f * std::min(dot, 0.0f);
        return Direction{d.x + away * normalX, d.y + away * normalY};
    }

    void finishSample() {}

private:
    void refill() {
        const r123::Philox4x32::ctr_type words = r123::Philox4x32()(counter_, key_);
        ++counter_[2];
        for (int i = 0; i < 4; ++i) directionOfWord(words[i], x_[i], y_[i]);
        used_ = 0;
    }

    static void directionOfWord(uint32_t u, float& x, float& y) {
        // One quarter turn, rounded to float: its ends lie 2^-25 of a quarter
        // turn outside the exact ones.
        constexpr float QUARTER_TURN = 1.57079632679489661923f;
        const uint32_t q = u >> 30;
        const float f = static_cast<float>((u >> 6) & 0xFFFFFFu) * 0x1p-24f;
        const float phi = (f - 0.5f) * QUARTER_TURN;
        const float z = phi * phi;
        const float s = phi + phi * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
        const float c = 1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
        // (cos, sin) of q · π/2 + φ: (c, s), (−s, c), (−c, −s), (s, −c).
        static constexpr float COS_OF_C[4] = {1.0f, 0.0f, -1.0f, 0.0f};
        static constexpr float COS_OF_S[4] = {0.0f, -1.0f, 0.0f, 1.0f};
        x = COS_OF_C[q] * c + COS_OF_S[q] * s;
        y = COS_OF_C[q] * s - COS_OF_S[q] * c;
    }

    r123::Philox4x32::key_type key_;
    r123::Philox4x32::ctr_type counter_;
    uint32_t used_ = 4;
    float x_[4];
    float y_[4];
};
