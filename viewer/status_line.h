// The status line along the window's foot: the scene, how it is rendered, how far, and the last thing said.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/display_bytes.h"
#include "render/engine.h"   // Estimator

struct StatusFields {
    std::string_view scene;
    Estimator estimator = Estimator::Demo;
    uint64_t passes = 0;
    double passesPerSecond = 0.0;
    double exposure = 0.0;
    Transfer transfer = Transfer::Linear;
    bool paused = false;
    std::string_view message;   // the last save, or the last refusal; empty when nothing was said
};

// "lens.json | path | 120 passes | 35.2 passes/s | EV -2.34 | srgb[ | paused]", and when there is a message a
// second line with it ("...\nMESSAGE"), drawn above the first so that a narrow window still shows it.
// The text is written into storage kept from one update to the next: once it has held the longest scene name
// and message, an update allocates nothing.
class StatusLine {
public:
    // Writes the line for `fields`; true when it differs from the line before.
    bool update(const StatusFields& fields);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string next_;
};
