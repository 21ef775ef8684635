// The status line and the caption allocate nothing from update to update once their storage has held the longest line.
#include <gtest/gtest.h>

#include <string>

#include "counting_allocator.h"
#include "viewer/caption.h"
#include "viewer/status_line.h"

namespace {

// Each allocation test warms its object with two updates, takes the allocation count, runs 999
// changing updates and compares the counts, then checks the text last because building the
// expected string allocates. Every loop pass updates twice with equal values, so the second call
// must report no change.
TEST(StatusLineAllocations, UpdatesReuseTheirStorage) {
    const std::string scene = "a scene whose name is longer than any short string kept inline.json";
    const std::string saved = "saved segtrace-view-0001.png, segtrace-view-0001.exr, segtrace-view-0001.json";
    StatusLine status;
    StatusFields fields{scene, Estimator::Path, 0, 0.0, 0.0, Transfer::Srgb, false, saved};
    ASSERT_TRUE(status.update(fields));
    // The assignment inside the call leaves pass 1's values in fields, and the loop then
    // overwrites all but the scene, estimator and transfer.
    ASSERT_TRUE(status.update(fields = StatusFields{scene, Estimator::Path, 1, 1.0, 1.0, Transfer::Srgb, false, saved}));
    const long before = allocationsSoFar();
    for (uint64_t passes = 2; passes <= 1000; ++passes) {
        fields.passes = passes;
        fields.passesPerSecond = 0.5 * static_cast<double>(passes);
        fields.exposure = -0.01 * static_cast<double>(passes);
        fields.paused = passes % 7 == 0;
        // The second line goes at every third pass and comes back at the next, so the storage must
        // survive a shorter text. Pass 994 has both the message and "paused", which makes it
        // longer than either warm-up line.
        fields.message = passes % 3 == 0 ? std::string_view() : std::string_view(saved);
        EXPECT_TRUE(status.update(fields));
        EXPECT_FALSE(status.update(fields)) << "the same fields give the same line";
    }
    EXPECT_EQ(allocationsSoFar() - before, 0);
    // At pass 1000, 1000 % 7 is 6, so nothing is paused, and 1000 % 3 is 1, so the message is
    // present.
    EXPECT_EQ(status.text(), scene + " | path | 1000 passes | 500.0 passes/s | EV -10 | srgb\n" + saved);
}

TEST(StatusLineAllocations, LineWithoutMessageIsOneLine) {
    StatusLine status;
    status.update(StatusFields{"lens.json", Estimator::Light, 1, 35.25, 0.0, Transfer::Linear, true, {}});
    // 35.25 is exact in binary, a tie at one decimal that rounds to the even digit, 35.2.
    EXPECT_EQ(status.text(), "lens.json | light | 1 pass | 35.2 passes/s | EV +0 | linear | paused");
}

// The caption, set twice a second, writes into the storage it keeps: after the first updates, a thousand more
// (every figure changing, the scene name long, an estimator named) allocate nothing, and the caption reads as
// viewerCaption writes it.
TEST(CaptionAllocations, UpdatesReuseTheirStorage) {
    const std::string scene = "a scene whose name is longer than any short string kept inline.json";
    Caption caption;
    ASSERT_TRUE(caption.update(scene, Estimator::Path, 0, 0.0, 0.0, Transfer::Srgb, false));
    ASSERT_TRUE(caption.update(scene, Estimator::Path, 1, 1.0, 1.0, Transfer::Srgb, true));
    const long before = allocationsSoFar();
    for (uint64_t passes = 2; passes <= 1000; ++passes) {
        const double rate = 0.5 * static_cast<double>(passes), exposure = -0.01 * static_cast<double>(passes);
        // Pass 1000 is even and not a multiple of 3, so it ends on Demo and Srgb.
        EXPECT_TRUE(caption.update(scene, passes % 2 ? Estimator::Path : Estimator::Demo, passes, rate, exposure,
                                   passes % 3 ? Transfer::Srgb : Transfer::Linear, passes % 7 == 0));
        EXPECT_FALSE(caption.update(scene, passes % 2 ? Estimator::Path : Estimator::Demo, passes, rate, exposure,
                                    passes % 3 ? Transfer::Srgb : Transfer::Linear, passes % 7 == 0));
    }
    EXPECT_EQ(allocationsSoFar() - before, 0);
    // Demo adds no estimator name here, whereas Light is named below.
    EXPECT_EQ(caption.text(), scene + " - 1000 passes - 500.0 passes/s - EV -10 - srgb");
    EXPECT_EQ(caption.text(), viewerCaption(scene, Estimator::Demo, 1000, 500.0, -10.0, Transfer::Srgb, false));
    caption.update("lens.json", Estimator::Light, 1, 35.25, 1.0, Transfer::Srgb, true);
    EXPECT_EQ(caption.text(), "lens.json - light - 1 pass - 35.2 passes/s - EV +1 - srgb - paused");
}

}  // namespace
