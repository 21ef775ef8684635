// accumulatePasses: the mean of many full-resolution passes, rendered on several threads, summed in pass order.
#include "tools/segtrace_render/pass_accumulator.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t MAX_POOL_THREADS = 1024;

// The running sum and the pass images.  A rendered pass waits in `ready`
// until the passes before it have been added; its worker meanwhile takes
// another image from `spare` and goes on, so one slow pass holds up no one
// while spare images last.  Every pass not yet added holds an image, so the
// passes waiting lie within nextToAdd .. nextToAdd + images - 1 and pass p
// can wait in ready[p % images].
struct SharedSum {
    std::vector<double> sum;
    std::mutex lock;
    std::condition_variable changed;
    uint32_t nextToAdd = 1;
    uint32_t nextToRender = 1;
    std::vector<Image*> spare;
    std::vector<Image*> ready;
    std::exception_ptr failure;   // the first exception of any worker: all of them stop
};

void addPass(SharedSum& shared, const Image& image) {
    const size_t count = static_cast<size_t>(image.width) * image.height;
    double* sum = shared.sum.data();
    for (size_t i = 0; i < count; ++i) {
        const Color& c = image.pixels[i];
        sum[3 * i] += c.r;
        sum[3 * i + 1] += c.g;
        sum[3 * i + 2] += c.b;
    }
}

void renderAndAdd(uint32_t passes, SharedSum& shared, const PassRenderer& render, const PassAdded& added) {
    for (;;) {
        Image* image = nullptr;
        uint32_t pass = 0;
        {
            // An image first, then the pass number: the lowest pass not yet
            // added is always being rendered, so the sum always moves on.
            std::unique_lock<std::mutex> hold(shared.lock);
            shared.changed.wait(hold, [&] {
                return !shared.spare.empty() || shared.nextToRender > passes || shared.failure;
            });
            if (shared.nextToRender > passes || shared.failure) return;
            image = shared.spare.back();
            shared.spare.pop_back();
            pass = shared.nextToRender++;
        }
        render(pass, *image);
        std::unique_lock<std::mutex> hold(shared.lock);
        if (shared.failure) return;
        const size_t slots = shared.ready.size();
        shared.ready[pass % slots] = image;
        while (Image* next = shared.ready[shared.nextToAdd % slots]) {
            shared.ready[shared.nextToAdd % slots] = nullptr;
            addPass(shared, *next);
            added(shared.nextToAdd, shared.sum);
            ++shared.nextToAdd;
            shared.spare.push_back(next);
        }
        hold.unlock();
        shared.changed.notify_all();
    }
}

// One worker.  An exception (out of memory in a pass, say) stops every
// worker and waits in `failure` for the calling thread, which throws it once
// all have stopped; none escapes a thread.
void work(uint32_t passes, SharedSum& shared, const PassRenderer& render, const PassAdded& added) {
    try {
        renderAndAdd(passes, shared, render, added);
    } catch (...) {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (!shared.failure) shared.failure = std::current_exception();
    }
    shared.changed.notify_all();
}

// One image per thread, and half as many spares (none for one thread, which never waits).
uint32_t imagesForThreads(uint32_t threads) { return threads + (threads > 1 ? (threads + 1) / 2 : 0); }

}  // namespace

uint32_t threadsThatFit(uint32_t width, uint32_t height, uint64_t budgetBytes) {
    const uint64_t imageBytes = static_cast<uint64_t>(width) * height * sizeof(Color);
    const uint64_t images = budgetBytes / imageBytes;
    uint32_t threads = 1;
    while (threads < MAX_POOL_THREADS && imagesForThreads(threads + 1) <= images) ++threads;
    return threads;
}

void accumulatePasses(uint32_t passes, uint32_t threads, Image& mean, const PassRenderer& render,
                      const PassAdded& added) {
    SharedSum shared;
    const size_t count = static_cast<size_t>(mean.width) * mean.height;
    shared.sum.assign(count * 3, 0.0);

    // The calling thread is one of the workers; when no more threads can be
    // started the ones running do all the passes.  Every image is allocated
    // here, so that running short of memory shows on this thread.
    const uint32_t workers = std::max(1u, std::min(threads, passes));
    std::vector<std::unique_ptr<Image>> images;
    for (uint32_t i = 0; i < imagesForThreads(workers); ++i) {
        images.push_back(std::make_unique<Image>(mean.width, mean.height));
        shared.spare.push_back(images.back().get());
    }
    shared.ready.assign(images.size(), nullptr);
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    for (uint32_t i = 1; i < workers; ++i) {
        try {
            helpers.emplace_back(work, passes, std::ref(shared), std::cref(render), std::cref(added));
        } catch (const std::exception&) {   // no thread (std::system_error) or no memory for one
            break;
        }
    }
    work(passes, shared, render, added);
    for (std::thread& helper : helpers) helper.join();
    if (shared.failure) std::rethrow_exception(shared.failure);

    for (size_t i = 0; i < count; ++i) {
        mean.pixels[i] = Color{static_cast<float>(shared.sum[3 * i] / passes),
                               static_cast<float>(shared.sum[3 * i + 1] / passes),
                               static_cast<float>(shared.sum[3 * i + 2] / passes)};
    }
}
