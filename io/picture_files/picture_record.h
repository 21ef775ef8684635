// PictureRecord: what a written picture is (program, scene, size, view, frames or passes, seed, estimator), as text entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/display_bytes.h"

struct PictureRecord {
    std::string program;            // the program's name; its version comes from common/version.h
    std::string scene;              // the scene file as given; empty: the window's own scene
    std::string drags;              // the window scene's light drags, "F:DX:DY" joined by spaces; may be empty
    uint32_t width = 0;
    uint32_t height = 0;
    float view[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // the plane shown: x from view[0] to [2], y from [1] up to [3]
    uint32_t frames = 0;            // the picture after this frame of the window's replay, or
    uint32_t passes = 0;            // the mean of this many full-resolution passes
    std::optional<uint64_t> seed;   // the random streams' seed, where the run has one
    std::string estimator;          // with passes: the estimator's name (--estimator)
    std::optional<uint32_t> bounces;   // the most bounces per path, for the estimators that have them
    std::string pixelFilter;        // with passes: "point" or "box"
    bool spectral = false;          // rendered with four wavelengths per path
};

// Keyword and text, in a fixed order: "Software", "Scene", "Drags" (when there
// are any), "Size" ("WxH"), "View" ("X0,Y0,X1,Y1", each the shortest decimal
// that reads back as the same float), "Frames" or "Passes", "Seed" (when there
// is one), then for passes "Estimator", "Bounces" (when the estimator has
// them) and "Pixel filter", and "Spectral" ("yes") for a spectral render.
// Keywords are PNG's (Latin-1 letters, 1 to 79 of them); every byte of a text
// outside printable ASCII is written as \xNN, so the texts are plain ASCII.
using TextEntries = std::vector<std::pair<std::string, std::string>>;
TextEntries pictureText(const PictureRecord& record);

// "Exposure" (EV, the shortest decimal that reads back as the same double) and
// "Transfer" ("linear" or "srgb"): what was done to the bytes of a picture.
TextEntries displayText(const DisplaySettings& settings);
