// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#include "tools/segtrace_render/frame_replay.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "window/frame.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "tools/segtrace_render/progress_line.h"

// Makes a picture in one of two ways. A replay renders frame after frame into the caller's image,
// with one RenderPassState carried from each frame to the next; accumulateScene has an Engine add
// up passes and hands over their mean at the end. Drags must pass through dragsInFrameOrder before
// replayFrames, and a scene must be prepared before accumulateScene or replayFramesOf. The three
// loops poll `stop` and return how many frames or passes were completed.
std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags) {
    std::vector<Drag> ordered(drags);
    // A plain sort could swap drags of equal frame: 2:1:0, 1:5:5, 2:0:3 must become 1:5:5, 2:1:0,
    // 2:0:3.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Drag& a, const Drag& b) { return a.frame < b.frame; });
    return ordered;
}

void prepareFileScene(Scene& scene, const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                      const std::vector<Arc>& arcs) {
    for (const Segment& s : segments) scene.addSegment(s);
    for (const Arc& a : arcs) scene.addArc(a);
    scene.pointLights = lights;
    scene.prepare();
}

void prepareDraggedDemoScene(Scene& scene, const std::vector<Drag>& drags) {
    LightPosition light;
    // The frame numbers play no part: all drags move the light before the scene is built, so every
    // accumulated pass sees its final position.
    for (const Drag& drag : drags) dragLight(light, drag.dx, drag.dy);
    buildDemoScene(scene, light);
}

namespace {

// The replay's side of a frame: no caption, the drags of the frame's event phase, nothing to present.
struct ReplayedInput {
    const std::vector<Drag>& drags;   // in frame order
    // Only moves forward, which is why the order matters: with drags of frames 3 and 1, the second
    // would come up in frame 3, never match, and hold back all after it.
    size_t nextDrag = 0;
    uint32_t frame = 0;

    void caption() {}
    bool events(LightPosition& light) {
        for (; nextDrag < drags.size() && drags[nextDrag].frame == frame; ++nextDrag) {
            dragLight(light, drags[nextDrag].dx, drags[nextDrag].dy);
        }
        return false;
    }
    void present(const Image&) {}
};

}  // namespace

uint32_t replayFrames(uint32_t frames, const std::vector<Drag>& drags, const View& view, Image& image,
                      const std::atomic<bool>& stop) {
    Scene scene;
    LightPosition light;
    RenderPassState passes;
    ReplayedInput input{drags};
    ProgressLine progress("frame", "frames", frames);
    for (input.frame = 1; input.frame <= frames; ++input.frame) {
        runFrame(scene, light, image, passes, input, view);
        progress.update(input.frame);
        if (stop.load()) return input.frame;
    }
    return frames;
}

uint32_t replayFramesOf(uint32_t frames, const Scene& scene, const View& view, Image& image,
                        const std::atomic<bool>& stop) {
    RenderPassState passes;
    ProgressLine progress("frame", "frames", frames);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        renderPass(scene, image, passes, view);
        progress.update(frame);
        if (stop.load()) return frame;
    }
    return frames;
}

namespace {

// Passes per call of the engine: enough work to keep every thread busy
// between the calls (some 32 million pixel passes: each call reads and
// writes every pixel's sum once), and never past the next power of two,
// where the caller may look at the sum.  Past the first block of the sum
// (render/engine.h) a call is whole blocks, so that the blocks are summed
// whole, as the ranks of segtrace-render-mpi sum them.
uint32_t nextBatch(uint32_t done, uint32_t passes, uint32_t width, uint32_t height) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    uint32_t batch = static_cast<uint32_t>(std::min<uint64_t>(64, std::max<uint64_t>(1, (1u << 25) / pixels)));
    if (done >= PASS_BLOCK) batch = std::max(PASS_BLOCK, batch / PASS_BLOCK * PASS_BLOCK);
    uint32_t nextPowerOfTwo = 1;
    while (nextPowerOfTwo <= done) nextPowerOfTwo *= 2;
    batch = std::min(batch, nextPowerOfTwo - done);
    return std::min(batch, passes - done);
}

}  // namespace

uint32_t accumulateScene(uint32_t passes, const EngineSettings& settings, const Scene& scene,
                         std::unique_ptr<Image>& picture, const PassesAdded& added, const std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    Engine engine(settings);
    ProgressLine progress("pass", "passes", passes);
    Clock::duration rendering{};
    while (engine.passes() < passes) {
        const uint32_t batch = nextBatch(engine.passes(), passes, settings.width, settings.height);
        const Clock::time_point start = Clock::now();
        // A stop leaves before `added` and takeMean, so an unfinished sum is neither reported nor
        // handed over as a picture.
        if (stop.load() || !engine.addPasses(scene, batch, &stop)) return engine.passes();
        rendering += Clock::now() - start;
        added(engine.passes(), std::chrono::duration<double>(rendering).count(), engine);
        progress.update(engine.passes());
    }
    picture = engine.takeMean();
    return passes;
}
