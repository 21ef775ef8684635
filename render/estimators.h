// The estimators' registry: one table of each estimator's name, where it traces from, whether it takes --bounces, what it leaves out, and its help line.
//
// The engine (render/engine.h) schedules by the table's tracesFrom; both
// programs read names, --bounces and the help from it, the capability rules
// (what a scene shows that an estimator cannot render) from leavesOut, and
// the tests run their known answers over every row.  Adding an estimator is
// a row here and its estimate (docs/developer-guide.md: Adding an estimator).
#pragma once

#include <cstddef>
#include <cstdint>

enum class Estimator { Demo, Path, Nee, Light };

// Where an estimator's paths start: each pixel's sample point (it adds one
// sample per pixel and pass to the film), or the lights (it splats the
// pieces of its paths over every pixel they cross).
enum class TracesFrom { Pixels, Lights };

// What an estimator cannot see, as bits: the programs tell of them for a
// scene that has them (the window's estimator refuses such a scene).
enum LeavesOut : uint32_t {
    LEAVES_OUT_NOTHING = 0,
    // Surfaces that scatter other than diffusely (mirrors, glass).
    LEAVES_OUT_NON_DIFFUSE = 1u << 0,
    // Point and spot lights: no path meets a point.
    LEAVES_OUT_POINT_LIGHTS = 1u << 1,
    // Point and spot lights' light by way of delta surfaces (smooth mirrors, glass):
    // they are reached by shadow rays only.
    LEAVES_OUT_POINT_LIGHTS_THROUGH_DELTA = 1u << 2,
    // Beams, deltas in direction: no path from a pixel meets one, no shadow ray finds one.
    LEAVES_OUT_BEAMS = 1u << 3,
};

struct EstimatorInfo {
    Estimator estimator;
    const char* name;       // as --estimator takes it
    TracesFrom tracesFrom;
    bool takesBounces;      // whether --bounces means anything to it
    uint32_t leavesOut;     // LeavesOut bits
    bool refusesWhatItLeavesOut;   // a scene it cannot render is refused, not warned of
    const char* help;       // what it is, for --help
};

// Every estimator, in the order the help and the refusals list them.
constexpr EstimatorInfo ESTIMATORS[] = {
    {Estimator::Demo, "demo", TracesFrom::Pixels, false,
     LEAVES_OUT_NON_DIFFUSE | LEAVES_OUT_POINT_LIGHTS | LEAVES_OUT_BEAMS, true,
     "the window's, default"},
    {Estimator::Path, "path", TracesFrom::Pixels, true, LEAVES_OUT_POINT_LIGHTS | LEAVES_OUT_BEAMS, false,
     "physically based: mirrors and glass, many bounces"},
    {Estimator::Nee, "nee", TracesFrom::Pixels, true, LEAVES_OUT_POINT_LIGHTS_THROUGH_DELTA | LEAVES_OUT_BEAMS, false,
     "path with light samples towards the lights, weighed by multiple importance sampling; point lights"},
    {Estimator::Light, "light", TracesFrom::Lights, true, LEAVES_OUT_NOTHING, false,
     "paths from the lights, box-filtered"},
};
constexpr size_t ESTIMATOR_COUNT = sizeof ESTIMATORS / sizeof ESTIMATORS[0];

// The row of `estimator`.
inline const EstimatorInfo& estimatorInfo(Estimator estimator) {
    for (const EstimatorInfo& info : ESTIMATORS) {
        if (info.estimator == estimator) return info;
    }
    return ESTIMATORS[0];
}
