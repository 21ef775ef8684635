// DirectionQueue: the estimator's random directions, drawn ahead of their use and never more than will be used.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/float4.h"

// (float)r · 2^-30 is exact in float and π · 2^-30 exact in double, so
// (double)((float)r · 2^-30) · π and (double)(float)r · (π · 2^-30) are the
// same real product, rounded once: a draw needs one multiplication.
constexpr double ANGLE_SCALE_PI = 3.141592653589793 * 0x1p-30;

struct Direction {
    float x;
    float y;
};

// A uniformly random unit direction from one random integer r in [0, 2^31 − 1].
// a = (float)r · 2^-30 lies in [0, 2] (the conversion to float rounds values
// from 2^31 − 64 upwards to 2^31), θ = a · π is formed in double and rounded
// once to float, and the direction is (cos θ, sin θ).  On the x87 (the SSE-only
// build) the product is formed in extended precision, which may round the
// last bit of θ differently.
inline void directionOf(int32_t r, float& dirX, float& dirY) {
    const float theta = static_cast<float>(static_cast<double>(static_cast<float>(r)) * ANGLE_SCALE_PI);
    sincosf(theta, &dirY, &dirX);
}

// The directions of one pass, in the order the pass consumes them.
//
// Which draw becomes which ray depends on the rays before it, but the
// sequence of directions does not: it is the source's sequence, one draw each.
// So the queue draws a batch ahead, back to back, and the estimator's
// branches then test directions that are long known instead of waiting on a
// sincosf result that has just arrived.  It never draws past what the pass
// will take: every unfinished sample still needs at least one draw (each
// sample ends on a draw), so a queue holding at most as many directions as
// there are unfinished samples leaves the source exactly where drawing on
// demand would.
template <class Random>
class DirectionQueue {
public:
    // `samples`: how many samples will consume directions from this queue.
    DirectionQueue(Random& random, uint32_t samples) : random_(random), unfinished_(samples) {
        // The rejection scan reads four entries at a time, past the last
        // queued one too (those lanes are masked off); keep them defined.
        std::memset(cosines_, 0, sizeof cosines_);
        std::memset(sines_, 0, sizeof sines_);
    }
    DirectionQueue(const DirectionQueue&) = delete;
    DirectionQueue& operator=(const DirectionQueue&) = delete;

    Direction next() {
        if (head_ == tail_) refill();
        const uint32_t i = head_++;
        return Direction{cosines_[i], sines_[i]};
    }

    // The next direction n with normalX·n.x + normalY·n.y > 0 (strictly);
    // every direction before it is drawn and rejected.  The test runs on four
    // queued directions at once, rounded lane by lane as the scalar
    // products and sum, and the first that passes is taken: one branch per
    // four candidates instead of one per candidate, which half the time
    // would go the other way.
    Direction nextAbove(float normalX, float normalY) {
        const Float4 nx(normalX);
        const Float4 ny(normalY);
        for (;;) {
            if (head_ == tail_) refill();
            const Float4 dots = nx * Float4::loadUnaligned(&cosines_[head_]) + ny * Float4::loadUnaligned(&sines_[head_]);
            const uint32_t queued = tail_ - head_;
            const unsigned valid = queued >= 4 ? 15u : (1u << queued) - 1u;
            const unsigned above = bits(dots > Float4(0.0f)) & valid;
            if (above) {
                const uint32_t i = head_ + static_cast<uint32_t>(__builtin_ctz(above));
                head_ = i + 1;
                return Direction{cosines_[i], sines_[i]};
            }
            head_ += queued >= 4 ? 4 : queued;
        }
    }

    // A sample has taken its last direction.
    void finishSample() { --unfinished_; }

private:
    static constexpr uint32_t CAPACITY = 32;

    // Called when the queue is empty, so some sample is unfinished and at
    // least one draw is allowed.
    void refill() {
        const uint32_t count = unfinished_ < CAPACITY ? unfinished_ : CAPACITY;
        for (uint32_t i = 0; i < count; ++i) directionOf(random_.next(), cosines_[i], sines_[i]);
        head_ = 0;
        tail_ = count;
    }

    Random& random_;
    uint32_t unfinished_;
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    alignas(16) float cosines_[CAPACITY + 4];
    alignas(16) float sines_[CAPACITY + 4];
};
