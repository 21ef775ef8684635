// Unit tests of DirectionQueue: the source's sequence in order, the rejection scan, and never drawing past the pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "float_bits.h"
#include "window/direction_queue.h"

namespace {

// A source that counts its draws: 0, 1, 2, … scaled across [0, 2^31).
struct CountingSource {
    int32_t drawn = 0;
    int32_t next() { return (drawn++ * 104729) & 0x7fffffff; }
};

Direction direction(int32_t draw) {
    Direction d;
    directionOf((draw * 104729) & 0x7fffffff, d.x, d.y);
    return d;
}

// Each sample: how many rejected draws precede each accepted one, against a
// normal that is (0, 1) (accepts sin θ > 0).  The queue must hand out the
// source's directions in order, accept the first one above the normal, and
// leave the source exactly at the last draw consumed, however the samples
// fall across its batches.
TEST(DirectionQueue, ConsumesTheSourceInOrderAndNeverDrawsAhead) {
    for (uint32_t samples : {1u, 3u, 31u, 32u, 33u, 100u}) {
        CountingSource source;
        DirectionQueue<CountingSource> queue(source, samples);
        int32_t consumed = 0;
        for (uint32_t s = 0; s < samples; ++s) {
            const Direction first = queue.next();
            ASSERT_TRUE(sameBits(first.x, direction(consumed).x)) << "sample " << s;
            ++consumed;
            // Samples of three kinds: one draw; one draw and a bounce; one draw and two bounces.
            for (uint32_t bounce = 0; bounce < s % 3; ++bounce) {
                int32_t expected = consumed;
                while (!(0.0f * direction(expected).x + 1.0f * direction(expected).y > 0.0f)) ++expected;
                const Direction above = queue.nextAbove(0.0f, 1.0f);
                ASSERT_TRUE(sameBits(above.y, direction(expected).y)) << "sample " << s << " bounce " << bounce;
                consumed = expected + 1;
            }
            // Drawn ahead, but never more than one draw per unfinished sample.
            ASSERT_LE(source.drawn, consumed + static_cast<int32_t>(samples - s));
            queue.finishSample();
        }
        EXPECT_EQ(source.drawn, consumed) << samples << " samples";
    }
}

// Directions exactly on the normal's line (dot product zero) are rejected;
// only a strictly positive dot product is above.
TEST(DirectionQueue, RejectsDirectionsOnTheNormalsLine) {
    struct Fixed {
        std::vector<int32_t> values;
        size_t i = 0;
        int32_t next() { return values[i++]; }
    };
    // 0 gives θ = 0, the direction (1, 0); 2^29 gives θ = π/2 rounded to float.
    Fixed source{{0, 0, 0, 1 << 29}};
    DirectionQueue<Fixed> queue(source, 1);
    const Direction above = queue.nextAbove(0.0f, 1.0f);
    EXPECT_EQ(source.i, 4u);
    EXPECT_GT(above.y, 0.99f);
}

}  // namespace
