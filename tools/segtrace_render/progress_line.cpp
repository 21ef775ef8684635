// ProgressLine: "done/total" on standard error for long work, only on a terminal.
#include "tools/segtrace_render/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t REDRAW_INTERVAL_NS = 200000000;
constexpr int64_t FIRST_DRAW_AFTER_NS = 500000000;   // short work never shows a line

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

ProgressLine::ProgressLine(const char* what, uint64_t total)
    : what_(what), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {
    if (enabled_) lastDrawNs_ = monotonicNs() - REDRAW_INTERVAL_NS + FIRST_DRAW_AFTER_NS;
}

void ProgressLine::update(uint64_t done) {
    if (!enabled_) return;
    const int64_t now = monotonicNs();
    if (now - lastDrawNs_ < REDRAW_INTERVAL_NS) return;
    lastDrawNs_ = now;
    const unsigned percent = total_ ? static_cast<unsigned>(done * 100 / total_) : 100;
    std::fprintf(stderr, "\rsegtrace-render: %s %llu of %llu (%u%%)\033[K", what_,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), percent);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::finish() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    shown_ = false;
}
