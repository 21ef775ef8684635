// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"
#include "scene/scene.h"
#include "tools/scene_file/scene_file.h"
#include "tools/segtrace_render/options.h"
#include "tools/segtrace_render/pass_accumulator.h"

// Orders drags by frame, keeping the command-line order within a frame.
std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags);

// Adds a scene file's segments in file order and prepares the scene, so that
// the prepared order is the file's (on equal distances the later one wins).
void prepareFileScene(Scene& scene, const std::vector<Segment>& segments);

// The window's scene with its light where `drags` (in frame order) leave it.
void prepareDraggedDemoScene(Scene& scene, const std::vector<Drag>& drags);

// Runs frames 1..frames exactly as the window program does: per frame the
// scene build, then the drags of that frame's event phase, then renderPass.
// `drags` must be in frame order.  Uses the process-wide render-pass state,
// which must be fresh, and the random generator from wherever it stands.
void replayFrames(uint32_t frames, const std::vector<Drag>& drags, Image& image);

// The same for a fixed, prepared scene: frames 1..frames of render passes.
void replayFramesOf(uint32_t frames, const Scene& scene, Image& image);

// Averages `passes` full-resolution passes of the prepared scene into
// `image` on `threads` threads; `added` sees the running sum after each pass,
// in pass order.  Pass k draws from PassRandom(k).
void accumulateScene(uint32_t passes, uint32_t threads, const Scene& scene, Image& image, const PassAdded& added);
