// Ranks: the processes of a segtrace-render job on MPI, as the renderer's run sees them (none: one process).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "io/scene_file/scene_file.h"
#include "render/engine.h"
#include "scene/point_light.h"
#include "scene/scene.h"
#include "scene/segment.h"
#include "tools/segtrace_render/frame_replay.h"

// Rank 0 parses, reads every input and writes every output; the others parse
// the same command line, receive the scene file's parts from it and render
// their blocks of passes.
class Ranks {
public:
    virtual ~Ranks() = default;

    virtual bool root() const = 0;

    // Rank 0: `status` 0 to go on with `segments`, `lights` and `shapes` (a
    // scene file's as the loader gave them, or none), else the exit status
    // of its refusal.  The others: receive them.  Returns the status.
    virtual int share(int status, std::vector<Segment>& segments, std::vector<PointLight>& lights,
                      SceneShapes& shapes) = 0;

    // As accumulateScene (frame_replay.h), the blocks of passes shared out
    // over the ranks and folded in block order on rank 0, which alone calls
    // `added` and is left the picture.  On the others it returns once their
    // blocks are sent.
    virtual uint32_t accumulate(uint32_t passes, const EngineSettings& settings, const Scene& scene,
                                std::unique_ptr<Image>& picture, const PassesAdded& added,
                                const std::atomic<bool>& stop) = 0;

    // This rank's number and the job's ranks.
    virtual int rank() const = 0;
    virtual int size() const = 0;

    // Rank 0's `bytes` on every rank.
    virtual void broadcast(std::vector<char>& bytes) = 0;

    // A sweep's frame: sent by the rank that rendered it, received by rank 0
    // into `picture` (of the same size).
    virtual void sendPicture(uint32_t frame, const Image& picture) = 0;
    virtual void receivePicture(int from, uint32_t frame, Image& picture) = 0;

    // Rank 0 in a sweep: frame `frame` (from 1) of `frames` is next, which
    // is what a report of the job's end says.
    virtual void sweepAt(uint32_t frame, uint32_t frames) = 0;

    // Ends the whole job with exit status `status`, once `line` (already
    // printed on this rank if it is rank 0) has been printed by rank 0.
    [[noreturn]] virtual void abort(const std::string& line, int status) = 0;
};

// The run of segtrace-render on these ranks (nullptr: one process, no MPI).
int runRenderer(int argc, char** argv, Ranks* ranks);
