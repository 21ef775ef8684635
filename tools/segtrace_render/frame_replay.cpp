// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#include "tools/segtrace_render/frame_replay.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "render/estimators.h"
#include "render/frame.h"
#include "render/render_pass.h"
#include "scene/demo_scene.h"
#include "tools/segtrace_render/progress_line.h"

std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags) {
    std::vector<Drag> ordered(drags);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Drag& a, const Drag& b) { return a.frame < b.frame; });
    return ordered;
}

void prepareFileScene(Scene& scene, const std::vector<Segment>& segments, const std::vector<PointLight>& lights) {
    for (const Segment& s : segments) scene.addSegment(s);
    scene.pointLights = lights;
    scene.prepare();
}

namespace {

// The estimators that render what the bit `leaves` stands for: "path, nee or light".
std::string estimatorsSeeing(uint32_t leaves) {
    std::string list;
    std::vector<const char*> names;
    for (const EstimatorInfo& info : ESTIMATORS) {
        if ((info.leavesOut & leaves) == 0) names.push_back(info.name);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        list += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

bool isDelta(const Segment& s) {
    return s.material == Material::Glass || (s.material == Material::Mirror && s.roughness == 0.0f);
}

}  // namespace

EstimatorChoice checkEstimatorChoice(Estimator estimator, const std::vector<Segment>& segments,
                                     const std::vector<PointLight>& lights) {
    const EstimatorInfo& info = estimatorInfo(estimator);
    const std::string name = info.name;
    EstimatorChoice choice;
    // Each part of the scene the estimator cannot render: what it is, and the line telling what is left out.
    auto leftOut = [&](uint32_t leaves, const std::string& part, const std::string& note) {
        if ((info.leavesOut & leaves) == 0 || !choice.refusal.empty()) return;
        if (info.refusesWhatItLeavesOut) {
            choice.refusal = part + ", which the " + name + " estimator cannot render (--estimator " +
                             estimatorsSeeing(leaves) + " can)";
        } else {
            choice.notes.push_back(note);
        }
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].material == Material::Diffuse) continue;
        const char* kind = segments[i].material == Material::Mirror ? "a mirror" : "glass";
        leftOut(LEAVES_OUT_NON_DIFFUSE, "segment " + std::to_string(i + 1) + " is " + kind,
                "the " + name + " estimator renders mirrors and glass as diffuse");
        break;
    }
    if (!lights.empty()) {
        leftOut(LEAVES_OUT_POINT_LIGHTS, "light 1 is a point light",
                "the " + name + " estimator meets no point light: the scene's point lights add nothing");
        for (size_t i = 0; i < segments.size(); ++i) {
            if (!isDelta(segments[i])) continue;
            leftOut(LEAVES_OUT_POINT_LIGHTS_THROUGH_DELTA, "segment " + std::to_string(i + 1) + " passes point light",
                    "the " + name + " estimator reaches point lights by shadow rays only: their light through "
                    "glass, or by way of smooth mirrors and glass, adds nothing (segment " + std::to_string(i + 1) +
                    " is the first)");
            break;
        }
    }
    return choice;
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
// where the caller may look at the sum.
uint32_t nextBatch(uint32_t done, uint32_t passes, uint32_t width, uint32_t height) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    uint32_t batch = static_cast<uint32_t>(std::min<uint64_t>(64, std::max<uint64_t>(1, (1u << 25) / pixels)));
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
        if (stop.load() || !engine.addPasses(scene, batch, &stop)) return engine.passes();
        rendering += Clock::now() - start;
        added(engine.passes(), std::chrono::duration<double>(rendering).count(), engine);
        progress.update(engine.passes());
    }
    picture = engine.takeMean();
    return passes;
}
