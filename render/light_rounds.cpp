// LightRounds: the workers' loop, the ring of rounds being traced and added, and the bands' turns.
#include "render/light_rounds.h"

#include <algorithm>

#include "render/pixel_sampler.h"
#include "render/tile_pool.h"

namespace {

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

LightRounds::LightRounds(uint32_t height, uint32_t bands, uint32_t bounces)
    : bands_(height, bands),
      rowWork_(height, 0),
      lists_(static_cast<size_t>(ROUND_SLOTS) * LIGHT_CHUNKS_AT_ONCE),
      bandRounds_(std::make_unique<std::atomic<uint32_t>[]>(bands_.count())),
      bandBusy_(std::make_unique<std::atomic<bool>[]>(bands_.count())) {
    for (SplatList& list : lists_) {
        list.reserve(static_cast<size_t>(LIGHT_CHUNK_PATHS) * 8 + bounces + 1, bands_.count());
    }
}

bool LightRounds::run(TilePool& pool, const Passes& passes, const std::atomic<bool>* cancel) {
    if (passes.firstPass >= passes.endPass) return true;
    if (std::any_of(rowWork_.begin(), rowWork_.end(), [](uint64_t w) { return w != 0; })) {
        bands_.balance(rowWork_.data());
        std::fill(rowWork_.begin(), rowWork_.end(), 0);
    }
    passes_ = &passes;
    cancel_ = cancel;
    for (uint32_t b = 0; b < bands_.count(); ++b) {
        bandRounds_[b].store(0, std::memory_order_relaxed);
        bandBusy_[b].store(false, std::memory_order_relaxed);
    }
    tracedRounds_.store(0, std::memory_order_relaxed);
    finished_.store(false, std::memory_order_relaxed);
    stopped_.store(false, std::memory_order_relaxed);
    claim_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(lock_);
        cursor_.pass = passes.firstPass;
        cursor_.groupFirst = 0;
        startGroup();
        pending_.store(true, std::memory_order_relaxed);
        openIfFree();
    }
    const bool whole = pool.run(pool.threads(), worker, this, cancel, pool.threads());
    return whole && !stopped_.load(std::memory_order_relaxed);
}

void LightRounds::worker(void* context, uint32_t index) { static_cast<LightRounds*>(context)->work(index); }

void LightRounds::work(uint32_t worker) {
    const uint32_t bands = bands_.count();
    for (;;) {
        if (stopped_.load(std::memory_order_relaxed)) return;
        if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
            stopped_.store(true, std::memory_order_relaxed);
            return;
        }
        // Its own band first, then tracing; another band only when that one
        // holds up the tracing (its slot is the next to fill), or there is nothing left to trace.
        if (worker < bands && addBand(worker, 1)) continue;
        if (traceChunk()) continue;
        const uint32_t backlog = finished_.load(std::memory_order_acquire) ? 1 : ROUND_SLOTS - 1;
        bool added = false;
        for (uint32_t k = 1; k <= bands && !added; ++k) added = addBand((worker + k) % bands, backlog);
        if (added) continue;
        if (done()) return;
        relax();
    }
}

bool LightRounds::addBand(uint32_t band, uint32_t backlog) {
    if (bandRounds_[band].load(std::memory_order_acquire) + backlog > tracedRounds_.load(std::memory_order_acquire)) {
        return false;
    }
    if (bandBusy_[band].exchange(true, std::memory_order_acquire)) return false;
    const uint32_t round = bandRounds_[band].load(std::memory_order_relaxed);
    const bool ready = round < tracedRounds_.load(std::memory_order_acquire);
    if (ready) {
        const uint32_t slot = round % ROUND_SLOTS;
        const SplatList* lists = &lists_[static_cast<size_t>(slot) * LIGHT_CHUNKS_AT_ONCE];
        const uint32_t chunks = slotChunks_[slot];
        if (passes_->image != nullptr) {
            passes_->film->addSplats(bands_, band, lists, chunks, *passes_->image, rowWork_.data());
        } else {
            passes_->film->addSplats(bands_, band, lists, chunks, rowWork_.data());
        }
        bandRounds_[band].store(round + 1, std::memory_order_release);
    }
    bandBusy_[band].store(false, std::memory_order_release);
    if (ready && pending_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(lock_);
        openIfFree();
    }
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
    const size_t mostPerPath = static_cast<size_t>(passes.path.maxBounces) + 1;
    uint32_t& next = cursor_.next[j];
    const uint32_t end = cursor_.end[j];
    while (next < end && list.room() >= mostPerPath) {
        PixelUniforms random(passes.seed, next, slot.pass, StreamUse::LightPath);
        traceLightPath(*passes.scene, *passes.lights, passes.grid, random, passes.path, list);
        ++next;
    }
    list.bin(bands_);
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
    }
    return true;
}

void LightRounds::startGroup() {
    const uint32_t paths = passes_->path.pathsPerPass;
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
    if (cursor_.groupFirst >= passes_->path.pathsPerPass) {
        if (++cursor_.pass >= passes_->endPass) return false;
        cursor_.groupFirst = 0;
    }
    startGroup();
    return true;
}

void LightRounds::openIfFree() {
    if (!pending_.load(std::memory_order_relaxed)) return;
    // The slot's last round, ROUND_SLOTS before this one, added by every band.
    const uint32_t round = tracedRounds_.load(std::memory_order_relaxed);
    for (uint32_t b = 0; b < bands_.count(); ++b) {
        if (bandRounds_[b].load(std::memory_order_acquire) + ROUND_SLOTS <= round) return;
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
    for (uint32_t b = 0; b < bands_.count(); ++b) {
        if (bandRounds_[b].load(std::memory_order_acquire) != rounds) return false;
    }
    return true;
}
