// LightRounds: the workers' loop, the ring of rounds being traced and added, and the regions' turns.
#include "render/light_rounds.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "render/pixel_sampler.h"
#include "render/tile_pool.h"

namespace {

// Rounds of waiting before a worker with nothing to do yields its processor;
// and how long it waits so before it sleeps until another thread makes work
// (its processor then goes to whatever else runs: a thread that spins on a
// busy machine takes the time the thread it waits for needs, but one that
// sleeps takes a while to wake, longer than most waits between rounds).
constexpr uint32_t YIELD_AFTER = 64;
constexpr auto SLEEP_AFTER = std::chrono::microseconds(500);
// A sleeper looks again after this long in any case (for the caller's cancel).
constexpr auto SLEEP_AT_MOST = std::chrono::milliseconds(1);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

LightRounds::LightRounds(uint32_t width, uint32_t height, uint32_t workers, uint32_t bounces)
    : regions_(width, height, regionsFor(width, height, workers)),
      cellWork_(regions_.cells(), 0),
      workerWork_(static_cast<size_t>(workers) * regions_.cells(), 0),
      regionWork_(regions_.count(), 1),
      ownerFirst_(workers + 1, 0),
      lists_(static_cast<size_t>(ROUND_SLOTS) * LIGHT_CHUNKS_AT_ONCE),
      regionRounds_(std::make_unique<std::atomic<uint32_t>[]>(regions_.count())),
      regionBusy_(std::make_unique<std::atomic<bool>[]>(regions_.count())) {
    for (SplatList& list : lists_) {
        // Room for one spectral path whose every piece runs through a medium (SPECTRUM_LANES tracks each).
        list.reserve(static_cast<size_t>(LIGHT_CHUNK_PATHS) * 8 + SPECTRUM_LANES * (static_cast<size_t>(bounces) + 1),
                     regions_.count());
    }
}

bool LightRounds::run(TilePool& pool, const Passes& passes, const std::atomic<bool>* cancel) {
    if (passes.firstPass >= passes.endPass || passes.firstPath >= passes.endPath) return true;
    // Before any work is counted the regions are cut evenly, however the
    // light falls on them: the first pass alone then, its work counted in
    // every round, and the rest cut by it.  A pass's rounds are the same
    // whichever call traces them, so the sums are too.
    if (!balanced_ && passes.endPass - passes.firstPass > 1) {
        Passes first = passes;
        first.endPass = passes.firstPass + 1;
        Passes rest = passes;
        rest.firstPass = passes.firstPass + 1;
        return runPasses(pool, first, cancel, 1) && runPasses(pool, rest, cancel, WORK_SAMPLE);
    }
    return runPasses(pool, passes, cancel, WORK_SAMPLE);
}

bool LightRounds::runPasses(TilePool& pool, const Passes& passes, const std::atomic<bool>* cancel,
                            uint32_t workSample) {
    // The last call's work, counted by each worker apart (no cache line is
    // shared between them), summed.
    const size_t cells = regions_.cells();
    for (size_t w = 0; w + 1 < ownerFirst_.size(); ++w) {
        for (size_t cell = 0; cell < cells; ++cell) {
            cellWork_[cell] += workerWork_[w * cells + cell];
            workerWork_[w * cells + cell] = 0;
        }
    }
    if (std::any_of(cellWork_.begin(), cellWork_.end(), [](uint64_t w) { return w != 0; })) {
        regions_.balance(cellWork_.data());
        balanced_ = true;
        // Each region's work under the new cuts, to share the regions out by.
        const uint32_t across = regions_.cellsAcross();
        for (uint32_t region = 0; region < regions_.count(); ++region) {
            const PixelRect rect = regions_.rect(region);
            uint64_t sum = 0;
            for (uint32_t row = rect.r0 / SplatRegions::CELL; row * SplatRegions::CELL < rect.r1; ++row) {
                for (uint32_t column = rect.c0 / SplatRegions::CELL; column * SplatRegions::CELL < rect.c1; ++column) {
                    sum += cellWork_[static_cast<size_t>(row) * across + column];
                }
            }
            regionWork_[region] = sum;
        }
        std::fill(cellWork_.begin(), cellWork_.end(), 0);
    }
    shareOut();
    passes_ = &passes;
    cancel_ = cancel;
    workSample_ = workSample;
    for (uint32_t b = 0; b < regions_.count(); ++b) {
        regionRounds_[b].store(0, std::memory_order_relaxed);
        regionBusy_[b].store(false, std::memory_order_relaxed);
    }
    tracedRounds_.store(0, std::memory_order_relaxed);
    finished_.store(false, std::memory_order_relaxed);
    stopped_.store(false, std::memory_order_relaxed);
    claim_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(lock_);
        cursor_.pass = passes.firstPass;
        cursor_.groupFirst = passes.firstPath;
        startGroup();
        pending_.store(true, std::memory_order_relaxed);
        openIfFree();
    }
    const bool whole = pool.run(pool.threads(), worker, this, cancel, pool.threads());
    return whole && !stopped_.load(std::memory_order_relaxed);
}

uint32_t LightRounds::regionsFor(uint32_t width, uint32_t height, uint32_t workers) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const uint64_t bySize = std::min<uint64_t>(MOST_REGIONS, (pixels + REGION_PIXELS - 1) / REGION_PIXELS);
    return std::max(workers, static_cast<uint32_t>(bySize));
}

void LightRounds::shareOut() {
    // Worker w's regions are ownerFirst_[w] .. ownerFirst_[w + 1] − 1: runs of
    // about equal work, each of at least one region while there are enough.
    const uint32_t workers = static_cast<uint32_t>(ownerFirst_.size()) - 1;
    const uint32_t regions = regions_.count();
    uint64_t total = 0;
    for (uint32_t region = 0; region < regions; ++region) total += regionWork_[region];
    uint64_t sofar = 0;
    uint32_t region = 0;
    ownerFirst_[0] = 0;
    for (uint32_t w = 0; w < workers; ++w) {
        if (w + 1 == workers) {
            region = regions;
        } else if (region < regions) {
            const double target = static_cast<double>(total) * (w + 1) / workers;
            const uint32_t lastEnd = regions - std::min(regions, workers - 1 - w);
            do {
                sofar += regionWork_[region++];
            } while (region < lastEnd && static_cast<double>(sofar) < target);
        }
        ownerFirst_[w + 1] = region;
    }
}

void LightRounds::worker(void* context, uint32_t index) { static_cast<LightRounds*>(context)->work(index); }

void LightRounds::work(uint32_t worker) {
    const uint32_t regions = regions_.count();
    uint32_t idle = 0;
    std::chrono::steady_clock::time_point idleSince;
    for (;;) {
        if (stopped_.load(std::memory_order_relaxed)) return;
        if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
            stopped_.store(true, std::memory_order_relaxed);
            wake();
            return;
        }
        // Whatever another thread makes after this wakes the sleep below.
        const uint32_t seen = changes_.load(std::memory_order_seq_cst);
        // Its own regions first, then tracing; another region only when that
        // one holds up the tracing (its slot is the next to fill), or there is
        // nothing left to trace.
        bool own = false;
        for (uint32_t region = ownerFirst_[worker]; region < ownerFirst_[worker + 1]; ++region) {
            own = addRegion(region, 1, worker) || own;
        }
        if (own || traceChunk()) {
            idle = 0;
            continue;
        }
        const uint32_t backlog = finished_.load(std::memory_order_acquire) ? 1 : ROUND_SLOTS - 1;
        bool added = false;
        const uint32_t after = ownerFirst_[worker + 1];
        for (uint32_t k = 0; k < regions && !added; ++k) added = addRegion((after + k) % regions, backlog, worker);
        if (added) {
            idle = 0;
            continue;
        }
        if (done()) return;
        // Nothing to do until another thread finishes: spinning, the processor
        // to whichever thread is waiting for it now and then, and after
        // SLEEP_AFTER asleep.
        if (idle++ == 0) idleSince = std::chrono::steady_clock::now();
        if (idle % YIELD_AFTER != 0) {
            relax();
        } else if (std::chrono::steady_clock::now() - idleSince < SLEEP_AFTER) {
            std::this_thread::yield();
        } else {
            sleepUntilChanged(seen);
        }
    }
}

void LightRounds::wake() {
    changes_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
    // Taking the lock orders this after a sleeper's last look at changes_.
    { std::lock_guard<std::mutex> hold(sleepLock_); }
    awake_.notify_all();
}

void LightRounds::sleepUntilChanged(uint32_t seen) {
    std::unique_lock<std::mutex> hold(sleepLock_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    awake_.wait_for(hold, SLEEP_AT_MOST, [&] { return changes_.load(std::memory_order_seq_cst) != seen; });
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
}

bool LightRounds::addRegion(uint32_t region, uint32_t backlog, uint32_t worker) {
    if (regionRounds_[region].load(std::memory_order_acquire) + backlog > tracedRounds_.load(std::memory_order_acquire)) {
        return false;
    }
    if (regionBusy_[region].exchange(true, std::memory_order_acquire)) return false;
    uint64_t* work = &workerWork_[static_cast<size_t>(worker) * regions_.cells()];
    // Every round traced and not yet added, one after another while the region's sums are in cache.
    uint32_t round = regionRounds_[region].load(std::memory_order_relaxed);
    const bool ready = round < tracedRounds_.load(std::memory_order_acquire);
    for (; round < tracedRounds_.load(std::memory_order_acquire); ++round) {
        const uint32_t slot = round % ROUND_SLOTS;
        const SplatList* lists = &lists_[static_cast<size_t>(slot) * LIGHT_CHUNKS_AT_ONCE];
        const uint32_t chunks = slotChunks_[slot];
        if (passes_->image != nullptr) {
            passes_->film->addSplats(regions_, region, lists, chunks, *passes_->image);
        } else {
            passes_->film->addSplats(regions_, region, lists, chunks);
        }
        if (round % workSample_ == 0) countSplatWork(regions_, region, lists, chunks, work);
        regionRounds_[region].store(round + 1, std::memory_order_release);
    }
    regionBusy_[region].store(false, std::memory_order_release);
    if (ready && pending_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(lock_);
        openIfFree();
    }
    if (ready) wake();
    return ready;
}

bool LightRounds::traceChunk() {
    uint64_t claim = claim_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t chunks = static_cast<uint32_t>(claim >> 16) & 0xffff;
        if ((claim & 0xffff) >= chunks) return false;
        if (claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            break;
        }
    }
    const uint32_t round = static_cast<uint32_t>(claim >> 32);
    const uint32_t chunks = static_cast<uint32_t>(claim >> 16) & 0xffff;
    const uint32_t j = static_cast<uint32_t>(claim & 0xffff);
    Slot& slot = slots_[round % ROUND_SLOTS];
    SplatList& list = lists_[static_cast<size_t>(round % ROUND_SLOTS) * LIGHT_CHUNKS_AT_ONCE + j];
    // Chunk j traces its next paths while one more surely fits, then bins them.
    const Passes& passes = *passes_;
    list.clear();
    const size_t mostPerPath =
        (static_cast<size_t>(passes.path.maxBounces) + 1) * (passes.spectra != nullptr ? SPECTRUM_LANES : 1);
    // The chunk's next path in a local, written back once: the chunks' ends share cache lines.
    uint32_t next = cursor_.next[j];
    const uint32_t end = cursor_.end[j];
    while (next < end && list.room() >= mostPerPath) {
        PixelUniforms random(passes.seed, next, slot.pass, StreamUse::LightPath);
        if (passes.spectra != nullptr) {
            traceLightPathSpectral(*passes.scene, *passes.lights, *passes.spectra, passes.grid, random, passes.path,
                                   list);
        } else {
            traceLightPath(*passes.scene, *passes.lights, passes.grid, random, passes.path, list);
        }
        ++next;
    }
    cursor_.next[j] = next;
    list.bin(regions_);
    if (slot.traced.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
        // The round's last chunk: the next round, opened when its slot is free.
        std::lock_guard<std::mutex> hold(lock_);
        const bool more = advance();
        tracedRounds_.store(round + 1, std::memory_order_release);
        if (more) {
            pending_.store(true, std::memory_order_release);
            openIfFree();
        } else {
            finished_.store(true, std::memory_order_release);
        }
        wake();
    }
    return true;
}

void LightRounds::startGroup() {
    const uint32_t paths = passes_->endPath;
    cursor_.chunks = 0;
    for (uint32_t start = cursor_.groupFirst; start < paths && cursor_.chunks < LIGHT_CHUNKS_AT_ONCE;
         start += LIGHT_CHUNK_PATHS, ++cursor_.chunks) {
        cursor_.next[cursor_.chunks] = start;
        cursor_.end[cursor_.chunks] = std::min(start + LIGHT_CHUNK_PATHS, paths);
    }
}

bool LightRounds::advance() {
    for (uint32_t j = 0; j < cursor_.chunks; ++j) {
        if (cursor_.next[j] != cursor_.end[j]) return true;   // the group's next round
    }
    cursor_.groupFirst += LIGHT_CHUNKS_AT_ONCE * LIGHT_CHUNK_PATHS;
    if (cursor_.groupFirst >= passes_->endPath) {
        if (++cursor_.pass >= passes_->endPass) return false;
        cursor_.groupFirst = passes_->firstPath;
    }
    startGroup();
    return true;
}

void LightRounds::openIfFree() {
    if (!pending_.load(std::memory_order_relaxed)) return;
    // The slot's last round, ROUND_SLOTS before this one, added by every region.
    const uint32_t round = tracedRounds_.load(std::memory_order_relaxed);
    for (uint32_t b = 0; b < regions_.count(); ++b) {
        if (regionRounds_[b].load(std::memory_order_acquire) + ROUND_SLOTS <= round) return;
    }
    const uint32_t slot = round % ROUND_SLOTS;
    slots_[slot].pass = cursor_.pass;
    slots_[slot].traced.store(0, std::memory_order_relaxed);
    slotChunks_[slot] = cursor_.chunks;
    pending_.store(false, std::memory_order_relaxed);
    claim_.store((static_cast<uint64_t>(round) << 32) | (static_cast<uint64_t>(cursor_.chunks) << 16),
                 std::memory_order_release);
}

bool LightRounds::done() const {
    if (!finished_.load(std::memory_order_acquire)) return false;
    const uint32_t rounds = tracedRounds_.load(std::memory_order_acquire);
    for (uint32_t b = 0; b < regions_.count(); ++b) {
        if (regionRounds_[b].load(std::memory_order_acquire) != rounds) return false;
    }
    return true;
}
