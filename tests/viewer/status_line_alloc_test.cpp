// The status line allocates nothing from update to update once its storage has held the longest line.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "viewer/status_line.h"

// Every allocation of this test program passes through here and is counted.
static std::atomic<long> allocations{0};

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(StatusLineAllocations, UpdatesReuseTheirStorage) {
    const std::string scene = "a scene whose name is longer than any short string kept inline.json";
    const std::string saved = "saved segtrace-view-0001.png, segtrace-view-0001.exr, segtrace-view-0001.json";
    StatusLine status;
    StatusFields fields{scene, Estimator::Path, 0, 0.0, 0.0, Transfer::Srgb, false, saved};
    ASSERT_TRUE(status.update(fields));
    ASSERT_TRUE(status.update(fields = StatusFields{scene, Estimator::Path, 1, 1.0, 1.0, Transfer::Srgb, false, saved}));
    const long before = allocations.load();
    for (uint64_t passes = 2; passes <= 1000; ++passes) {
        fields.passes = passes;
        fields.passesPerSecond = 0.5 * static_cast<double>(passes);
        fields.exposure = -0.01 * static_cast<double>(passes);
        fields.paused = passes % 7 == 0;
        fields.message = passes % 3 == 0 ? std::string_view() : std::string_view(saved);
        EXPECT_TRUE(status.update(fields));
        EXPECT_FALSE(status.update(fields)) << "the same fields give the same line";
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(status.text(), scene + " | path | 1000 passes | 500.0 passes/s | EV -10 | srgb\n" + saved);
}

TEST(StatusLineAllocations, LineWithoutMessageIsOneLine) {
    StatusLine status;
    status.update(StatusFields{"lens.json", Estimator::Light, 1, 35.25, 0.0, Transfer::Linear, true, {}});
    EXPECT_EQ(status.text(), "lens.json | light | 1 pass | 35.2 passes/s | EV +0 | linear | paused");
}

}  // namespace
