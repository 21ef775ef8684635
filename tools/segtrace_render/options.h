// RenderOptions: what segtrace-render was asked to do, and the parser of its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/option_values.h"   // MAX_IMAGE_SIDE, MAX_THREADS
#include "image/display_bytes.h"
#include "render/engine.h"   // Estimator
#include "render/estimator_names.h"   // MAX_BOUNCES, DEFAULT_BOUNCES
#include "image/view.h"
#include "tools/segtrace_render/frame_replay.h"   // Drag

constexpr uint32_t MAX_FRAMES = 1000000;
constexpr uint32_t MAX_ACCUMULATE = 1000000;
constexpr uint32_t DEFAULT_IMAGE_SIDE = 256;   // the window's size

struct RenderOptions {
    uint32_t frames = 1;           // replay frames 1..frames
    uint32_t accumulate = 0;       // when non-zero: average this many full-resolution passes instead
    std::vector<Drag> drags;       // in the order given on the command line
    std::string outPath;           // empty: the default name, printed on stdout
    std::string floatPath;         // empty: no float image
    std::string exrPath;           // empty: no OpenEXR image
    DisplaySettings display;       // how the PNG's bytes are made (exposure 0, linear: the window's bytes)
    bool autoExposure = false;     // --exposure auto: the exposure taken from the picture once it is made
    std::string scenePath;         // empty: the window's own scene (with its light moved by the drags)
    uint32_t width = DEFAULT_IMAGE_SIDE;
    uint32_t height = DEFAULT_IMAGE_SIDE;
    uint32_t threads = 0;          // for --accumulate; 0: the processors this process may run on
    uint64_t seed = 0;             // for --accumulate: which independent random streams
    View view = UNIT_VIEW;         // scene units; without --view, squarePixelView(width, height)
    bool viewGiven = false;
    std::string referencePath;     // with --accumulate: the PFM the running mean is compared with
    std::string convergencePath;   // the CSV those comparisons go to
    std::string sweepPath;    // with --accumulate: the sweep's frames, one a line
    Estimator estimator = Estimator::Demo;
    uint32_t bounces = DEFAULT_BOUNCES;   // for the path estimator
    PixelFilter pixelFilter = PixelFilter::Point;   // for --accumulate
    bool spectral = false;         // --spectral
};

enum class ParseResult { Run, Help, Version, ListScenes, Error };

// Fills `options` from the command line.  On Error, `error` holds one line
// naming the problem (without the program name).
ParseResult parseOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The --help text: the options by group, within 80 columns, and examples.
std::string usageText();

// Frame `frame` (from 1) of a sweep's file named `path`: NAME-0001.png for NAME.png.
std::string numberedPath(const std::string& path, uint32_t frame);

// The PNG name used when --out is not given.
std::string defaultOutPath(const RenderOptions& options);
