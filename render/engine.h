// Engine: a scene's converging picture, passes of every pixel rendered in tiles on a pool of threads.
//
// Pixel (c, r)'s estimate in pass k is a pure function of (scene, view, size,
// seed, k, c, r): it draws from its own counter-based random stream (see
// render/pixel_sampler.h).  Each pixel's sum adds its passes in pass order,
// so the sum is the same bytes for any thread count and any tile order.
// Memory is the sum image; the threads share it and hold nothing per pixel.
//
// The sum of each channel is kept as two floats, hi + lo, added to by a
// compensated (two-sum) addition: hi is the float sum and lo gathers what
// rounding hi lost, so hi + lo is the sum to some 48 bits, as good as a
// double for any number of passes here, in the same 24 bytes per pixel; and
// at the end the mean takes hi's place, so the picture needs no image of its
// own beside the sum (takeMean).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/image.h"
#include "render/light_sampler.h"
#include "render/view.h"
#include "scene/scene.h"

// The processors this process may run on (its affinity mask), at least 1.
uint32_t availableProcessors();

// What each pixel's pass estimates with: the window's estimator
// (render/estimator.h, directions from PixelSampler), physically based path
// tracing (render/path_estimator.h, numbers from PixelUniforms), or path
// tracing with next-event estimation (render/nee_estimator.h, the same
// numbers); each draws from the pixel's own stream of the pass.
enum class Estimator { Demo, Path, Nee };

struct EngineSettings {
    uint32_t width = 256;
    uint32_t height = 256;
    View view = UNIT_VIEW;   // scene units; must fit the size (viewFitsSize)
    uint64_t seed = 0;       // selects independent random streams
    uint32_t threads = 0;    // 0: availableProcessors()
    Estimator estimator = Estimator::Demo;
    uint32_t bounces = 16;   // the path and nee estimators' most bounces per path
};

// The estimate of the pixel at image-plane position (x, y) (PixelPositions'
// x(c), y(r)), number `pixel` in row-major order, in pass `pass` (from 1): one
// pass of one pixel as the engine renders it, with `settings`' estimator,
// seed and bounces, and `lights` built for `scene` (for nee).
Color estimatePixel(const Scene& scene, const LightSampler& lights, const EngineSettings& settings, float x, float y,
                    uint32_t pixel, uint32_t pass);

class TilePool;

class Engine {
public:
    // Allocates the sum image (std::bad_alloc if it does not fit) and starts
    // the threads (fewer if the system refuses some; at least the caller's).
    explicit Engine(const EngineSettings& settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineSettings& settings() const { return settings_; }

    // The threads that render, the calling one included.
    uint32_t threads() const;

    // Forgets every pass: the sum is zero and the next pass is pass 1.  Call
    // after the scene has changed, or after a cancelled addPasses.
    void reset();

    // A new view of the same size (it must fit the size), and reset().
    void setView(const View& view);

    // Renders passes passes() + 1 .. passes() + count of `scene` and adds
    // them to every pixel's sum.  Returns true when all are added.  When
    // `cancel` becomes true it stops at tile granularity and returns false:
    // the sum is then incomplete and passes() unchanged; reset() before the
    // next call.  Safe to call from one thread at a time.
    bool addPasses(const Scene& scene, uint32_t count, const std::atomic<bool>* cancel = nullptr);

    // The passes in the sum.
    uint32_t passes() const { return passes_; }

    // The sum of channel index % 3 (r, g, b) of pixel index / 3 (row-major,
    // row 0 at the top) over the passes so far.
    double sum(size_t index) const;

    // The mean of the passes so far, each channel the sum divided by passes()
    // in double and rounded to float, into `image` (of the settings' size).
    // All zero before the first pass.
    void mean(Image& image) const;

    // The mean as mean() makes it, in the memory of the sum, which goes with
    // it: the last call on this engine but its destruction.
    std::unique_ptr<Image> takeMean();

    // A quick picture after a change, apart from the sum: pass 1's estimate of
    // every pixel (c, r) with c and r multiples of `step`, written over its
    // step × step block of `image` (of the settings' size).  Returns false if
    // cancelled (then only some blocks are written).
    bool preview(const Scene& scene, uint32_t step, Image& image, const std::atomic<bool>* cancel = nullptr);

private:
    EngineSettings settings_;
    std::unique_ptr<Image> high_;        // hi of every channel's sum, then the mean
    std::unique_ptr<Color[]> low_;       // lo of every channel's sum
    uint32_t passes_ = 0;
    std::unique_ptr<TilePool> pool_;
    // The scene's lights by power, built again when the scene passed in has
    // been prepared again since (never per pass).
    LightSampler lights_;
};
