// viewerCaption: the window title, naming the scene, the passes so far and their rate, the exposure and the transfer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/viewer_options.h"

// For example "demo.json - 120 passes - 31.5 passes/s - EV +1 - srgb", with
// " - paused" added while paused; an estimator other than demo is named after
// the scene: "lens.json - path - 120 passes - ...".  ASCII only: SDL 1.2 hands the title to X as Latin-1.
std::string viewerCaption(const std::string& sceneName, Estimator estimator, uint64_t passes, double passesPerSecond, double exposure,
                          Transfer transfer, bool paused);

// The same caption written into storage kept from one update to the next: once it has held the longest scene
// name, an update allocates nothing.
class Caption {
public:
    // Writes the caption; true when it differs from the one before.
    bool update(std::string_view sceneName, Estimator estimator, uint64_t passes, double passesPerSecond, double exposure,
                Transfer transfer, bool paused);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string next_;
};
