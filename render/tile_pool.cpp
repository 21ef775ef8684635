// TilePool: helpers wait for a job, join it while it is open, run their own index, then take indices from a shared counter until none is left.
#include "render/tile_pool.h"

#include <algorithm>
#include <system_error>

namespace {

// How long a worker that has finished a job watches for the next before it
// sleeps: jobs that follow each other closely start without the wake-up of
// a sleeping thread, and an idle pool soon costs nothing.
constexpr int WATCH_ROUNDS = 4000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

TilePool::TilePool(uint32_t threads) {
    for (uint32_t i = 1; i < threads; ++i) {
        try {
            helpers_.emplace_back(&TilePool::help, this, i);
        } catch (const std::system_error&) {
            break;   // the ones running share the work
        }
    }
    claimed_ = std::make_unique<std::atomic<bool>[]>(this->threads());
}

TilePool::~TilePool() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        job_.fetch_add(1, std::memory_order_release);
    }
    started_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

bool TilePool::runIndex(uint32_t i) {
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
        skipped_.store(true, std::memory_order_relaxed);
        next_.store(count_, std::memory_order_relaxed);
        return false;
    }
    task_(context_, i);
    return true;
}

void TilePool::work(uint32_t worker) {
    if (worker < pinned_ && !claimed_[worker].exchange(true, std::memory_order_relaxed) && !runIndex(worker)) return;
    for (;;) {
        const uint32_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) break;
        if (!runIndex(i)) return;
    }
    for (uint32_t w = 0; w < pinned_; ++w) {
        if (!claimed_[w].load(std::memory_order_relaxed) && !claimed_[w].exchange(true, std::memory_order_relaxed) &&
            !runIndex(w)) {
            return;
        }
    }
}

void TilePool::help(uint32_t worker) {
    uint64_t done = 0;
    for (;;) {
        for (int i = 0; i < WATCH_ROUNDS && job_.load(std::memory_order_acquire) == done; ++i) relax();
        {
            std::unique_lock<std::mutex> hold(lock_);
            started_.wait(hold, [&] { return job_.load(std::memory_order_relaxed) != done; });
            if (stopping_) return;
            done = job_.load(std::memory_order_relaxed);
            // A job already closed is over for this helper: its caller ran what was left.
            if (!open_) continue;
            busy_.fetch_add(1, std::memory_order_relaxed);
        }
        work(worker);
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> hold(lock_);
            finished_.notify_one();
        }
    }
}

bool TilePool::run(uint32_t count, Task task, void* context, const std::atomic<bool>* cancel, uint32_t pinned) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        count_ = count;
        pinned_ = std::min(pinned, std::min(count, threads()));
        task_ = task;
        context_ = context;
        cancel_ = cancel;
        for (uint32_t w = 0; w < pinned_; ++w) claimed_[w].store(false, std::memory_order_relaxed);
        next_.store(pinned_, std::memory_order_relaxed);
        skipped_.store(false, std::memory_order_relaxed);
        busy_.store(0, std::memory_order_relaxed);
        open_ = true;
        job_.fetch_add(1, std::memory_order_release);
    }
    started_.notify_all();
    work(0);
    {
        // Every index is started or skipped: helpers that have not joined yet stay out.
        std::lock_guard<std::mutex> hold(lock_);
        open_ = false;
    }
    for (int i = 0; i < WATCH_ROUNDS && busy_.load(std::memory_order_acquire) != 0; ++i) relax();
    if (busy_.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> hold(lock_);
        finished_.wait(hold, [&] { return busy_.load(std::memory_order_acquire) == 0; });
    }
    return !skipped_.load(std::memory_order_relaxed);
}
