// ProgressiveRenderer: frames of the current generation only after a change, the mean the engine's own after as
// many passes, pause holding the pass count, and a change while paused still brought to a preview.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "viewer/progressive_renderer.h"

namespace {

constexpr uint32_t SIDE = 24;

std::vector<Segment> scene(float lightY) {
    return {Segment{-0.2f, lightY, 0.2f, lightY, {4, 4, 4}, true}, Segment{-0.5f, -0.4f, 0.5f, -0.4f, {0.5f, 1, 0.5f}, false}};
}

EngineSettings settings() {
    EngineSettings s;
    s.width = SIDE;
    s.height = SIDE;
    s.view = UNIT_VIEW;
    s.seed = 11;
    s.threads = 3;
    return s;
}

// Takes frames until one satisfies `wanted` (or ten seconds pass, which fails the test).
template <class Wanted>
const Frame& waitFor(ProgressiveRenderer& renderer, Wanted wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        renderer.frames().waitFresh(std::chrono::milliseconds(5));
        renderer.frames().take();
        const Frame& f = renderer.frames().front();
        if (wanted(f)) return f;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no such frame came; the last had generation " << f.generation << ", " << f.passes
                          << " passes";
            return f;
        }
    }
}

bool sameBits(const Image& a, const Image& b) {
    return std::memcmp(a.pixels.get(), b.pixels.get(), sizeof(Color) * a.width * a.height) == 0;
}

TEST(ProgressiveRenderer, TheMeanIsTheEnginesAndAChangeStartsOver) {
    ProgressiveRenderer renderer(settings(), scene(0.3f));
    const Frame& first = waitFor(renderer, [](const Frame& f) { return f.generation == 1 && f.passes >= 5; });
    // The engine alone, with the same settings and passes, gives the same bits.
    Engine engine(settings());
    Scene prepared;
    prepareSegments(prepared, scene(0.3f));
    ASSERT_TRUE(engine.addPasses(prepared, first.passes));
    Image expected(SIDE, SIDE);
    engine.mean(expected);
    EXPECT_TRUE(sameBits(first.image, expected)) << first.passes << " passes";

    // After a change every frame taken is of the new generation, its preview first or a mean from pass 1.
    const uint64_t second = renderer.change(scene(0.1f), UNIT_VIEW);
    EXPECT_EQ(second, 2u);
    Engine again(settings());
    Scene movedScene;
    prepareSegments(movedScene, scene(0.1f));
    const Frame& moved = waitFor(renderer, [&](const Frame& f) { return f.generation == second; });
    if (moved.passes == 0) {
        ASSERT_TRUE(again.preview(movedScene, moved.previewStep, expected));
    } else {
        ASSERT_TRUE(again.addPasses(movedScene, moved.passes));
        again.mean(expected);
    }
    EXPECT_TRUE(sameBits(moved.image, expected)) << "the first frame after the change, " << moved.passes << " passes";
    const Frame& later = waitFor(renderer, [&](const Frame& f) { return f.generation == second && f.passes >= 3; });
    again.reset();
    ASSERT_TRUE(again.addPasses(movedScene, later.passes));
    again.mean(expected);
    EXPECT_TRUE(sameBits(later.image, expected)) << later.passes << " passes of the moved scene";
}

TEST(ProgressiveRenderer, PauseHoldsThePassesAndAChangeStillGetsItsPreview) {
    ProgressiveRenderer renderer(settings(), scene(0.3f));
    waitFor(renderer, [](const Frame& f) { return f.passes >= 2; });
    renderer.setPaused(true);
    // The batch in flight may still land; after that the count holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    renderer.frames().take();
    const uint32_t held = renderer.frames().front().passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(renderer.frames().take());
    EXPECT_EQ(renderer.frames().front().passes, held);

    const uint64_t generation = renderer.restart();
    const Frame& preview = waitFor(renderer, [&](const Frame& f) { return f.generation == generation; });
    EXPECT_EQ(preview.passes, 0u);   // the preview, and no pass while paused
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(renderer.frames().take());

    renderer.setPaused(false);
    waitFor(renderer, [&](const Frame& f) { return f.generation == generation && f.passes >= 1; });
}

// Edits in quick succession, each cutting the batch in flight short, then an undo back to the scene it began
// with: the mean that follows is whole passes of that scene only, the bytes of a fresh engine's.  The light
// estimator, whose passes are the longest.  Paused after the first mean, at most one more batch lands; a
// second call that begins within the first block (pass 9 at most) sums as one call does, and a first batch
// past the block is one call itself.
TEST(ProgressiveRenderer, ABatchAChangeCutsShortNeverReachesTheMean) {
    EngineSettings s = settings();
    s.width = s.height = 64;
    s.estimator = Estimator::Light;
    ProgressiveRenderer renderer(s, scene(0.3f));
    waitFor(renderer, [](const Frame& f) { return f.passes >= 1; });
    // Under a heavy load (or a sanitizer) the previews alone may outlast those gaps, so that no batch ever
    // starts; the edits then go on, each a few milliseconds after a batch of its scene has landed, so that it
    // comes within the next (a batch is about TARGET_CALL_SECONDS long).
    for (int edit = 0; edit < 40 || (renderer.cancelledBatches() == 0 && edit < 200); ++edit) {
        const uint64_t changed = renderer.change(scene(edit % 2 == 0 ? 0.1f : 0.3f), UNIT_VIEW);
        if (edit < 40) {
            std::this_thread::sleep_for(std::chrono::microseconds(1500 + 500 * (edit % 3)));
        } else {
            waitFor(renderer, [&](const Frame& f) { return f.generation == changed && f.passes >= 1; });
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + edit % 7));
        }
    }
    renderer.setPaused(true);
    const uint64_t generation = renderer.change(scene(0.3f), UNIT_VIEW);   // the undo
    EXPECT_GT(renderer.cancelledBatches(), 0u) << "no batch was in flight when a change came";
    waitFor(renderer, [&](const Frame& f) { return f.generation == generation; });
    renderer.setPaused(false);
    waitFor(renderer, [&](const Frame& f) { return f.generation == generation && f.passes > 0; });
    renderer.setPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    renderer.frames().take();
    const Frame& mean = renderer.frames().front();

    Engine fresh(s);
    Scene prepared;
    prepareSegments(prepared, scene(0.3f));
    ASSERT_TRUE(fresh.addPasses(prepared, mean.passes));
    Image expected(s.width, s.height);
    fresh.mean(expected);
    EXPECT_TRUE(sameBits(mean.image, expected)) << mean.passes << " passes after " << renderer.cancelledBatches()
                                                << " cancelled batches";
}

TEST(ProgressiveRenderer, APreviewSlowerThanItsTimeDoublesTheNextStepAndAQuickOneHalvesItToTheStandard) {
    const double slow = 2 * PREVIEW_SECONDS, quick = PREVIEW_SECONDS / 8, fair = PREVIEW_SECONDS / 2;
    const struct {
        uint32_t step, standard;
        double seconds;
        uint32_t next;
    } cases[] = {{8, 8, slow, 16},  {16, 8, slow, 32}, {64, 8, slow, 64}, {48, 8, slow, 64}, {32, 8, quick, 16},
                 {16, 8, quick, 8}, {8, 8, quick, 8},  {32, 8, fair, 32}, {1, 1, slow, 2},   {4, 8, fair, 8},
                 {128, 128, slow, 128}};
    for (const auto& c : cases) {
        EXPECT_EQ(nextPreviewStep(c.step, c.standard, c.seconds), c.next) << c.step << " " << c.seconds << " s";
    }
}

TEST(ProgressiveRenderer, PreviewStepKeepsAboutSixtyFourEstimatesAcross) {
    const struct {
        uint32_t width, height, step;
    } cases[] = {{512, 512, 8}, {64, 64, 1}, {1, 1, 1}, {65, 10, 2}, {4096, 100, 64}, {300, 1000, 16}};
    for (const auto& c : cases) EXPECT_EQ(previewStep(c.width, c.height), c.step) << c.width << "x" << c.height;
}

}  // namespace
