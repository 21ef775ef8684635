// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#include "tools/segtrace_render/frame_replay.h"

#include <algorithm>
#include <cstddef>

#include "render/render_pass.h"
#include "scene/demo_scene.h"
#include "scene/scene.h"
#include "tools/segtrace_render/progress_line.h"

std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags) {
    std::vector<Drag> ordered(drags);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Drag& a, const Drag& b) { return a.frame < b.frame; });
    return ordered;
}

void replayFrames(uint32_t frames, const std::vector<Drag>& drags, Image& image) {
    Scene scene;
    LightPosition light;
    ProgressLine progress("frame", frames);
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

// The sum runs in double, so that a million passes still average to within
// float rounding; the mean is rounded once to float.  One pass alone gives
// exactly the first frame's image.
void accumulatePasses(uint32_t passes, const std::vector<Drag>& drags, Image& image) {
    Scene scene;
    LightPosition light;
    for (const Drag& drag : drags) dragLight(light, drag.dx, drag.dy);
    buildDemoScene(scene, light);

    const size_t count = static_cast<size_t>(image.width) * image.height;
    std::vector<double> sum(count * 3, 0.0);
    ProgressLine progress("pass", passes);
    for (uint32_t pass = 1; pass <= passes; ++pass) {
        restartRenderPasses();
        renderPass(scene, image);
        for (size_t i = 0; i < count; ++i) {
            const Color& c = image.pixels[i];
            sum[3 * i] += c.r;
            sum[3 * i + 1] += c.g;
            sum[3 * i + 2] += c.b;
        }
        progress.update(pass);
    }
    for (size_t i = 0; i < count; ++i) {
        image.pixels[i] = Color{static_cast<float>(sum[3 * i] / passes), static_cast<float>(sum[3 * i + 1] / passes),
                                static_cast<float>(sum[3 * i + 2] / passes)};
    }
}
