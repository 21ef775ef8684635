// ViewerOptions: what segtrace-view was asked to show, and the reading of its command line.
#pragma once

#include <cstdint>
#include <string>

#include "image/display_bytes.h"
#include "render/engine.h"   // Estimator
#include "render/estimator_names.h"   // DEFAULT_BOUNCES

constexpr uint32_t VIEWER_DEFAULT_SIDE = 512;   // each side at most MAX_IMAGE_SIDE (cli/option_values.h)

struct ViewerOptions {
    std::string scenePath;   // empty: the window's own scene, built in
    uint32_t width = VIEWER_DEFAULT_SIDE;
    uint32_t height = VIEWER_DEFAULT_SIDE;
    uint32_t threads = 0;    // 0: one per processor the process may run on
    uint64_t seed = 0;
    DisplaySettings display;   // exposure (stops) and transfer curve of the picture shown and saved
    Estimator estimator = Estimator::Demo;   // what each pixel's pass estimates with (segtrace-render's names)
    uint32_t bounces = DEFAULT_BOUNCES;      // the path and nee estimators' most bounces per path
};

enum class ViewerParse { Run, Exit, ExitFailed, Error };

// Fills `options` from the command line, read as segtrace-render reads its
// own (cli/): the same option names its values and refusals in the same
// words.  Exit: --help or --version was answered on standard output.
// ExitFailed: the answer could not be written, and `error` says why.
// Error: `error` holds one line naming the problem.
ViewerParse parseViewerOptions(int argc, char** argv, ViewerOptions& options, std::string& error);

const char* transferName(Transfer transfer);
