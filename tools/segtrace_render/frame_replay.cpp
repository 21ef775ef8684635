// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#include "tools/segtrace_render/frame_replay.h"

#include <algorithm>
#include <cstddef>

#include "render/frame.h"
#include "render/path_estimator.h"
#include "render/stream_random.h"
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

std::string whatTheDemoEstimatorCannotRender(const std::vector<Segment>& segments,
                                             const std::vector<PointLight>& lights) {
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].material == Material::Diffuse) continue;
        const char* kind = segments[i].material == Material::Mirror ? "a mirror" : "glass";
        return "segment " + std::to_string(i + 1) + " is " + kind +
               ", which the demo estimator cannot render (--estimator path can)";
    }
    if (!lights.empty()) {
        return "light 1 is a point light, which the demo estimator cannot render (nor, yet, any other estimator here)";
    }
    return "";
}

std::vector<std::string> whatThePathEstimatorLeavesOut(const std::vector<Segment>& segments,
                                                       const std::vector<PointLight>& lights) {
    std::vector<std::string> lines;
    if (!lights.empty()) lines.push_back("the path estimator meets no point light: the scene's point lights add nothing");
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].roughness > 0.0f) {
            lines.push_back("the path estimator traces rough mirrors and glass as smooth ones (segment " +
                            std::to_string(i + 1) + " is the first)");
            break;
        }
    }
    return lines;
}

void prepareDraggedDemoScene(Scene& scene, const std::vector<Drag>& drags) {
    LightPosition light;
    for (const Drag& drag : drags) dragLight(light, drag.dx, drag.dy);
    buildDemoScene(scene, light);
}

namespace {

// The replay's side of a frame: no caption, the drags of the frame's event phase, nothing to present.
struct ReplayedInput {
    const std::vector<Drag>& drags;   // in frame order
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

void replayFrames(uint32_t frames, const std::vector<Drag>& drags, Image& image) {
    Scene scene;
    LightPosition light;
    RenderPassState passes;
    ReplayedInput input{drags};
    ProgressLine progress("frame", "frames", frames);
    for (input.frame = 1; input.frame <= frames; ++input.frame) {
        runFrame(scene, light, image, passes, input);
        progress.update(input.frame);
    }
}

void replayFramesOf(uint32_t frames, const Scene& scene, Image& image) {
    RenderPassState passes;
    ProgressLine progress("frame", "frames", frames);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        renderPass(scene, image, passes);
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

void renderPathPass(const Scene& scene, uint32_t pass, const PathSettings& settings, Image& image) {
    const float width = static_cast<float>(image.width);
    const float height = static_cast<float>(image.height);
    for (uint32_t r = 0; r < image.height; ++r) {
        const float y = 1.0f - static_cast<float>(r) / height;
        for (uint32_t c = 0; c < image.width; ++c) {
            const float x = static_cast<float>(c) / width;
            const uint32_t pixel = r * image.width + c;
            StreamRandom random(0, pixel, pass);
            Color sum;
            for (int i = 0; i < SAMPLES_PER_PIXEL; ++i) {
                const Color L = estimatePath(scene, x, y, random, settings);
                sum.r += L.r;
                sum.g += L.g;
                sum.b += L.b;
            }
            const float inv = 1.0f / static_cast<float>(SAMPLES_PER_PIXEL);
            image.pixels[pixel] = Color{sum.r * inv, sum.g * inv, sum.b * inv};
        }
    }
}

}  // namespace

void accumulateScene(const RenderOptions& options, uint32_t threads, const Scene& scene, Image& image,
                     const PassAdded& added) {
    const uint32_t passes = options.accumulate;
    ProgressLine progress("pass", "passes", passes);
    PathSettings settings;
    settings.maxBounces = static_cast<int>(options.bounces);
    const bool path = options.estimator == Estimator::Path;
    accumulatePasses(
        passes, threads, image,
        [&](uint32_t pass, Image& into) {
            if (path) {
                renderPathPass(scene, pass, settings, into);
            } else {
                renderAccumulationPass(scene, pass, into);
            }
        },
        [&](uint32_t pass, const std::vector<double>& sum) {
            added(pass, sum);
            progress.update(pass);
        });
}
