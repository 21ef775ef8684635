// ProgressLine: "done/total" on standard error for long work, only on a terminal.
#pragma once

#include <cstdint>

class ProgressLine {
public:
    // `what` names the unit counted ("frame", "pass").  Silent unless
    // standard error is a terminal.
    ProgressLine(const char* what, uint64_t total);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { finish(); }

    // Cheap enough to call per unit: redraws at most five times a second.
    void update(uint64_t done);

    // Erases the line.
    void finish();

private:
    const char* what_;
    uint64_t total_;
    bool enabled_;
    bool shown_ = false;
    int64_t lastDrawNs_ = 0;
};
