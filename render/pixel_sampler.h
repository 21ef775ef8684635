// PixelSampler: the engine's direction source, one pixel's pass drawn from a counter-based random stream.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/u32_lanes.h"
#include "window/direction_queue.h"

// Philox4x32-10 (Salmon, Moraes, Dror and Shaw, "Parallel random numbers: as
// easy as 1, 2, 3", 2011), as Random123 defines it: ten rounds on the counter
// (x0, x1, x2, x3), each forming the 64-bit products M0 · x0 and M1 · x2 and
// making (hi(M1 x2) ^ x1 ^ k0, lo(M1 x2), hi(M0 x0) ^ x3 ^ k1, lo(M0 x0)),
// the key (k0, k1) growing by the Weyl constants between rounds.  On lanes:
// the two products are one wide multiplication of the even lanes, laid out
// (lo0, hi0, lo2, hi2); reversed they are (hi2, lo2, hi0, lo0), and the odd
// lanes moved down give the (x1, 0, x3, 0) to mix in with the key.
//
// BLOCKS counters (x0, x1, x2 + b, x3) for b = 0 .. BLOCKS − 1 go through the
// rounds side by side, so that one block's multiplications overlap the
// others' instead of each waiting on the last.  out: 4 · BLOCKS words.
template <int BLOCKS>
inline void philoxBlocks(const uint32_t counter[4], uint32_t key0, uint32_t key1, uint32_t* out) {
    const U32x4 multipliers(0xD2511F53u, 0, 0xCD9E8D57u, 0);
    const U32x4 weyl(0x9E3779B9u, 0, 0xBB67AE85u, 0);
    U32x4 x[BLOCKS];
    for (int b = 0; b < BLOCKS; ++b) x[b] = U32x4(counter[0], counter[1], counter[2] + b, counter[3]);
    U32x4 key(key0, 0, key1, 0);
    for (int round = 0; round < 10; ++round) {
        if (round > 0) key = key + weyl;
        for (int b = 0; b < BLOCKS; ++b) {
            x[b] = reversed(wideProductsOfEvenLanes(x[b], multipliers)) ^ oddLanesDown(x[b]) ^ key;
        }
    }
    for (int b = 0; b < BLOCKS; ++b) x[b].store(out + 4 * b);
}

// The direction of one random 32-bit word.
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
inline Direction directionOfWord(uint32_t u) {
    // One quarter turn, rounded to float (it is 3 · 10^-8 too long, which
    // stretches each quadrant's angles by as much).
    constexpr float QUARTER_TURN = 1.57079632679489661923f;
    const uint32_t q = u >> 30;
    const float f = static_cast<float>((u >> 6) & 0xFFFFFFu) * 0x1p-24f;
    const float phi = (f - 0.5f) * QUARTER_TURN;
    const float z = phi * phi;
    const float s = phi + phi * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    const float c =
        1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
    // (cos, sin) of q · π/2 + φ: (c, s), (−s, c), (−c, −s), (s, −c).
    static constexpr float COS_OF_C[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    static constexpr float COS_OF_S[4] = {0.0f, -1.0f, 0.0f, 1.0f};
    return Direction{COS_OF_C[q] * c + COS_OF_S[q] * s, COS_OF_C[q] * s - COS_OF_S[q] * c};
}

// The stream of pixel `pixel` (its row-major index) in pass `pass` under
// `seed` is Philox4x32-10 keyed by the seed (low word first), counting
// (pixel, pass, block, 0) for blocks 0, 1, 2, …: each block gives four 32-bit
// words, one direction each (directionOfWord).  The words are uniform and
// independent for every distinct counter and key, so every pixel's pass is
// independent of every other's and of the same pixel's under another seed.
//
// A bounce direction above a normal n is the drawn d itself if n · d > 0 and
// its mirror image d − 2 (n · d) n otherwise.  The mirror maps the half circle
// below n onto the half above, preserving length along the circle, so the
// result is uniform on the half circle facing n: the distribution the
// window's rejection sampling gives, with one draw instead of two on average.
class PixelSampler {
public:
    PixelSampler(uint64_t seed, uint32_t pixel, uint32_t pass)
        : key0_(static_cast<uint32_t>(seed)), key1_(static_cast<uint32_t>(seed >> 32)), counter_{pixel, pass, 0, 0} {}

    Direction next() {
        if (used_ == WORDS) refill();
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
    // Blocks drawn at once (a pixel takes 8 to 24 directions, about 12 on the
    // demo scene).
    static constexpr int BLOCKS = 2;
    static constexpr uint32_t WORDS = 4 * BLOCKS;

    // Once in WORDS draws: out of line, so that next() and nextAbove(), which
    // run for every direction, stay small enough to be inlined where they are used.
    __attribute__((noinline)) void refill() {
        uint32_t words[WORDS];
        philoxBlocks<BLOCKS>(counter_, key0_, key1_, words);
        counter_[2] += BLOCKS;
        for (uint32_t i = 0; i < WORDS; ++i) {
            const Direction d = directionOfWord(words[i]);
            x_[i] = d.x;
            y_[i] = d.y;
        }
        used_ = 0;
    }

    uint32_t key0_;
    uint32_t key1_;
    uint32_t counter_[4];
    uint32_t used_ = WORDS;
    float x_[WORDS];
    float y_[WORDS];
};

// The same stream as uniform floats, for the estimators that draw numbers
// rather than directions (render/path_estimator.h): the words of
// Philox4x32-10 keyed by the seed, counting (pixel, pass, block, 0) as
// PixelSampler does, each word's top 24 bits a float in [0, 1).
//
// The counter's last word names the stream's use: 0 the estimator's draws
// (the streams above), 1 the box filter's positions in the pixel
// (render/engine.h), 2 the light paths' draws (render/light_tracer.h, with
// the path's number in place of the pixel's).  Streams of different uses
// never share a counter, so each is independent of the others.
enum class StreamUse : uint32_t { Estimate = 0, PixelPosition = 1, LightPath = 2 };

class PixelUniforms {
public:
    PixelUniforms(uint64_t seed, uint32_t pixel, uint32_t pass, StreamUse use = StreamUse::Estimate)
        : key0_(static_cast<uint32_t>(seed)),
          key1_(static_cast<uint32_t>(seed >> 32)),
          counter_{pixel, pass, 0, static_cast<uint32_t>(use)} {}

    float uniform() {
        if (used_ == WORDS) {
            philoxBlocks<BLOCKS>(counter_, key0_, key1_, words_);
            counter_[2] += BLOCKS;
            used_ = 0;
        }
        return static_cast<float>(words_[used_++] >> 8) * 0x1p-24f;
    }

private:
    static constexpr int BLOCKS = 2;
    static constexpr uint32_t WORDS = 4 * BLOCKS;

    uint32_t key0_;
    uint32_t key1_;
    uint32_t counter_[4];
    uint32_t used_ = WORDS;
    uint32_t words_[WORDS];
};
