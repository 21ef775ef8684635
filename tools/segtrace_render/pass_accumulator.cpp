// accumulatePasses: the mean of many full-resolution passes, rendered on several threads, summed in pass order.
#include "tools/segtrace_render/pass_accumulator.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct SharedSum {
    std::vector<double> sum;
    std::mutex lock;
    std::condition_variable turn;
    uint32_t nextToAdd = 1;
    std::atomic<uint32_t> nextToRender{1};
};

void work(uint32_t passes, Image& image, SharedSum& shared, const PassRenderer& render, const PassAdded& added) {
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (;;) {
        const uint32_t pass = shared.nextToRender.fetch_add(1);
        if (pass > passes) return;
        render(pass, image);
        std::unique_lock<std::mutex> hold(shared.lock);
        shared.turn.wait(hold, [&] { return shared.nextToAdd == pass; });
        double* sum = shared.sum.data();
        for (size_t i = 0; i < count; ++i) {
            const Color& c = image.pixels[i];
            sum[3 * i] += c.r;
            sum[3 * i + 1] += c.g;
            sum[3 * i + 2] += c.b;
        }
        added(pass, shared.sum);
        shared.nextToAdd = pass + 1;
        hold.unlock();
        shared.turn.notify_all();
    }
}

}  // namespace

uint32_t threadsThatFit(uint32_t width, uint32_t height, uint64_t budgetBytes) {
    const uint64_t imageBytes = static_cast<uint64_t>(width) * height * sizeof(Color);
    return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(budgetBytes / imageBytes, UINT32_MAX)));
}

void accumulatePasses(uint32_t passes, uint32_t threads, Image& mean, const PassRenderer& render,
                      const PassAdded& added) {
    SharedSum shared;
    const size_t count = static_cast<size_t>(mean.width) * mean.height;
    shared.sum.assign(count * 3, 0.0);

    // The calling thread is one of the workers; when no more threads can be
    // started the ones running do all the passes.  Every worker's image is
    // allocated here, so that running short of memory shows on this thread.
    const uint32_t workers = std::max(1u, std::min(threads, passes));
    std::vector<std::unique_ptr<Image>> images;
    for (uint32_t i = 0; i < workers; ++i) images.push_back(std::make_unique<Image>(mean.width, mean.height));
    std::vector<std::thread> helpers;
    for (uint32_t i = 1; i < workers; ++i) {
        try {
            helpers.emplace_back(work, passes, std::ref(*images[i]), std::ref(shared), std::cref(render),
                                 std::cref(added));
        } catch (const std::system_error&) {
            break;
        }
    }
    work(passes, *images[0], shared, render, added);
    for (std::thread& helper : helpers) helper.join();

    for (size_t i = 0; i < count; ++i) {
        mean.pixels[i] = Color{static_cast<float>(shared.sum[3 * i] / passes),
                               static_cast<float>(shared.sum[3 * i + 1] / passes),
                               static_cast<float>(shared.sum[3 * i + 2] / passes)};
    }
}
