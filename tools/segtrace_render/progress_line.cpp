// ProgressLine: work done, its rate and the time left, on standard error for long work, only on a terminal.
#include "tools/segtrace_render/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

// Keeps one terminal line up to date by overwriting it in place. The constructor decides once
// whether to draw and starts the clock; update then drops calls that come too soon after the last
// drawing, and finish wipes what was drawn. The time of the last drawing and the shown flag carry
// the state between them.
constexpr int64_t REDRAW_INTERVAL_NS = 200000000;
constexpr int64_t FIRST_DRAW_AFTER_NS = 500000000;   // short work never shows a line

// Monotonic time, because setting the system clock during a run would distort the intervals and
// the rate.
int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

ProgressLine::ProgressLine(const char* what, const char* whats, uint64_t total)
    : what_(what), whats_(whats), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {
    if (enabled_) {
        startNs_ = monotonicNs();
        // Dates the last drawing 300 ms after the start, so the 200 ms interval test first passes
        // at 500 ms.
        lastDrawNs_ = startNs_ - REDRAW_INTERVAL_NS + FIRST_DRAW_AFTER_NS;
    }
}

void ProgressLine::update(uint64_t done) {
    if (!enabled_) return;
    const int64_t now = monotonicNs();
    if (now - lastDrawNs_ < REDRAW_INTERVAL_NS) return;
    lastDrawNs_ = now;
    // A total of zero counts as complete, which also avoids dividing by zero.
    const unsigned percent = total_ ? static_cast<unsigned>(done * 100 / total_) : 100;
    // The rate so far, and the time the rest takes at that rate.
    const double seconds = static_cast<double>(now - startNs_) * 1e-9;
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    char left[32] = "";
    if (rate > 0.0) {
        // Needs done to be no more than total_, since the subtraction is unsigned. With 25 of 100
        // done in 10 s the rate is 2.5, and 75 / 2.5 gives 30 s; adding 0.5 rounds to the nearest
        // second.
        const uint64_t remaining = static_cast<uint64_t>(static_cast<double>(total_ - done) / rate + 0.5);
        // 3725 s reads 1:02:05, while 125 s takes the other branch and reads 2:05.
        if (remaining >= 3600) {
            std::snprintf(left, sizeof left, ", %llu:%02llu:%02llu left", static_cast<unsigned long long>(remaining / 3600),
                          static_cast<unsigned long long>(remaining / 60 % 60),
                          static_cast<unsigned long long>(remaining % 60));
        } else {
            std::snprintf(left, sizeof left, ", %llu:%02llu left", static_cast<unsigned long long>(remaining / 60),
                          static_cast<unsigned long long>(remaining % 60));
        }
    }
    // The carriage return starts over the old line and the closing escape clears what a longer one
    // left behind. No newline is written, so finish can still erase it.
    std::fprintf(stderr, "\rsegtrace-render: %s %llu of %llu (%u%%), %.1f %s/s%s\033[K", what_,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), percent, rate, whats_,
                 left);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::finish() {
    // Without a drawn line nothing is written, which keeps escape codes out of redirected output
    // and makes a second call, such as the destructor's, harmless.
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    shown_ = false;
}
