// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "render/engine.h"
#include "image/view.h"
#include "scene/point_light.h"
#include "scene/scene.h"
#include "io/scene_file/scene_file.h"

// One mouse-motion event with the left button held, delivered in the event
// phase of `frame` (1-based).
struct Drag {
    uint32_t frame;
    int16_t dx;
    int16_t dy;
};

// Orders drags by frame, keeping the command-line order within a frame.
std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags);

// Adds a scene file's segments in file order, its shapes' arcs and its
// point lights, and prepares the scene, so that the prepared order is the
// file's (on equal distances the later one wins).
void prepareFileScene(Scene& scene, const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                      const std::vector<Arc>& arcs = {});

// The window's scene with its light where `drags` (in frame order) leave it.
void prepareDraggedDemoScene(Scene& scene, const std::vector<Drag>& drags);

// Runs frames 1..frames of the window program (runFrame) in `view`, with the
// drags of frame F in its event phase and passes of its own, from the first;
// rand() from wherever it stands.  `drags` must be in frame order.  Stops
// after the frame in which `stop` becomes true; returns the frames rendered.
uint32_t replayFrames(uint32_t frames, const std::vector<Drag>& drags, const View& view, Image& image,
                      const std::atomic<bool>& stop);

// The same for a fixed, prepared scene: frames 1..frames of render passes, from the first.
uint32_t replayFramesOf(uint32_t frames, const Scene& scene, const View& view, Image& image,
                        const std::atomic<bool>& stop);

// Runs when `engine` holds `passes` passes: at least after every power of
// two and after the last.  `seconds` is the wall-clock time (a monotonic
// clock) spent adding passes so far, from the start of the first; the time
// spent in these calls is not counted.
using PassesAdded = std::function<void(uint32_t passes, double seconds, const Engine& engine)>;

// Averages `passes` passes of the prepared scene with the engine (see
// render/engine.h) of `settings` and leaves their mean in `picture`, in the
// memory the sum had.  When `stop` becomes true it stops within a tile;
// returns the passes completed (all of them unless stopped, and then
// `picture` is left as it was).
uint32_t accumulateScene(uint32_t passes, const EngineSettings& settings, const Scene& scene,
                         std::unique_ptr<Image>& picture, const PassesAdded& added, const std::atomic<bool>& stop);

