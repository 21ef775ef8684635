// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#include "tools/segtrace_render/frame_replay.h"

#include <algorithm>
#include <cstddef>

#include "render/render_pass.h"
#include "scene/demo_scene.h"
#include "tools/segtrace_render/progress_line.h"

std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags) {
    std::vector<Drag> ordered(drags);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Drag& a, const Drag& b) { return a.frame < b.frame; });
    return ordered;
}

void prepareFileScene(Scene& scene, const std::vector<SceneFileSegment>& segments) {
    for (const SceneFileSegment& s : segments) {
        scene.addSegment(Segment{s.x0, s.y0, s.x1, s.y1, Color{s.r, s.g, s.b}, s.emissive});
    }
    scene.prepare();
}

void prepareDraggedDemoScene(Scene& scene, const std::vector<Drag>& drags) {
    LightPosition light;
    for (const Drag& drag : drags) dragLight(light, drag.dx, drag.dy);
    buildDemoScene(scene, light);
}

uint32_t replayFrames(uint32_t frames, const std::vector<Drag>& drags, const View& view, Image& image,
                      const std::atomic<bool>& stop) {
    Scene scene;
    LightPosition light;
    ProgressLine progress("frame", "frames", frames);
    size_t nextDrag = 0;
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        buildDemoScene(scene, light);
        // The event phase comes after the build: a drag moves the light of the next frame.
        for (; nextDrag < drags.size() && drags[nextDrag].frame == frame; ++nextDrag) {
            dragLight(light, drags[nextDrag].dx, drags[nextDrag].dy);
        }
        renderPass(scene, image, view);
        progress.update(frame);
        if (stop.load()) return frame;
    }
    return frames;
}

uint32_t replayFramesOf(uint32_t frames, const Scene& scene, const View& view, Image& image,
                        const std::atomic<bool>& stop) {
    ProgressLine progress("frame", "frames", frames);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        renderPass(scene, image, view);
        progress.update(frame);
        if (stop.load()) return frame;
    }
    return frames;
}

namespace {

// Passes per call of the engine: enough work to keep every thread busy
// between the calls (some four million pixel passes), and never past the
// next power of two, where the caller may look at the sum.
uint32_t nextBatch(uint32_t done, uint32_t passes, uint32_t width, uint32_t height) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    uint32_t batch = static_cast<uint32_t>(std::min<uint64_t>(64, std::max<uint64_t>(1, (1u << 22) / pixels)));
    uint32_t nextPowerOfTwo = 1;
    while (nextPowerOfTwo <= done) nextPowerOfTwo *= 2;
    batch = std::min(batch, nextPowerOfTwo - done);
    return std::min(batch, passes - done);
}

}  // namespace

uint32_t accumulateScene(uint32_t passes, const EngineSettings& settings, const Scene& scene,
                         std::unique_ptr<Image>& picture, const PassesAdded& added, const std::atomic<bool>& stop) {
    Engine engine(settings);
    ProgressLine progress("pass", "passes", passes);
    while (engine.passes() < passes) {
        const uint32_t batch = nextBatch(engine.passes(), passes, settings.width, settings.height);
        if (stop.load() || !engine.addPasses(scene, batch, &stop)) return engine.passes();
        added(engine.passes(), engine);
        progress.update(engine.passes());
    }
    picture = engine.takeMean();
    return passes;
}
