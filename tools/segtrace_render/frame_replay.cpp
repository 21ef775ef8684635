// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#include "tools/segtrace_render/frame_replay.h"

#include <algorithm>
#include <cstddef>

#include "render/render_pass.h"
#include "scene/demo_scene.h"
#include "tools/segtrace_render/pass_random.h"
#include "tools/segtrace_render/progress_line.h"

std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags) {
    std::vector<Drag> ordered(drags);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Drag& a, const Drag& b) { return a.frame < b.frame; });
    return ordered;
}

void prepareFileScene(Scene& scene, const std::vector<Segment>& segments) {
    for (const Segment& s : segments) scene.addSegment(s);
    scene.prepare();
}

void prepareDraggedDemoScene(Scene& scene, const std::vector<Drag>& drags) {
    LightPosition light;
    for (const Drag& drag : drags) dragLight(light, drag.dx, drag.dy);
    buildDemoScene(scene, light);
}

void replayFrames(uint32_t frames, const std::vector<Drag>& drags, Image& image) {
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
        renderPass(scene, image);
        progress.update(frame);
    }
}

void replayFramesOf(uint32_t frames, const Scene& scene, Image& image) {
    ProgressLine progress("frame", "frames", frames);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        renderPass(scene, image);
        progress.update(frame);
    }
}

namespace {

// One full-resolution pass of --accumulate, with state and random numbers
// of its own: nothing is shared with other passes, so any thread may run it.
void renderAccumulationPass(const Scene& scene, uint32_t pass, Image& image) {
    PassRandom random(pass);
    RenderPassState state;   // the full-resolution pass
    renderPass(scene, image, state, random);
}

}  // namespace

void accumulateScene(uint32_t passes, uint32_t threads, const Scene& scene, Image& image, const PassAdded& added) {
    ProgressLine progress("pass", "passes", passes);
    accumulatePasses(
        passes, threads, image,
        [&scene](uint32_t pass, Image& into) { renderAccumulationPass(scene, pass, into); },
        [&](uint32_t pass, const std::vector<double>& sum) {
            added(pass, sum);
            progress.update(pass);
        });
}
