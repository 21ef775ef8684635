// TilePool: helpers wait for a job, then take indices from a shared counter until none is left.
#include "render/tile_pool.h"

#include <system_error>

// Shares one job's indices among the helpers and the thread that calls run(). A run writes the
// job's fields under the lock, moves job_ on and wakes the helpers; all then take indices from
// next_ until it reaches count_. The run ends when busy_ has fallen to zero.
TilePool::TilePool(uint32_t threads) {
    for (uint32_t i = 1; i < threads; ++i) {
        try {
            helpers_.emplace_back(&TilePool::help, this);
        } catch (const std::system_error&) {
            break;   // the ones running share the work
        }
    }
}

TilePool::~TilePool() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void TilePool::work() {
    for (;;) {
        const uint32_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) return;
        // Checked only after a valid index is taken, so a cancel that arrives once the last index
        // is handed out skips nothing.
        if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
            skipped_.store(true, std::memory_order_relaxed);
            next_.store(count_, std::memory_order_relaxed);
            return;
        }
        task_(context_, i);
    }
}

void TilePool::help() {
    uint64_t done = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Comparing job numbers lets a helper that was not yet waiting at the notification
            // still find the job, and keeps it from running one twice.
            started_.wait(hold, [&] { return stopping_ || job_ != done; });
            if (stopping_) return;
            done = job_;
        }
        work();
        std::lock_guard<std::mutex> hold(lock_);
        if (--busy_ == 0) finished_.notify_one();
    }
}

bool TilePool::run(uint32_t count, Task task, void* context, const std::atomic<bool>* cancel) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        count_ = count;
        task_ = task;
        context_ = context;
        cancel_ = cancel;
        next_.store(0, std::memory_order_relaxed);
        skipped_.store(false, std::memory_order_relaxed);
        busy_ = static_cast<uint32_t>(helpers_.size());
        ++job_;
    }
    started_.notify_all();
    work();
    std::unique_lock<std::mutex> hold(lock_);
    // Helpers that got no index are waited for too, since they still read the job's fields, which
    // the next run overwrites.
    finished_.wait(hold, [&] { return busy_ == 0; });
    return !skipped_.load(std::memory_order_relaxed);
}
