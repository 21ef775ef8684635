// The two ways segtrace-render makes a picture: replaying the window's frames, or accumulating passes.
#pragma once

#include <cstdint>
#include <vector>

#include "render/image.h"
#include "tools/segtrace_render/options.h"

// Orders drags by frame, keeping the command-line order within a frame.
std::vector<Drag> dragsInFrameOrder(const std::vector<Drag>& drags);

// Runs frames 1..frames exactly as the window program does: per frame the
// scene build, then the drags of that frame's event phase, then renderPass.
// `drags` must be in frame order.  Uses the process-wide render-pass state,
// which must be fresh, and the random generator from wherever it stands.
void replayFrames(uint32_t frames, const std::vector<Drag>& drags, Image& image);

// Averages `passes` full-resolution estimates per pixel into `image`, for
// the light placed by `drags` (in frame order).  Each pass starts the
// render-pass state afresh; the random generator runs on through all passes.
void accumulatePasses(uint32_t passes, const std::vector<Drag>& drags, Image& image);
