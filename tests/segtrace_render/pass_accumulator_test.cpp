// Tests of accumulatePasses: passes added in pass order on any thread count, a slow pass holding up no one, exceptions from any thread, and the memory cap on threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/segtrace_render/pass_accumulator.h"

namespace {

void fill(Image& image, float value) {
    for (uint32_t i = 0; i < image.width * image.height; ++i) image.pixels[i] = Color{value, -value, 2 * value};
}

// Values whose double sum depends on the order they are added in.
float orderSensitive(uint32_t pass) { return (pass % 3 == 0 ? 1.0e8f : 0.0f) + 1.0f / static_cast<float>(pass); }

TEST(AccumulatePasses, AddsEveryPassOnceInPassOrderWhateverTheThreads) {
    std::vector<std::vector<float>> means;
    for (const uint32_t threads : {1u, 2u, 7u}) {
        Image mean(3, 2);
        std::vector<uint32_t> order;
        std::vector<double> firstPixel;
        accumulatePasses(
            50, threads, mean, [](uint32_t pass, Image& image) { fill(image, orderSensitive(pass)); },
            [&](uint32_t pass, const std::vector<double>& sum) {
                order.push_back(pass);
                firstPixel.push_back(sum[0]);
            });
        std::vector<uint32_t> expected(50);
        for (uint32_t i = 0; i < 50; ++i) expected[i] = i + 1;
        EXPECT_EQ(order, expected) << threads << " threads";
        double running = 0.0;
        for (uint32_t pass = 1; pass <= 50; ++pass) {
            running += orderSensitive(pass);
            EXPECT_EQ(firstPixel[pass - 1], running) << "after pass " << pass << ", " << threads << " threads";
        }
        EXPECT_EQ(mean.pixels[5].r, static_cast<float>(running / 50));
        EXPECT_EQ(mean.pixels[5].g, static_cast<float>(-running / 50));
        std::vector<float> values;
        for (uint32_t i = 0; i < 6; ++i) values.insert(values.end(), {mean.pixels[i].r, mean.pixels[i].g, mean.pixels[i].b});
        means.push_back(values);
    }
    EXPECT_EQ(means[1], means[0]);
    EXPECT_EQ(means[2], means[0]);
}

TEST(AccumulatePasses, ASlowFirstPassDoesNotStopTheOtherThreads) {
    // Four threads have two spare images: while pass 1 is being rendered the
    // other three threads render passes 2 to 6, and the sum waits for pass 1.
    std::mutex lock;
    std::condition_variable changed;
    int othersRendered = 0;
    bool othersGotThere = false;
    Image mean(2, 2);
    std::vector<uint32_t> order;
    accumulatePasses(
        12, 4, mean,
        [&](uint32_t pass, Image& image) {
            std::unique_lock<std::mutex> hold(lock);
            if (pass == 1) {
                othersGotThere = changed.wait_for(hold, std::chrono::seconds(20), [&] { return othersRendered >= 5; });
            } else {
                ++othersRendered;
                changed.notify_all();
            }
            fill(image, static_cast<float>(pass));
        },
        [&](uint32_t pass, const std::vector<double>& sum) {
            order.push_back(pass);
            EXPECT_EQ(sum[0], pass * (pass + 1) / 2.0);
        });
    EXPECT_TRUE(othersGotThere);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(mean.pixels[3].r, 6.5f);
}

TEST(AccumulatePasses, MoreThreadsThanPassesAndZeroThreadsStillRenderEachPassOnce) {
    for (const uint32_t threads : {0u, 1u, 9u}) {
        std::atomic<int> rendered{0};
        Image mean(1, 1);
        accumulatePasses(
            3, threads, mean,
            [&](uint32_t pass, Image& image) {
                ++rendered;
                fill(image, static_cast<float>(pass));
            },
            [](uint32_t, const std::vector<double>&) {});
        EXPECT_EQ(rendered.load(), 3) << threads;
        EXPECT_EQ(mean.pixels[0].r, 2.0f) << threads;
    }
}

// An exception in any thread, in a pass or in the report of one, stops every
// thread and reaches the caller once all have ended; none escapes a thread
// (which would end the program).
TEST(AccumulatePasses, AnExceptionInAnyThreadReachesTheCallerOnceEveryThreadHasEnded) {
    enum class Where { HelperRender, CallerRender, Added };
    const struct {
        const char* what;
        uint32_t threads;
        Where where;
    } cases[] = {
        {"a helper's pass", 4, Where::HelperRender},
        {"the calling thread's pass", 4, Where::CallerRender},
        {"the only thread's pass", 1, Where::CallerRender},
        {"the report of pass 5", 4, Where::Added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> running{0};
        std::atomic<bool> thrown{false};
        Image mean(2, 2);
        const auto render = [&](uint32_t pass, Image& image) {
            ++running;
            const bool onCaller = std::this_thread::get_id() == caller;
            const bool throwHere = (c.where == Where::HelperRender && !onCaller) ||
                                   (c.where == Where::CallerRender && onCaller && pass >= 3);
            if (throwHere && !thrown.exchange(true)) {
                --running;
                throw std::runtime_error("out of luck");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            fill(image, 1.0f);
            --running;
        };
        const auto added = [&](uint32_t pass, const std::vector<double>&) {
            if (c.where == Where::Added && pass == 5) throw std::bad_alloc();
        };
        try {
            accumulatePasses(1000, c.threads, mean, render, added);
            ADD_FAILURE() << "no exception reached the caller";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(c.where, Where::Added);
            EXPECT_STREQ(e.what(), "out of luck");
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(c.where, Where::Added);
        }
        EXPECT_EQ(running.load(), 0) << "a thread was still rendering";
    }
}

TEST(ThreadsThatFit, CountsEachThreadsImageAndTheSpares) {
    const uint64_t GiB = 1ull << 30;
    // 4096 x 4096 images take 192 MiB: five fit, three threads with two spares.
    EXPECT_EQ(threadsThatFit(4096, 4096, GiB), 3u);
    EXPECT_EQ(threadsThatFit(4096, 4096, 4 * 201326592ull), 2u);   // 2 threads + 1 spare
    EXPECT_EQ(threadsThatFit(4096, 4096, 2 * 201326592ull), 1u);   // one thread needs no spare
    EXPECT_EQ(threadsThatFit(4096, 4096, 1), 1u);                  // never fewer than one
    EXPECT_EQ(threadsThatFit(256, 256, GiB), 910u);                // 1365 images: 910 + 455
}

}  // namespace
