// LightRounds: the light estimator's passes as rounds of chunks traced into splat lists and added region by region, every thread at once, with no pause between rounds.
//
// The order of the sums.  A pass of P paths is cut into chunks of
// LIGHT_CHUNK_PATHS paths, and the chunks into groups of
// LIGHT_CHUNKS_AT_ONCE.  A group is traced in rounds: in each round chunk j
// traces its next paths into splat list j while one more path surely fits
// (a path records at most bounces + 1 splats, a spectral one
// SPECTRUM_LANES · (bounces + 1)), and the round is the lists
// 0, 1, ... of its chunks; the group's next round goes on from each chunk's
// next path until every chunk is done, then the next group's rounds follow,
// then the next pass's.  (The chunks start at the first path asked for: a
// part of each pass, Engine's LIGHT_PATH_PARTS, is cut the same way.)  Each region of the film adds the rounds in that
// order, each round list by list, each list splat by splat (Film::addSplats),
// so every pixel adds the same numbers in the same order whatever the
// threads, and whichever thread adds a region.
//
// The schedule.  The film is cut into regions (SplatRegions), and each
// worker owns a run of them, of about equal work.  Every worker runs the
// same loop until the passes are done: add every traced round not yet added
// to each of its own regions (one region's rounds back to back, while its
// sums are in that processor's cache), else trace a chunk of the round
// being traced, else add to a region that holds up the tracing, or once
// all is traced to any region nobody is adding to.  Rounds are traced one
// after another (a round's chunks need the last round's ends), into a ring
// of ROUND_SLOTS sets of lists, and a round's set is reused once every
// region has added it; regions run up to ROUND_SLOTS − 1 rounds behind the
// tracing, and behind each other, so a region with more work than the
// others in one round makes it up in the next instead of holding up every
// thread.  Before each call the regions are cut again and shared out again
// to even out the work their cells took in the last (SplatRegions::balance);
// the first call, with nothing counted yet, traces its first pass alone to
// count by.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "image/image.h"
#include "render/film.h"
#include "render/light_sampler.h"
#include "render/light_tracer.h"
#include "scene/scene.h"

class TilePool;

constexpr uint32_t LIGHT_CHUNK_PATHS = 64;
constexpr uint32_t LIGHT_CHUNKS_AT_ONCE = 32;

class LightRounds {
public:
    // Rounds for a film of width × height pixels shared among `workers`
    // threads (the pool's), with lists for paths of up to `bounces` bounces.
    // The film is cut into a region for each thread, or into regions of
    // about REGION_PIXELS (up to MOST_REGIONS of them) where that makes more,
    // so that a region's sums (24 bytes a pixel) fit in a processor's own
    // cache; each thread adds to a run of regions of its own.
    LightRounds(uint32_t width, uint32_t height, uint32_t workers, uint32_t bounces);

    struct Passes {
        const Scene* scene;
        const LightSampler* lights;
        PixelGrid grid;
        LightPathSettings path;   // pathsPerPass paths a pass
        uint64_t seed;
        uint32_t firstPass;       // passes firstPass .. endPass − 1
        uint32_t endPass;
        uint32_t firstPath;       // and of each, paths firstPath .. endPath − 1
        uint32_t endPath;
        Film* film;               // added to, unless `image`
        Image* image;             // else plain sums into it (the preview)
        const SpectralScene* spectra;   // the scene's spectra when it renders spectrally; null: RGB
    };
    // Traces and adds `passes` on `pool`'s threads; false if `cancel`
    // stopped it (the sums then incomplete).
    bool run(TilePool& pool, const Passes& passes, const std::atomic<bool>* cancel);

    const SplatRegions& regions() const { return regions_; }

private:
    static constexpr uint32_t ROUND_SLOTS = 4;
    static constexpr uint32_t REGION_PIXELS = 32768;
    // But no more than this by size: each list's bins hold an entry per
    // region for each piece (35 MiB of bins at 16 bounces).
    static constexpr uint32_t MOST_REGIONS = 128;

    // The regions' work is counted in one round of every WORK_SAMPLE (the
    // first of each call among them): enough to balance by, at an eighth of a
    // walk's cost.
    static constexpr uint32_t WORK_SAMPLE = 8;

    // run's passes in one schedule, the work counted in one round of every `workSample`.
    bool runPasses(TilePool& pool, const Passes& passes, const std::atomic<bool>* cancel, uint32_t workSample);
    static uint32_t regionsFor(uint32_t width, uint32_t height, uint32_t workers);
    // ownerFirst_ from regionWork_.
    void shareOut();

    // The chunks of the round being traced: chunk j traces paths next[j] ..
    // up to end[j] − 1 of pass `pass`.
    struct Cursor {
        uint32_t pass = 0;
        uint32_t groupFirst = 0;
        uint32_t chunks = 0;
        uint32_t next[LIGHT_CHUNKS_AT_ONCE];
        uint32_t end[LIGHT_CHUNKS_AT_ONCE];
    };
    // A set of lists and what the round in it is.
    struct Slot {
        uint32_t pass = 0;
        std::atomic<uint32_t> traced{0};   // chunks traced into it
    };

    static void worker(void* context, uint32_t index);
    void work(uint32_t worker);
    // Adds region `region`'s next round if it is traced, `backlog` rounds or
    // more are waiting, and no other thread is adding to the region.
    bool addRegion(uint32_t region, uint32_t backlog, uint32_t worker);
    bool traceChunk();
    // Under lock_: the cursor's next round, or false after the last.
    bool advance();
    void startGroup();
    // Under lock_: opens the next round for tracing if its slot is free.
    void openIfFree();
    bool done() const;
    // Tells sleeping workers that something changed: a round traced or opened, a region's rounds added, a stop.
    void wake();
    // Sleeps until wake() moves changes_ on from `seen` (or a while has passed).
    void sleepUntilChanged(uint32_t seen);

    SplatRegions regions_;
    std::vector<uint64_t> cellWork_;     // each cell's work in the last call, to balance the next by
    std::vector<uint64_t> workerWork_;   // workers × cells: each worker's count of this call's
    std::vector<uint64_t> regionWork_;   // each region's in the last call
    std::vector<uint32_t> ownerFirst_;   // workers + 1: worker w's first region
    bool balanced_ = false;              // the regions are cut by counted work
    uint32_t workSample_ = WORK_SAMPLE;  // this call's: work counted in rounds 0, workSample_, ...
    std::vector<SplatList> lists_;   // ROUND_SLOTS × LIGHT_CHUNKS_AT_ONCE
    Slot slots_[ROUND_SLOTS];
    uint32_t slotChunks_[ROUND_SLOTS] = {};   // the lists of the round in each slot
    std::unique_ptr<std::atomic<uint32_t>[]> regionRounds_;   // rounds each region has added
    std::unique_ptr<std::atomic<bool>[]> regionBusy_;         // a thread is adding to the region

    // The run.
    const Passes* passes_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    std::mutex lock_;
    Cursor cursor_;                          // under lock_, and chunk j's by its tracer
    std::atomic<bool> pending_{false};       // the cursor holds a round not yet opened (set under lock_)
    // The round open for tracing: (round << 32) | (its chunks << 16) | the
    // next chunk to take; no chunks when none is open.
    std::atomic<uint64_t> claim_{0};
    std::atomic<uint32_t> tracedRounds_{0};  // rounds wholly traced
    std::atomic<bool> finished_{false};      // every round is traced
    std::atomic<bool> stopped_{false};       // cancelled
    // Sleeping until something changes.
    std::atomic<uint32_t> changes_{0};       // counts wake()'s calls
    std::atomic<uint32_t> sleepers_{0};
    std::mutex sleepLock_;
    std::condition_variable awake_;
};
