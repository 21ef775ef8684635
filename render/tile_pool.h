// TilePool: a fixed set of threads that share out the tasks of one job, any task on any thread, or some on a thread of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TilePool {
public:
    // A task: called once per index, from any thread; it must not throw.
    using Task = void (*)(void* context, uint32_t index);

    // `threads` workers, the caller of run() being one of them: starts
    // threads − 1 helpers, fewer if the system refuses some.
    explicit TilePool(uint32_t threads);
    ~TilePool();
    TilePool(const TilePool&) = delete;
    TilePool& operator=(const TilePool&) = delete;

    // The workers, the caller of run() included.
    uint32_t threads() const { return static_cast<uint32_t>(helpers_.size()) + 1; }

    // Runs task(context, i) for every i in 0..count − 1 and returns when all
    // have run.  Index w < `pinned` (at most threads(), at most count) is
    // worker w's own: worker 0 (the caller), 1, ... takes it first, so that
    // the same index of job after job runs on the same thread and finds its
    // memory in that thread's cache.  The other indices are handed out in
    // increasing order, one at a time, to whichever worker is free; a worker
    // with none left to take runs any pinned index not yet started.  When
    // `cancel` becomes true no further index is started; returns false if
    // some index was skipped.  One run at a time.
    //
    // A helper takes part in a job only if it joins while the job is open;
    // the caller closes it once it has no index left to run and then waits
    // only for the helpers that joined.  So a job never waits for a helper
    // that was not scheduled in time (a busy machine, a cancelled job), the
    // caller running what that helper would have, and once run() returns no
    // helper touches the task or its context.
    bool run(uint32_t count, Task task, void* context, const std::atomic<bool>* cancel, uint32_t pinned = 0);

private:
    void work(uint32_t worker);
    void help(uint32_t worker);
    // Runs index i unless cancelled; false when cancelled.
    bool runIndex(uint32_t i);

    std::vector<std::thread> helpers_;
    std::mutex lock_;
    std::condition_variable started_;
    std::condition_variable finished_;
    std::atomic<uint64_t> job_{0};   // the job being run, counted from 1
    std::atomic<uint32_t> busy_{0};  // helpers that joined the current job and are still in it
    bool stopping_ = false;
    bool open_ = false;              // under lock_: helpers may still join the current job
    // The current job, written before job_ moves on and read after.
    uint32_t count_ = 0;
    uint32_t pinned_ = 0;
    Task task_ = nullptr;
    void* context_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    std::unique_ptr<std::atomic<bool>[]> claimed_;   // threads(): pinned index w started
    std::atomic<uint32_t> next_{0};
    std::atomic<bool> skipped_{false};
};
