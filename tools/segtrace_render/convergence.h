// Convergence: how far the running mean of --accumulate is from a reference, after passes 1, 2, 4, … and the last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/engine.h"

struct ConvergenceRow {
    uint32_t passes;
    double rms;
    double seconds;   // the rendering's elapsed wall-clock time when the passes were done
};

// Whether the running mean after `pass` of `passes` is compared: at powers
// of two and at the last pass.
bool comparedAfter(uint32_t pass, uint32_t passes);

// The RMS difference, over every channel of every pixel, between the mean
// engine's sum / passes (each value rounded to float, as the final picture is) and the
// reference (three floats per pixel, the engine's layout).
double rmsDifference(const Engine& engine, const std::vector<float>& reference);

// The CSV text: a header line "passes,rms,seconds", then one row per comparison.
std::string convergenceCsv(const std::vector<ConvergenceRow>& rows);
