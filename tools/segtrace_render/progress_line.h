// ProgressLine: work done, its rate and the time left, on standard error for long work, only on a terminal.
#pragma once

#include <cstdint>

class ProgressLine {
public:
    // `what` and `whats` name the unit counted ("pass", "passes").  Silent
    // unless standard error is a terminal.
    ProgressLine(const char* what, const char* whats, uint64_t total);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { finish(); }

    // Cheap enough to call per unit: redraws at most five times a second.
    void update(uint64_t done);

    // Erases the line.
    void finish();

private:
    const char* what_;
    const char* whats_;
    uint64_t total_;
    int64_t startNs_ = 0;
    bool enabled_;
    bool shown_ = false;
    int64_t lastDrawNs_ = 0;
};
