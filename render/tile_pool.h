// TilePool: a fixed set of threads that share out the tasks of one job, any task on any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
    // have run.  Indices are handed out in increasing order, one at a time.
    // When `cancel` becomes true no further index is started; returns false
    // if some index was skipped.  One run at a time.
    bool run(uint32_t count, Task task, void* context, const std::atomic<bool>* cancel);

private:
    void work();
    void help();

    std::vector<std::thread> helpers_;
    std::mutex lock_;
    std::condition_variable started_;
    std::condition_variable finished_;
    uint64_t job_ = 0;            // the job being run, counted from 1
    uint32_t busy_ = 0;           // helpers still in the current job
    bool stopping_ = false;
    // The current job, written before job_ moves on and read after.
    uint32_t count_ = 0;
    Task task_ = nullptr;
    void* context_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    std::atomic<uint32_t> next_{0};
    std::atomic<bool> skipped_{false};
};
