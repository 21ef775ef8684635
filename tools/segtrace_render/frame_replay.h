// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "scene/point_light.h"
#include "scene/scene.h"
#include "tools/scene_file/scene_file.h"
#include "tools/segtrace_render/options.h"
#include "tools/segtrace_render/pass_accumulator.h"

// Orders drags by frame, keeping the command-line order within a frame.
std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags);

// Adds a scene file's segments in file order and prepares the scene, so that
// the prepared order is the file's (on equal distances the later one wins).
void prepareFileScene(Scene& scene, const std::vector<Segment>& segments);

// The window's estimator knows diffuse segments only: the first mirror, glass
// segment or point light of a scene file, named in one line for the refusal,
// or empty when the estimator can render every part.
std::string whatTheDemoEstimatorCannotRender(const std::vector<Segment>& segments,
                                             const std::vector<PointLight>& lights);

// The window's scene with its light where `drags` (in frame order) leave it.
void prepareDraggedDemoScene(Scene& scene, const std::vector<Drag>& drags);

// Runs frames 1..frames of the window program (runFrame), with the drags of
// frame F in its event phase and passes of its own, from the first; rand()
// from wherever it stands.  `drags` must be in frame order.
void replayFrames(uint32_t frames, const std::vector<Drag>& drags, Image& image);

// The same for a fixed, prepared scene: frames 1..frames of render passes, from the first.
void replayFramesOf(uint32_t frames, const Scene& scene, Image& image);

// Averages `passes` full-resolution passes of the prepared scene into
// `image` on `threads` threads; `added` sees the running sum after each pass,
// in pass order.  Pass k draws from PassRandom(k).
//
// With the path estimator (options.estimator), pass k estimates pixel (c, r)
// at the window's position ((float) c / W, 1 − (float) r / H) as the mean of
// SAMPLES_PER_PIXEL paths of at most options.bounces bounces, drawn from
// StreamRandom(0, r · W + c, k).
void accumulateScene(const RenderOptions& options, uint32_t threads, const Scene& scene, Image& image,
                     const PassAdded& added);

// What the path estimator traces otherwise than the scene says, as lines for
// standard error (empty when nothing): point lights, which no path meets,
// and roughness, traced as smooth.
std::vector<std::string> whatThePathEstimatorLeavesOut(const std::vector<Segment>& segments,
                                                       const std::vector<PointLight>& lights);
